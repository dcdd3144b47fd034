/* Language core of the Lab page: picks the starting language, remembers the
 * user's choice, and writes the page-level texts and the machine panel's
 * labels. Its change listener is the first one on the `language` select, so
 * every other module already sees the new language when its own runs. */
(function () {
  'use strict';

  const Lab = window.NemraLab;
  const Language = window.NemraLanguage;

  // Page-level texts and the machine form's labels, options, placeholders
  // and buttons; elements name their key in data-i18n / data-i18n-placeholder.
  const TEXTS = {
    es: {
      languageNotKept: 'No se pudo guardar el idioma elegido; el próximo inicio usará el anterior.',
      language: 'Idioma',
      title: 'Mi Máquina',
      subtitle: 'Tu perfil técnico para futuros experimentos.',
      foot: 'Los datos se guardan en este navegador. Exporta un respaldo para conservarlos si cambias de teléfono o borras sus datos.',
      name: 'Nombre de mi máquina',
      source: 'Tipo de fuente',
      choose: 'Seleccionar',
      fiber: 'Fibra convencional',
      mopa: 'Fibra MOPA',
      uv: 'UV',
      co2: 'CO₂ galvo',
      power: 'Potencia nominal (W)',
      model: 'Marca y modelo de fuente',
      lensX: 'Campo de lente - ancho (mm)',
      lensY: 'Campo de lente - alto (mm)',
      version: 'Versión de EZCAD2',
      rotary: 'Accesorio rotatorio',
      unknown: 'No especificado',
      yes: 'Sí',
      no: 'No',
      notes: 'Información adicional',
      save: 'Guardar mi máquina',
      export: 'Exportar perfil JSON',
      phName: 'Ej. Mi fibra 60 W',
      phPower: 'Ej. 60',
      phModel: 'Ej. JPT MOPA',
      phLens: 'Ej. 110',
      phVersion: 'Si la conoces',
      phNotes: 'Otros datos de tu equipo'
    },
    en: {
      languageNotKept: 'The chosen language could not be saved; the next start will use the previous one.',
      language: 'Language',
      title: 'My Machine',
      subtitle: 'Your technical profile for future experiments.',
      foot: 'Data is stored in this browser. Export a backup in case you change phones or delete browser data.',
      name: 'Machine name',
      source: 'Laser source type',
      choose: 'Select',
      fiber: 'Standard fiber',
      mopa: 'MOPA fiber',
      uv: 'UV',
      co2: 'CO₂ galvo',
      power: 'Rated power (W)',
      model: 'Source brand and model',
      lensX: 'Lens field - width (mm)',
      lensY: 'Lens field - height (mm)',
      version: 'EZCAD2 version',
      rotary: 'Rotary attachment',
      unknown: 'Not specified',
      yes: 'Yes',
      no: 'No',
      notes: 'Additional information',
      save: 'Save my machine',
      export: 'Export profile JSON',
      phName: 'E.g. My 60 W fiber',
      phPower: 'E.g. 60',
      phModel: 'E.g. JPT MOPA',
      phLens: 'E.g. 110',
      phVersion: 'If known',
      phNotes: 'Other details about your machine'
    }
  };

  const text = Lab.textTable(TEXTS);

  function apply(language) {
    document.documentElement.lang = language;
    const select = document.getElementById('language');
    if (select) select.value = language;
    Lab.relabel({ text: 'data-i18n', placeholder: 'data-i18n-placeholder' }, text);
    Lab.clearStatus(document.getElementById('status'));
    // Said beside the select, where the user just chose.
    const languageStatus = document.getElementById('languageStatus');
    const kept = Language.remember(language);
    if (kept.ok) Lab.clearStatus(languageStatus);
    else Lab.showStatus(languageStatus, Lab.coded(text('languageNotKept'), 'STORAGE_WRITE', kept.name), 'error');
  }

  // The first change listener on the select, so every other module already
  // sees the new language when its own runs.
  Language.follow('language', apply);
})();
