/* Navigation module: the texts of the quick-navigation bars and of the
 * how-to boxes of the machine, materials, grid, test and journal panels.
 * Keys it does not know belong to other modules and are left alone. */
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
      barEnd: 'Navegación del laboratorio, al final de {panel}',
      machineTitle: '¿Cómo usar Mi máquina?',
      machine1: 'Escribe lo que conozcas de tu equipo; puedes dejar campos vacíos.',
      machine2: 'Pulsa «Guardar mi máquina». Los datos quedan en esta computadora.',
      machine3: 'Usa «Exportar perfil JSON» para conservar una copia de respaldo.',
      materialTitle: '¿Cómo utilizar las referencias?',
      material1: 'Elige un material y el objetivo de marcado o grabado.',
      material2: 'Revisa el equipo de origen y la advertencia de compatibilidad de la referencia.',
      material3: 'Si hay valores utilizables, pulsa «Usar estos valores en Mis pruebas»; no son parámetros garantizados.',
      gridTitle: '¿Cómo preparar una cuadrícula?',
      grid1: 'En «Mis pruebas», escribe primero una potencia y velocidad de partida, o cárgalas desde Materiales.',
      grid2: 'Vuelve aquí, ajusta las variaciones y pulsa «Generar cuadrícula 3 × 3».',
      grid3: 'Selecciona una celda para enviarla a «Mis pruebas» o exporta el CSV. Usa muestras de descarte.',
      testTitle: '¿Cómo registrar una prueba?',
      test1: 'Indica el material, objetivo y los parámetros que realmente ensayaste.',
      test2: 'Tras la prueba física, escribe qué observaste; no es necesario rellenar todos los campos.',
      test3: 'Pulsa «Guardar prueba» y luego consulta el registro en «Bitácora».',
      historyTitle: '¿Cómo consultar tu bitácora?',
      history1: 'Aquí aparecen las pruebas que guardaste y sus condiciones originales.',
      history2: 'Compara tus observaciones con los valores usados en cada prueba.',
      history3: 'Usa «Exportar bitácora JSON» en Mis pruebas para crear un respaldo; no depende de un servidor.'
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
      barEnd: 'Lab navigation, end of {panel}',
      machineTitle: 'How to use My machine',
      machine1: 'Enter the equipment details you know; every field may be left blank.',
      machine2: 'Select “Save my machine”. The data stays on this computer.',
      machine3: 'Use “Export profile JSON” to keep a backup copy.',
      materialTitle: 'How to use reference settings',
      material1: 'Choose a material and your marking or engraving goal.',
      material2: 'Review the reference machine and compatibility warnings.',
      material3: 'If settings are available, select “Use these settings in My tests”; results are not guaranteed.',
      gridTitle: 'How to prepare a test grid',
      grid1: 'In “My tests”, first enter a starting power and speed, or load them from Materials.',
      grid2: 'Return here, set the increments, then select “Generate 3 × 3 grid”.',
      grid3: 'Select a cell to copy its settings to “My tests”, or export CSV. Use scrap samples.',
      testTitle: 'How to record a test',
      test1: 'Enter the material, goal, and settings you actually tested.',
      test2: 'After the physical test, describe what happened; all fields are optional.',
      test3: 'Select “Save test”, then find the entry in the Journal.',
      historyTitle: 'How to use your journal',
      history1: 'Your saved tests and their original conditions appear here.',
      history2: 'Compare your observations with the settings used in each test.',
      history3: 'Use “Export journal JSON” in My tests for a backup; no server is needed.'
    }
  };

  const text = Lab.textTable(TEXTS);

  // The panel each closing bar ends, by the key of the panel's own link.
  const PANEL_NAMES = {
    machineLab: 'navMachine',
    materialLab: 'navMaterial',
    gridLab: 'navGrid',
    experimentLab: 'navTest',
    libraryLab: 'navLibrary',
    bridgeLab: 'navBridge'
  };

  // Seven bars of one name would be seven landmarks a screen reader cannot
  // tell apart: the bar at the top keeps the plain name, each other one
  // names the panel it closes.
  function labelBars() {
    document.querySelectorAll('[data-nem-nav]').forEach(function (element) {
      const panel = element.closest('section.panel');
      const key = panel ? PANEL_NAMES[panel.id] : undefined;
      element.setAttribute('aria-label', key ? text('barEnd', { panel: text(key) }) : text('barTop'));
    });
  }

  function render() {
    try {
      Lab.relabel({ text: 'data-nem' }, text);
      labelBars();
    } catch (error) {
      // The markup already carries readable Spanish texts; a failed
      // re-labelling must not interrupt the other modules' listeners.
    }
  }

  render();
  Lab.onLanguageChange(render);
})();
