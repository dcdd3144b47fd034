/* Navigation module: the texts of the quick-navigation bars, the one at the
 * top and the one closing each panel. */
(function () {
  'use strict';

  const Lab = window.NemraLab;

  const TEXTS = {
    es: {
      navTitle: 'NAVEGACIÓN RÁPIDA · disponible en cada sección',
      navMachine: 'Mi máquina',
      navMaterial: 'Materiales',
      navGrid: 'Cuadrícula',
      navTest: 'Mis pruebas',
      navHistory: 'Bitácora',
      navHelp: 'Ayuda',
      navLibrary: 'Mi biblioteca',
      navBridge: 'Mi IA',
      barTop: 'Navegación del laboratorio',
      barEnd: 'Navegación del laboratorio, al final de {panel}'
    },
    en: {
      navTitle: 'QUICK NAVIGATION · available in every section',
      navMachine: 'My machine',
      navMaterial: 'Materials',
      navGrid: 'Test grid',
      navTest: 'My tests',
      navHistory: 'Journal',
      navHelp: 'Help',
      navLibrary: 'My library',
      navBridge: 'My AI',
      barTop: 'Lab navigation',
      barEnd: 'Lab navigation, end of {panel}'
    }
  };

  const text = Lab.textTable(TEXTS);

  // Seven bars of one name would be seven landmarks a screen reader cannot
  // tell apart: the bar at the top keeps the plain name, each other one
  // names the panel it closes, by the key of the panel's own link.
  const BAR_ENDS = {
    endMachine: 'navMachine',
    endMaterial: 'navMaterial',
    endGrid: 'navGrid',
    endTest: 'navTest',
    endLibrary: 'navLibrary',
    endBridge: 'navBridge'
  };

  function words(key) {
    return Object.prototype.hasOwnProperty.call(BAR_ENDS, key) ? text('barEnd', { panel: text(BAR_ENDS[key]) }) : text(key);
  }

  function render() {
    try {
      Lab.relabel('navigation', words);
    } catch (error) {
      // The markup already carries readable Spanish texts; a failed
      // re-labelling must not interrupt the other modules' listeners.
    }
  }

  render();
  Lab.onLanguageChange(render);
})();
