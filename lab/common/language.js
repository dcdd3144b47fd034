/* Language core of the Lab page: picks the starting language, remembers the
 * user's choice, and writes the few texts that belong to the page rather
 * than to a panel: the select's own label and the closing line. Its change
 * listener is the first one on the `language` select, so every other module
 * already sees the new language when its own runs.
 *
 * Publishes nothing. Sends nothing. Listens to: `change` on the
 * language select (first of all). */
(function () {
  'use strict';

  const Lab = window.NemraLab;
  const Language = window.NemraLanguage;

  const TEXTS = {
    es: {
      languageNotKept: 'No se pudo guardar el idioma elegido; el próximo inicio usará el anterior.',
      language: 'Idioma',
      foot: 'Los datos se guardan en esta computadora. Exporta un respaldo para conservarlos si cambias de computadora o borras los datos del programa.'
    },
    en: {
      languageNotKept: 'The chosen language could not be saved; the next start will use the previous one.',
      language: 'Language',
      foot: 'Data is stored on this computer. Export a backup in case you change computers or delete the program data.'
    }
  };

  const text = Lab.textTable(TEXTS);

  function apply(language) {
    document.documentElement.lang = language;
    const select = document.getElementById('language');
    if (select) select.value = language;
    Lab.relabel('page', text);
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
