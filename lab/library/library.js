/* Library: one searchable list of every saved test and every rated grid
 * cell, newest first, and the reuse of a record's settings in the test form.
 * It reads the experiment log and the grid-result journal afresh on every
 * rendering and never writes either of them, nor any key of its own.
 *
 * A reuse press is handled on the button itself, so a module that acts after
 * presses inside the list (a bubble listener on document) always runs once
 * the form already holds the reused values. */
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
      unknown: 'Sin indicar',
      readError: 'No se pudo leer uno de los registros originales. No se ha modificado.',
      reused: 'Parámetros enviados a Mis pruebas. Revisa los campos antes de utilizarlos.',
      unreadable: 'Este registro no se puede mostrar.'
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
      unknown: 'Not specified',
      readError: 'Could not read one of the existing records. Nothing was changed.',
      reused: 'Settings copied to My experiments. Check every field before use.',
      unreadable: 'This record cannot be shown.'
    }
  };
  const text = Lab.textTable(TEXTS);

  const RATINGS = ['good', 'bad', 'uncertain', 'pending'];
  // Form field ← record member, in the order the reuse writes them.
  const REUSE_FIELDS = [['expMaterial', 'material'], ['expGoal', 'goal']].concat(
    Lab.PARAMS.map(function (parameter) { return [parameter.field, parameter.name]; }));
  const OBSERVATION_FIELD = 'expObservation';
  const FORM_ANCHOR = 'experimentLab';

  const query = document.getElementById('libraryQuery');
  const typeChoice = document.getElementById('libraryType');
  const ratingChoice = document.getElementById('libraryRating');
  const refreshButton = document.getElementById('libraryRefresh');
  const summary = document.getElementById('librarySummary');
  const list = document.getElementById('libraryList');
  if (!list || !summary) return;

  const hasOwn = Object.prototype.hasOwnProperty;

  function isObject(value) {
    return value !== null && typeof value === 'object' && !Array.isArray(value);
  }

  function member(record, name) {
    return isObject(record) && hasOwn.call(record, name) ? record[name] : undefined;
  }

  /** Any stored value as text; missing is empty. Restored data may hold
   *  numbers or nested JSON where text belongs: shown, never a fault. */
  function textOf(raw) {
    if (raw === null || raw === undefined) return '';
    if (typeof raw === 'string') return raw;
    if (typeof raw === 'number') return Lab.formatNumber(raw);
    try {
      const json = typeof raw === 'object' ? JSON.stringify(raw) : undefined;
      return typeof json === 'string' ? json : String(raw);
    } catch (error) {
      return '';
    }
  }

  // ---- Items ------------------------------------------------------------------

  function testMachine(profile) {
    const name = textOf(member(profile, 'name'));
    return name !== '' ? name : textOf(member(profile, 'model'));
  }

  /** The machine name held in a grid identity; empty when the identity
   *  cannot be read. Identities repeat over the nine cells of a grid, so each
   *  is parsed once per rendering. */
  function gridMachine(gridKey, identities) {
    if (typeof gridKey !== 'string') return '';
    if (identities.has(gridKey)) return identities.get(gridKey);
    let machine = '';
    try {
      machine = textOf(member(JSON.parse(gridKey), 'machine'));
    } catch (error) {
      machine = '';
    }
    identities.set(gridKey, machine);
    return machine;
  }

  function testItem(record) {
    const profile = member(record, 'machine_profile');
    return {
      record: record,
      kind: 'test',
      time: textOf(member(record, 'created_at')),
      notes: textOf(member(record, 'observation')),
      rating: 'pending',
      machine: testMachine(profile),
      source: textOf(member(profile, 'source'))
    };
  }

  function cellItem(record, identities) {
    const rating = textOf(member(record, 'rating'));
    return {
      record: record,
      kind: 'cell',
      time: textOf(member(record, 'updated_at')),
      notes: textOf(member(record, 'notes')),
      rating: rating === '' ? 'pending' : rating,
      machine: gridMachine(member(record, 'grid_key'), identities),
      source: ''
    };
  }

  /** Both stores, read afresh. → { ok: true, items } newest first, or
   *  { ok: false, code, detail } when either cannot be read as a list. */
  function readItems() {
    const tests = Lab.store.readList(Lab.KEYS.experiments);
    if (!tests.ok) return { ok: false, code: tests.code, detail: Lab.KEYS.experiments + ', ' + tests.detail };
    const cells = Lab.store.readList(Lab.KEYS.gridResults);
    if (!cells.ok) return { ok: false, code: cells.code, detail: Lab.KEYS.gridResults + ', ' + cells.detail };
    const identities = new Map();
    const items = tests.value.map(testItem).concat(cells.value.map(function (record) {
      return cellItem(record, identities);
    }));
    // Stable: equal times keep tests before cells and the stored order. The
    // stored stamps share one ISO form, in which text order is time order;
    // the empty time is the smallest text, so those items come last.
    items.sort(function (a, b) { return a.time < b.time ? 1 : a.time > b.time ? -1 : 0; });
    return { ok: true, items: items };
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
    const text = textOf(raw);
    const bare = BEYOND_LATIN1.test(text) ? stripMarks(text) : text.replace(LATIN1_LETTERS, baseLetter);
    return bare.toLowerCase().trim();
  }

  /** Whether an item is found by the normalised term, in its material,
   *  goal, notes, machine or source, or in the display text of its material
   *  or goal in either language. Materials, goals and many notes repeat
   *  across records, so each distinct text is normalised and tested once per
   *  rendering. */
  function finder(term) {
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
      const stored = textOf(raw);
      let hit = shown[field].get(stored);
      if (hit === undefined) {
        hit = found(stored) || found(View.value(stored, 'es', field)) || found(View.value(stored, 'en', field));
        shown[field].set(stored, hit);
      }
      return hit;
    }
    return function (item) {
      return foundAs(member(item.record, 'material'), 'material') || foundAs(member(item.record, 'goal'), 'goal') ||
        found(item.notes) || found(item.machine) || found(item.source);
    };
  }

  function choice(select) {
    return select ? select.value : 'all';
  }

  function filterItems(items) {
    const type = choice(typeChoice);
    const rating = choice(ratingChoice);
    const term = normalise(query ? query.value : '');
    const found = term === '' ? null : finder(term);
    return items.filter(function (item) {
      if (type !== 'all' && item.kind !== type) return false;
      if (rating !== 'all' && item.rating !== rating) return false;
      return found === null || found(item);
    });
  }

  // ---- Cards ------------------------------------------------------------------

  function paragraph(content, className) {
    const element = document.createElement('p');
    element.textContent = content;
    if (className) element.className = className;
    return element;
  }

  function line(labelKey, value) {
    const element = document.createElement('p');
    const label = document.createElement('strong');
    label.textContent = text(labelKey) + ':';
    element.appendChild(label);
    element.appendChild(document.createTextNode(' ' + (value === '' ? text('unknown') : value)));
    return element;
  }

  function titleOf(item) {
    if (item.kind === 'test') return text('test');
    const cellId = textOf(member(item.record, 'cell_id'));
    return text('cell') + ' · ' + (cellId === '' ? text('unknown') : cellId);
  }

  // The engine's date parser reads a date into almost any text with a
  // digit in it; only a real time stamp is shown as a date, anything else
  // (restored data) exactly as stored.
  const TIME_STAMP = /^\d{4}-\d\d-\d\dT\d\d:\d\d(?::\d\d(?:\.\d+)?)?(?:Z|[+-]\d\d:\d\d)$/;

  function dateOf(time, language) {
    if (!TIME_STAMP.test(time) || Number.isNaN(new Date(time).getTime())) return time;
    return Lab.formatDate(time, language);
  }

  function ratingOf(rating) {
    return RATINGS.indexOf(rating) !== -1 ? text(rating) : text('unknown');
  }

  function reuseButton(item) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'secondary';
    button.setAttribute('data-lib-reuse', item.kind);
    button.textContent = text('reuse');
    button.addEventListener('click', Lab.guard(summary, 'REUSE', function () { reuse(item.record); }));
    return button;
  }

  function card(item, language) {
    const entry = document.createElement('article');
    const title = document.createElement('p');
    const strong = document.createElement('strong');
    strong.textContent = titleOf(item);
    title.appendChild(strong);
    entry.appendChild(title);

    entry.appendChild(line('date', dateOf(item.time, language)));
    entry.appendChild(line('material', View.value(member(item.record, 'material'), language, 'material')));
    entry.appendChild(line('goal', View.value(member(item.record, 'goal'), language, 'goal')));
    entry.appendChild(line('machine', item.machine));
    if (item.kind === 'cell') entry.appendChild(line('result', ratingOf(item.rating)));
    const settings = View.params(isObject(item.record) ? item.record : null, language);
    if (settings !== '—') entry.appendChild(paragraph(settings, 'lab-count'));
    if (item.notes.trim() !== '') entry.appendChild(line('observations', item.notes));
    entry.appendChild(reuseButton(item));
    return entry;
  }

  /** A record that cannot be shown is drawn as such; the list goes on. */
  function safeCard(item, language) {
    try {
      return card(item, language);
    } catch (error) {
      const entry = document.createElement('article');
      entry.appendChild(paragraph(Lab.coded(text('unreadable'), 'RECORD', Lab.describe(error)), 'error'));
      return entry;
    }
  }

  // ---- Rendering ----------------------------------------------------------------

  function render() {
    list.replaceChildren();
    const read = readItems();
    if (!read.ok) {
      Lab.showStatus(summary, Lab.coded(text('readError'), read.code, read.detail), 'error');
      return;
    }
    const matches = filterItems(read.items);
    Lab.showStatus(summary, text('count') + ': ' + matches.length + ' / ' + read.items.length, 'lab-muted');
    const language = Lab.currentLanguage();
    // Thousands of cards at once cost seconds; the newest come first and the
    // rest follow on request, while the summary counts every match.
    Lab.drawPaged(list, matches.length,
      function (index) { return safeCard(matches[index], language); },
      function () { return paragraph(text('none'), 'lab-muted'); });
  }

  // ---- Reuse --------------------------------------------------------------------

  /** Copies the record's material, goal and settings into the test form:
   *  only members the record holds with a value, so a cell leaves the
   *  frequency, pulse, hatch and passes standing in the form. Nothing is
   *  saved; the user checks the form first. */
  function reuse(record) {
    REUSE_FIELDS.forEach(function (pair) {
      const value = member(record, pair[1]);
      if (value === undefined || value === null) return;
      Lab.setField(pair[0], typeof value === 'number' ? value : textOf(value));
    });
    Lab.setField(OBSERVATION_FIELD, '');
    showForm();
    Lab.showStatus(summary, text('reused'), 'ok');
  }

  function showForm() {
    if (window.location.hash !== '#' + FORM_ANCHOR) {
      window.location.hash = FORM_ANCHOR;
      return;
    }
    // The address already names the panel: only a scroll brings it back.
    const panel = document.getElementById(FORM_ANCHOR);
    if (panel && typeof panel.scrollIntoView === 'function') panel.scrollIntoView();
  }

  // ---- Wiring -------------------------------------------------------------------

  function label() {
    Lab.relabel({ text: 'data-lib', placeholder: 'data-lib-ph' }, text);
  }

  const guardedRender = Lab.guard(summary, 'RENDER', render);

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
  Lab.guard(summary, 'START', function () {
    label();
    render();
  })();
})();
