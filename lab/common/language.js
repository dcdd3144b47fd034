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
      switched: 'La página está ahora en español.',
      language: 'Idioma',
      foot: 'Los datos se guardan en esta computadora. Exporta un respaldo para conservarlos si cambias de computadora o borras los datos del programa.'
    },
    en: {
      languageNotKept: 'The chosen language could not be saved; the next start will use the previous one.',
      switched: 'The page is now in English.',
      language: 'Language',
      foot: 'Data is stored on this computer. Export a backup in case you change computers or delete the program data.'
    }
  };

  const text = Lab.textTable(TEXTS);

  // The first apply is the start, which nobody asked for: only a switch
  // is confirmed.
  let started = false;

  function apply(language) {
    document.documentElement.lang = language;
    // The web engine's accessibility tree takes the document's own language
    // from this declaration, not from lang.
    const declared = document.querySelector('meta[http-equiv="content-language"]');
    if (declared) declared.setAttribute('content', language);
    const select = document.getElementById('language');
    if (select) select.value = language;
    Lab.relabel('page', text);
    // Said beside the select, where the user just chose; a status line, so
    // a screen reader says the switch too.
    const languageStatus = document.getElementById('languageStatus');
    const kept = Language.remember(language);
    if (!kept.ok) Lab.showStatus(languageStatus, Lab.coded(text('languageNotKept'), 'STORAGE_WRITE', kept.name), 'error');
    else if (started) Lab.showStatus(languageStatus, text('switched'), 'lab-muted');
    else Lab.clearStatus(languageStatus);
    started = true;
  }

  // The first change listener on the select, so every other module already
  // sees the new language when its own runs.
  Language.follow('language', apply);
})();
