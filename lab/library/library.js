/* Library: one searchable list of every saved test and every rated grid
 * cell, newest first, the map of where the matches lie (map.js, drawn with
 * the same matches), and the reuse of a record's settings in the test form
 * (through NemraNotebook.stage, then NemraNotebook.reveal). It reads the
 * experiment log and the grid-result journal through their owners on every
 * rendering and never writes either of them, nor any key of its own.
 *
 * Publishes nothing. Sends nothing of its own (the notebook's `stage` sends
 * `nemra:form-staged`). Listens to: `nemra:records-changed` for tests and
 * grid results, `storage` (another window's change), the language. */
(function () {
  'use strict';

  const Lab = window.NemraLab;
  const View = window.NemraRecordView;

  const TEXTS = {
    es: {
      title: 'Mi biblioteca',
      how: 'Cómo utilizar la biblioteca',
      step1: 'Guarda pruebas o resultados de cuadrícula usando los módulos anteriores.',
      step2: 'Filtra por material, equipo o resultado; los registros originales permanecen intactos.',
      step3: 'Selecciona «Reutilizar parámetros» para preparar una nueva prueba, sin activar el láser.',
      intro: 'Consulta conjunta de pruebas y celdas registradas. No modifica los datos originales.',
      search: 'Buscar material, objetivo, máquina u observaciones',
      queryPh: 'Plata 925, MOPA...',
      type: 'Tipo de registro',
      all: 'Todos',
      test: 'Pruebas',
      cell: 'Celdas de cuadrícula',
      oneTest: 'Prueba',
      oneCell: 'Celda de cuadrícula',
      rating: 'Resultado registrado',
      good: 'Prometedor',
      bad: 'No satisfactorio',
      uncertain: 'Inconcluso',
      pending: 'Sin calificación',
      refresh: 'Actualizar biblioteca',
      reuse: 'Reutilizar parámetros',
      none: 'No se encontraron registros.',
      count: 'Registros',
      date: 'Fecha',
      material: 'Material',
      goal: 'Objetivo',
      machine: 'Equipo',
      result: 'Resultado',
      observations: 'Observaciones',
      evidence: 'Tipo de evidencia',
      unknown: 'Sin indicar',
      readError: 'No se pudo leer uno de los registros originales. No se ha modificado.',
      reused: 'Parámetros enviados a Mis pruebas. Revisa los campos antes de utilizarlos.',
      unreadable: 'Este registro no se puede mostrar.',
      pinned: 'Elegido en el mapa; en la lista está más abajo.'
    },
    en: {
      title: 'My library',
      how: 'How to use the library',
      step1: 'Save tests or grid-cell results in the existing modules.',
      step2: 'Filter by material, machine or result; original records remain untouched.',
      step3: 'Select “Reuse settings” to prepare a new test without activating the laser.',
      intro: 'Unified view of saved tests and grid cells. Original records are not modified.',
      search: 'Search material, goal, machine or notes',
      queryPh: 'Sterling silver, MOPA...',
      type: 'Record type',
      all: 'All',
      test: 'Tests',
      cell: 'Grid cells',
      oneTest: 'Test',
      oneCell: 'Grid cell',
      rating: 'Recorded outcome',
      good: 'Promising',
      bad: 'Unsatisfactory',
      uncertain: 'Inconclusive',
      pending: 'Unrated',
      refresh: 'Refresh library',
      reuse: 'Reuse settings',
      none: 'No matching records found.',
      count: 'Records',
      date: 'Date',
      material: 'Material',
      goal: 'Goal',
      machine: 'Machine',
      result: 'Outcome',
      observations: 'Notes',
      evidence: 'Evidence type',
      unknown: 'Not specified',
      readError: 'Could not read one of the existing records. Nothing was changed.',
      reused: 'Settings copied to My tests. Check every field before use.',
      unreadable: 'This record cannot be shown.',
      pinned: 'Chosen on the map; it stands further down the list.'
    }
  };
  const text = Lab.textTable(TEXTS);

  const RATINGS = Lab.RATINGS;
  // The record members the reuse stages, in the order it writes them.
  const REUSE_MEMBERS = ['material', 'goal'].concat(Lab.PARAMS.map(function (parameter) { return parameter.name; }));

  const query = document.getElementById('libraryQuery');
  const typeChoice = document.getElementById('libraryType');
  const ratingChoice = document.getElementById('libraryRating');
  const refreshButton = document.getElementById('libraryRefresh');
  const summary = document.getElementById('librarySummary');
  const list = document.getElementById('libraryList');
  const mapBox = document.getElementById('libraryMap');
  const ResultsMap = window.NemraResultsMap;
  if (!list || !summary) return;

  const hasOwn = Object.prototype.hasOwnProperty;

  function isObject(value) {
    return value !== null && typeof value === 'object' && !Array.isArray(value);
  }

  function member(record, name) {
    return isObject(record) && hasOwn.call(record, name) ? record[name] : undefined;
  }

  // ---- Items ------------------------------------------------------------------
  // An item is a stored record with its kind and time. What else it is shown
  // and found by (rating, notes, machine, source) is derived when asked for:
  // a rendering draws a hundred cards and, without a search, looks at no
  // other item's notes or machine.

  const TIME_MEMBER = { test: 'created_at', cell: 'updated_at' };
  const NOTES_MEMBER = { test: 'observation', cell: 'notes' };

  // Made for every stored record at every rendering, so kept to the least:
  // a parsed record has no inherited members of these names.
  function itemsOf(kind, records) {
    const name = TIME_MEMBER[kind];
    const items = new Array(records.length);
    for (let i = 0; i < records.length; i += 1) {
      const record = records[i];
      const time = record !== null && typeof record === 'object' ? record[name] : undefined;
      items[i] = { record: record, kind: kind, time: typeof time === 'string' ? time : Lab.displayText(time) };
    }
    return items;
  }

  function ratingOf(entry) {
    if (entry.kind === 'test') return 'pending';
    const rating = Lab.displayText(member(entry.record, 'rating'));
    return rating === '' ? 'pending' : rating;
  }

  function notesOf(entry) {
    return Lab.displayText(member(entry.record, NOTES_MEMBER[entry.kind]));
  }

  function sourceOf(entry) {
    return entry.kind === 'test' ? Lab.displayText(member(member(entry.record, 'machine_profile'), 'source')) : '';
  }

  /** The machine name held in a grid identity; empty when the identity
   *  cannot be read. Identities repeat over the nine cells of a grid, so each
   *  is parsed once per rendering. */
  function gridMachine(gridKey, identities) {
    if (typeof gridKey !== 'string') return '';
    if (identities.has(gridKey)) return identities.get(gridKey);
    let machine = '';
    try {
      machine = Lab.displayText(member(JSON.parse(gridKey), 'machine'));
    } catch (error) {
      machine = '';
    }
    identities.set(gridKey, machine);
    return machine;
  }

  function machineOf(entry, identities) {
    if (entry.kind === 'cell') return gridMachine(member(entry.record, 'grid_key'), identities);
    const profile = member(entry.record, 'machine_profile');
    const name = Lab.displayText(member(profile, 'name'));
    return name !== '' ? name : Lab.displayText(member(profile, 'model'));
  }

  // ---- Order ------------------------------------------------------------------
  // Newest first by time text, stably: equal times keep tests before cells
  // and the stored order within each. The stored stamps share one ISO form,
  // in which text order is time order; the empty time is the smallest text,
  // so those items come last.

  function newer(a, b) {
    return a.time < b.time ? 1 : a.time > b.time ? -1 : 0;
  }

  /** A store's items newest first, or null when the store is not in time
   *  order. Both stores grow at the end as the user saves, so this is the
   *  usual case, and it costs one pass instead of a sort. */
  function reversedInOrder(items) {
    for (let i = 1; i < items.length; i += 1) {
      if (items[i].time < items[i - 1].time) return null;
    }
    const reversed = [];
    let end = items.length;
    while (end > 0) {
      let start = end - 1;
      while (start > 0 && items[start - 1].time === items[end - 1].time) start -= 1;
      for (let i = start; i < end; i += 1) reversed.push(items[i]);
      end = start;
    }
    return reversed;
  }

  function newestFirst(tests, cells) {
    const a = reversedInOrder(tests);
    const b = a && reversedInOrder(cells);
    if (!a || !b) return tests.concat(cells).sort(newer);
    const joined = [];
    let i = 0;
    let j = 0;
    while (i < a.length && j < b.length) joined.push(a[i].time >= b[j].time ? a[i++] : b[j++]);
    while (i < a.length) joined.push(a[i++]);
    while (j < b.length) joined.push(b[j++]);
    return joined;
  }

  /** Both stores, read afresh. → { ok: true, items } newest first, or
   *  { ok: false, code, detail } when either cannot be read as a list. */
  function readItems() {
    const tests = Lab.records.experiments.read();
    if (!tests.ok) return { ok: false, code: tests.code, detail: Lab.KEYS.experiments + ', ' + tests.detail };
    const cells = Lab.records.gridResults.read();
    if (!cells.ok) return { ok: false, code: cells.code, detail: Lab.KEYS.gridResults + ', ' + cells.detail };
    return { ok: true, items: newestFirst(itemsOf('test', tests.value), itemsOf('cell', cells.value)) };
  }

  // ---- Matching ---------------------------------------------------------------

  const COMBINING_MARKS = /[\u0300-\u036f]/g;
  const BEYOND_LATIN1 = /[^\u0000-\u00ff]/;
  const LATIN1_LETTERS = /[\u00c0-\u00ff]/g;

  function stripMarks(text) {
    return text.normalize('NFD').replace(COMBINING_MARKS, '');
  }

  // Canonical decomposition is the slow part of a search, and nearly every
  // stored text is Latin-1, where it only ever turns one letter into a base
  // letter and one mark: such texts go through a table of those letters,
  // made by the engine's own decomposition, and give the same result.
  const LATIN1_BASE = Object.create(null);
  for (let code = 0xc0; code <= 0xff; code += 1) {
    const letter = String.fromCharCode(code);
    LATIN1_BASE[letter] = stripMarks(letter);
  }

  function baseLetter(letter) {
    return LATIN1_BASE[letter];
  }

  /** Accent- and case-insensitive form of a text for searching: canonical
   *  decomposition, combining marks U+0300–U+036F removed, lower case,
   *  trimmed. */
  function normalise(raw) {
    const text = Lab.displayText(raw);
    const bare = BEYOND_LATIN1.test(text) ? stripMarks(text) : text.replace(LATIN1_LETTERS, baseLetter);
    return bare.toLowerCase().trim();
  }

  /** Whether an item is found by the normalised term, in its material,
   *  goal, notes, machine or source, or in the display text of its material
   *  or goal in either language. Materials, goals and many notes repeat
   *  across records, so each distinct text is normalised and tested once per
   *  rendering. */
  function finder(term, identities) {
    const plain = new Map();
    const shown = { material: new Map(), goal: new Map() };
    function found(raw) {
      let hit = plain.get(raw);
      if (hit === undefined) {
        hit = normalise(raw).indexOf(term) !== -1;
        plain.set(raw, hit);
      }
      return hit;
    }
    function foundAs(raw, field) {
      const stored = Lab.displayText(raw);
      let hit = shown[field].get(stored);
      if (hit === undefined) {
        hit = found(stored) || found(View.value(stored, 'es', field)) || found(View.value(stored, 'en', field));
        shown[field].set(stored, hit);
      }
      return hit;
    }
    return function (entry) {
      return foundAs(member(entry.record, 'material'), 'material') || foundAs(member(entry.record, 'goal'), 'goal') ||
        found(notesOf(entry)) || found(machineOf(entry, identities)) || found(sourceOf(entry));
    };
  }

  function choice(select) {
    return select ? select.value : 'all';
  }

  function filterItems(items, identities) {
    const type = choice(typeChoice);
    const rating = choice(ratingChoice);
    const term = normalise(query ? query.value : '');
    if (type === 'all' && rating === 'all' && term === '') return items;
    const found = term === '' ? null : finder(term, identities);
    return items.filter(function (entry) {
      if (type !== 'all' && entry.kind !== type) return false;
      if (rating !== 'all' && ratingOf(entry) !== rating) return false;
      return found === null || found(entry);
    });
  }

  // ---- Cards ------------------------------------------------------------------

  const paragraph = Lab.paragraph;

  /** The texts of every card in the current language, looked up once per
   *  rendering rather than once per line. */
  function cardWords(language) {
    const words = { language: language };
    ['oneTest', 'oneCell', 'date', 'material', 'goal', 'machine', 'result', 'observations', 'evidence', 'unknown', 'reuse']
      .concat(RATINGS).forEach(function (key) { words[key] = text(key); });
    // Tests show their declared evidence type; a list that cannot be read shows none.
    words.evidenceTypes = View.evidenceTypes();
    return words;
  }

  function line(label, value, words) {
    const element = document.createElement('p');
    const strong = document.createElement('strong');
    strong.textContent = label + ':';
    element.appendChild(strong);
    element.appendChild(document.createTextNode(' ' + (value === '' ? words.unknown : value)));
    return element;
  }

  function titleOf(entry, words) {
    if (entry.kind === 'test') return words.oneTest;
    const cellId = Lab.displayText(member(entry.record, 'cell_id'));
    return words.oneCell + ' · ' + (cellId === '' ? words.unknown : cellId);
  }

  // The engine's date parser reads a date into almost any text with a
  // digit in it; only a real time stamp is shown as a date, anything else
  // (restored data) exactly as stored.
  const TIME_STAMP = /^\d{4}-\d\d-\d\dT\d\d:\d\d(?::\d\d(?:\.\d+)?)?(?:Z|[+-]\d\d:\d\d)$/;

  function dateOf(time, language) {
    if (!TIME_STAMP.test(time) || Number.isNaN(new Date(time).getTime())) return time;
    return Lab.formatDate(time, language);
  }

  function ratingText(rating, words) {
    return RATINGS.indexOf(rating) !== -1 ? words[rating] : words.unknown;
  }

  function reuseButton(entry, words) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'secondary';
    button.setAttribute('data-lib-reuse', entry.kind);
    button.textContent = words.reuse;
    button.addEventListener('click', Lab.guard(summary, 'REUSE', function () { reuse(entry.record); }));
    return button;
  }

  // Each card carries its place among the rendering's matches, by which the
  // results map finds the card of a point.
  const MATCH_ATTRIBUTE = 'data-lib-match';

  function card(entry, index, words, identities) {
    const language = words.language;
    const article = document.createElement('article');
    article.setAttribute(MATCH_ATTRIBUTE, String(index));
    const title = document.createElement('p');
    const strong = document.createElement('strong');
    strong.textContent = titleOf(entry, words);
    title.appendChild(strong);
    article.appendChild(title);

    article.appendChild(line(words.date, dateOf(entry.time, language), words));
    article.appendChild(line(words.material, View.value(member(entry.record, 'material'), language, 'material'), words));
    article.appendChild(line(words.goal, View.value(member(entry.record, 'goal'), language, 'goal'), words));
    article.appendChild(line(words.machine, machineOf(entry, identities), words));
    if (entry.kind === 'cell') article.appendChild(line(words.result, ratingText(ratingOf(entry), words), words));
    if (entry.kind === 'test' && words.evidenceTypes) {
      const id = Lab.idText(member(entry.record, 'id'));
      article.appendChild(line(words.evidence, View.evidence(id === '' ? undefined : words.evidenceTypes.get(id), language), words));
    }
    const settings = View.params(isObject(entry.record) ? entry.record : null, language);
    if (settings !== '—') article.appendChild(paragraph(settings, 'lab-count'));
    const notes = notesOf(entry);
    if (notes.trim() !== '') article.appendChild(line(words.observations, notes, words));
    article.appendChild(reuseButton(entry, words));
    return article;
  }

  /** A record that cannot be shown is drawn as such; the list goes on. */
  function safeCard(entry, index, words, identities) {
    return Lab.drawnOrFault(function () { return card(entry, index, words, identities); }, 'article', '',
      function () { return text('unreadable'); },
      function (article) { article.setAttribute(MATCH_ATTRIBUTE, String(index)); });
  }

  // ---- Rendering ----------------------------------------------------------------

  // The summary's count of the last rendering, kept beside a reuse's message.
  let counted = '';
  // How far the user opened the list, kept when a change elsewhere redraws it.
  let shownView = null;

  function render(keepOpen) {
    const atLeast = keepOpen === true && shownView ? shownView.shown() : undefined;
    shownView = null;
    list.replaceChildren();
    const read = readItems();
    if (!read.ok) {
      if (mapBox && ResultsMap) ResultsMap.clear(mapBox);
      Lab.showStatus(summary, Lab.coded(text('readError'), read.code, read.detail), 'error');
      return;
    }
    // Grid identities read for this rendering, by the search and the cards.
    const identities = new Map();
    const matches = filterItems(read.items, identities);
    counted = text('count') + ': ' + matches.length + ' / ' + read.items.length;
    Lab.showStatus(summary, counted, 'lab-muted');
    const words = cardWords(Lab.currentLanguage());
    // Thousands of cards at once cost seconds; the newest come first and the
    // rest follow on request, while the summary counts every match.
    const view = Lab.drawPaged(list, matches.length,
      function (index) { return safeCard(matches[index], index, words, identities); },
      function () { return paragraph(text('none'), 'lab-muted'); }, atLeast);
    shownView = view;
    drawMap(matches, words, identities, view);
  }

  // ---- Results map --------------------------------------------------------------

  /** The map of this rendering's matches: their power, speed and rating, and
   *  the material and goal as the cards show them, asked for only for the
   *  points the user looks at. */
  function drawMap(matches, words, identities, view) {
    if (!mapBox || !ResultsMap) return;
    const language = words.language;
    ResultsMap.draw(mapBox, {
      count: matches.length,
      status: summary,
      point: function (index) {
        const entry = matches[index];
        return {
          kind: entry.kind,
          rating: ratingOf(entry),
          power: member(entry.record, 'power_percent'),
          speed: member(entry.record, 'speed_mm_s')
        };
      },
      describe: function (index) {
        const record = matches[index].record;
        return {
          material: View.value(member(record, 'material'), language, 'material'),
          goal: View.value(member(record, 'goal'), language, 'goal')
        };
      },
      press: function (index) {
        showMatch(index, view, function () { return safeCard(matches[index], index, words, identities); });
      }
    });
  }

  // Drawing the list's pages up to a card far down costs seconds of style
  // and layout in the window's engine (thousands of cards); up to one more
  // page is drawn, and a card beyond is shown by itself at the head of the
  // list, where its reuse is still a press inside the list.
  const MAP_PAGES_AHEAD = 1;

  function drawnCard(index) {
    return list.querySelector('article[' + MATCH_ATTRIBUTE + '="' + index + '"]');
  }

  /** Brings the card of match `index` into view: drawn already, or on the
   *  next page, which is then drawn, or else `build()` made and put first.
   *  Drawing more pages is no press inside the list for the modules that
   *  watch it. */
  function showMatch(index, view, build) {
    const pinned = list.querySelector(':scope > .library-pinned');
    if (pinned) pinned.remove();
    let found = drawnCard(index);
    if (!found && index < view.shown() + MAP_PAGES_AHEAD * Lab.PAGE_SIZE) {
      view.showAtLeast(index + 1);
      found = drawnCard(index);
    }
    if (!found) {
      found = build();
      found.classList.add('library-pinned');
      found.insertBefore(paragraph(text('pinned'), 'lab-count'), found.firstChild);
      list.insertBefore(found, list.firstChild);
    }
    list.querySelectorAll('.library-found').forEach(function (card) { card.classList.remove('library-found'); });
    found.classList.add('library-found');
    if (typeof found.scrollIntoView === 'function') found.scrollIntoView({ block: 'center' });
  }

  // ---- Reuse --------------------------------------------------------------------

  /** Copies the record's material, goal and settings into the test form:
   *  only members the record holds with a value, so a cell leaves the
   *  frequency, pulse, hatch and passes standing in the form. Nothing is
   *  saved; the user checks the form first. */
  function reuse(record) {
    const values = { observation: '' };
    REUSE_MEMBERS.forEach(function (name) {
      const value = member(record, name);
      if (value !== undefined && value !== null) values[name] = value;
    });
    // The user now looks at the form, where the values went: it says so there too.
    if (!window.NemraNotebook.stage(values, 'library', { message: text('reused') }).ok) return;
    window.NemraNotebook.reveal('section', { block: 'start' });
    Lab.showStatus(summary, (counted ? counted + ' · ' : '') + text('reused'), 'ok');
  }

  // ---- Wiring -------------------------------------------------------------------

  function label() {
    Lab.relabel('library', text);
  }

  const guardedRender = Lab.guard(summary, 'RENDER', function () { render(); });

  if (query) query.addEventListener('input', guardedRender);
  if (typeChoice) typeChoice.addEventListener('change', guardedRender);
  if (ratingChoice) ratingChoice.addEventListener('change', guardedRender);
  if (refreshButton) refreshButton.addEventListener('click', guardedRender);
  Lab.onLanguageChange(Lab.guard(summary, 'LANGUAGE', function () {
    label();
    render();
  }));
  // Another instance of the page saved or restored records: only changes to
  // the two stores shown here, or a cleared store, alter the list.
  window.addEventListener('storage', Lab.guard(summary, 'STORAGE', function (event) {
    if (event.key === null || event.key === Lab.KEYS.experiments || event.key === Lab.KEYS.gridResults) render();
  }));
  // A test or a rating saved or deleted on this page shows at once, with the
  // search, the choices and the opened pages as they were.
  const renderWhenSeen = Lab.whenSeen(document.getElementById('libraryLab'), Lab.guard(summary, 'CHANGED', function () {
    render(true);
  }));
  Lab.records.onChange([Lab.KEYS.experiments, Lab.KEYS.gridResults], renderWhenSeen);
  Lab.guard(summary, 'START', function () {
    label();
    render();
  })();
})();
