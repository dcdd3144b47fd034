/* Navigation module: the texts of the quick-navigation bars, the one at the
 * top (the page's navigation landmark) and the one closing each panel (kept
 * out of the accessibility tree, so it needs no name of its own). */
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
      barTop: 'Navegación del laboratorio'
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
      barTop: 'Lab navigation'
    }
  };

  const text = Lab.textTable(TEXTS);

  function render() {
    try {
      Lab.relabel('navigation', text);
    } catch (error) {
      // The markup already carries readable Spanish texts; a failed
      // re-labelling must not interrupt the other modules' listeners.
    }
  }

  render();
  Lab.onLanguageChange(render);
})();
