'use strict';
// Library: the joined list newest first, search in both languages, the two
// choices and the summary, the cards, the reuse, the re-render triggers, and
// the rule that the library never writes a key, whatever it finds stored.
process.env.TZ = 'UTC';

const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage, setValue, submit, chooseLanguage } = require('./harness');
const { KEYS, TESTS, CELLS, STORE, ALL, SEARCHES, identity } = require('../fixtures/library-cases');

const READ_ERROR = 'No se pudo leer uno de los registros originales. No se ha modificado.';
const REUSED = 'Parámetros enviados a Mis pruebas. Revisa los campos antes de utilizarlos.';
const FORM = ['expMaterial', 'expGoal', 'expPower', 'expSpeed', 'expFrequency', 'expPulse', 'expHatch', 'expPasses', 'expObservation'];

function articles(page) {
  return Array.from(page.$('libraryList').querySelectorAll('article'));
}

/** Each card as the lines a user reads. */
function cards(page) {
  return articles(page).map((card) => Array.from(card.children, (child) => child.textContent));
}

/** The note code of each card, in list order. */
function codes(page) {
  return cards(page).map((lines) => {
    const notes = lines.find((line) => /^(Observaciones|Notes): /.test(line));
    return notes ? notes.replace(/^[^:]+: n-/, '') : null;
  });
}

function search(page, term, type, rating) {
  setValue(page, 'libraryType', type);
  setValue(page, 'libraryRating', rating);
  setValue(page, 'libraryQuery', term);
}

function formValues(page) {
  return Object.fromEntries(FORM.map((id) => [id, page.$(id).value]));
}

function fill(page, values) {
  for (const [id, value] of Object.entries(values)) setValue(page, id, value);
}

function cardOf(page, code) {
  return articles(page).find((card) => card.textContent.includes(code));
}

test('search and the two choices list the matching records newest first and count them', () => {
  const page = openPage({ storage: STORE });
  assert.deepEqual(codes(page), ALL, 'at load');
  assert.equal(page.$('librarySummary').textContent, 'Registros: 11 / 11');
  assert.ok(page.$('librarySummary').classList.contains('lab-muted'));
  for (const [title, term, type, rating, expected] of SEARCHES) {
    search(page, term, type, rating);
    assert.deepEqual(codes(page), expected, title);
    assert.equal(page.$('librarySummary').textContent, 'Registros: ' + expected.length + ' / 11', title);
    if (expected.length === 0) {
      const none = page.$('libraryList').firstElementChild;
      assert.deepEqual([none.tagName, none.className, none.textContent, page.$('libraryList').children.length],
        ['P', 'lab-muted', 'No se encontraron registros.', 1], title);
    }
  }
  assert.deepEqual(page.errors, []);
  page.close();
});

test('cards hold their lines in order, with unknowns, in both languages', () => {
  const tests = [
    TESTS[0],
    { id: 'bare', created_at: 'ayer', observation: '  ' },
    { created_at: '2024-01-01T00:00:00.000Z', material: 'mark', goal: 'mark', machine_profile: { name: 5 }, passes: 0 }
  ];
  const cells = [
    CELLS[0],
    { grid_key: '{"machine":', rating: 'excellent', updated_at: '2023-12-01T00:00:00.000Z', notes: 'borde\nlimpio' },
    7
  ];
  // Declared evidence types: the first entry of a test counts; a test
  // without one, or without an id, is an older, unclassified record.
  const evidence = [{ experiment_id: 'id-t1', evidence_type: 'physical' }, { experiment_id: 'bare', evidence_type: 'simulated' },
    { experiment_id: 'id-t1', evidence_type: 'unconfirmed' }];
  const page = openPage({ storage: { [KEYS.experiments]: JSON.stringify(tests), [KEYS.results]: JSON.stringify(cells),
    'nemra.ezcad2.experiment-evidence.v1': JSON.stringify(evidence) } });
  // Time texts sort as texts: one that is no time stamp (restored data) may
  // come first, and no time comes last.
  const spanish = [
    ['Prueba', 'Fecha: ayer', 'Material: Sin indicar', 'Objetivo: Sin indicar', 'Equipo: Sin indicar',
      'Tipo de evidencia: Simulación / demostración', 'Reutilizar parámetros'],
    ['Celda de cuadrícula · 1-1', 'Fecha: 4/3/2024, 12:00:00 a.m.', 'Material: Latón', 'Objetivo: Marcar',
      'Equipo: Fibra taller', 'Resultado: Prometedor', 'Potencia: 35\u00A0% · Velocidad: 900\u00A0mm/s', 'Observaciones: n-c1',
      'Reutilizar parámetros'],
    ['Prueba', 'Fecha: 1/3/2024, 10:00:00 a.m.', 'Material: Plata', 'Objetivo: Marcar texto', 'Equipo: Fibra taller',
      'Tipo de evidencia: Prueba física declarada', 'Potencia: 40\u00A0% · Velocidad: 800\u00A0mm/s · Frecuencia: 30\u00A0kHz · Hatch: 0.03\u00A0mm · Pasadas: 1',
      'Observaciones: n-t1', 'Reutilizar parámetros'],
    ['Prueba', 'Fecha: 1/1/2024, 12:00:00 a.m.', 'Material: mark', 'Objetivo: Marcar', 'Equipo: 5',
      'Tipo de evidencia: Sin clasificar (registro anterior)', 'Pasadas: 0', 'Reutilizar parámetros'],
    ['Celda de cuadrícula · Sin indicar', 'Fecha: 1/12/2023, 12:00:00 a.m.', 'Material: Sin indicar',
      'Objetivo: Sin indicar', 'Equipo: Sin indicar', 'Resultado: Sin indicar', 'Observaciones: borde\nlimpio',
      'Reutilizar parámetros'],
    ['Celda de cuadrícula · Sin indicar', 'Fecha: Sin indicar', 'Material: Sin indicar', 'Objetivo: Sin indicar',
      'Equipo: Sin indicar', 'Resultado: Sin calificación', 'Reutilizar parámetros']
  ];
  assert.deepEqual(cards(page), spanish);
  assert.equal(page.$('librarySummary').textContent, 'Registros: 6 / 6');

  const first = articles(page)[1];
  assert.equal(first.firstElementChild.innerHTML, '<strong>Celda de cuadrícula · 1-1</strong>');
  assert.equal(first.children[1].innerHTML, '<strong>Fecha:</strong> 4/3/2024, 12:00:00 a.m.', 'the label is bold');
  assert.equal(first.querySelector('p.lab-count').textContent, 'Potencia: 35\u00A0% · Velocidad: 900\u00A0mm/s');
  const reuse = first.lastElementChild;
  assert.deepEqual([reuse.tagName, reuse.type, reuse.className], ['BUTTON', 'button', 'secondary']);

  chooseLanguage(page, 'en');
  assert.deepEqual(cards(page)[1], ['Grid cell · 1-1', 'Date: 3/4/2024, 12:00:00 AM', 'Material: Brass', 'Goal: Mark',
    'Machine: Fibra taller', 'Outcome: Promising', 'Power: 35\u00A0% · Speed: 900\u00A0mm/s', 'Notes: n-c1', 'Reuse settings']);
  assert.equal(cards(page)[2][5], 'Evidence type: Declared physical test');
  assert.deepEqual(cards(page)[5], ['Grid cell · Not specified', 'Date: Not specified', 'Material: Not specified',
    'Goal: Not specified', 'Machine: Not specified', 'Outcome: Unrated', 'Reuse settings']);
  assert.equal(page.$('librarySummary').textContent, 'Records: 6 / 6');
  assert.deepEqual(page.errors, []);
  page.close();
});

test('a language change re-labels the panel and keeps the search and choices', () => {
  const page = openPage({ storage: STORE });
  const labels = () => [
    page.document.querySelector('#libraryLab h2').textContent,
    page.document.querySelector('#libraryLab .lab-howto h3').textContent,
    page.document.querySelector('#libraryLab .lab-howto li').textContent,
    page.document.querySelector('label[for="libraryQuery"]').textContent,
    page.$('libraryQuery').placeholder,
    Array.from(page.$('libraryType').options, (option) => option.textContent).join('|'),
    Array.from(page.$('libraryRating').options, (option) => option.textContent).join('|'),
    page.$('libraryRefresh').textContent
  ];
  assert.deepEqual(labels(), ['Mi biblioteca', 'Cómo utilizar la biblioteca',
    'Guarda pruebas o resultados de cuadrícula usando los módulos anteriores.',
    'Buscar material, objetivo, máquina u observaciones', 'Plata 925, MOPA...',
    'Todos|Pruebas|Celdas de cuadrícula', 'Todos|Prometedor|No satisfactorio|Inconcluso|Sin calificación',
    'Actualizar biblioteca']);
  search(page, 'plata', 'test', 'all');
  chooseLanguage(page, 'en');
  assert.deepEqual(labels(), ['My library', 'How to use the library', 'Save tests or grid-cell results in the existing modules.',
    'Search material, goal, machine or notes', 'Sterling silver, MOPA...', 'All|Tests|Grid cells',
    'All|Promising|Unsatisfactory|Inconclusive|Unrated', 'Refresh library']);
  assert.deepEqual(codes(page), ['t2', 't4', 't1'], 'the Spanish word still finds them after the switch');
  assert.equal(page.$('librarySummary').textContent, 'Records: 3 / 11');
  chooseLanguage(page, 'es');
  assert.equal(page.document.querySelector('#libraryLab h2').textContent, 'Mi biblioteca');
  page.close();
});

test('reuse writes only the members the record holds, empties the observation and brings the form into view', () => {
  const page = openPage({ storage: STORE });
  const before = { expMaterial: 'viejo', expGoal: 'meta', expPower: '10', expSpeed: '100', expFrequency: '20',
    expPulse: '4', expHatch: '0.05', expPasses: '3', expObservation: 'nota previa' };
  fill(page, before);
  fill(page, { nemraEvidenceType: 'physical' });
  page.$('expStatus').textContent = 'estado de la libreta';

  const scrolled = [];
  page.window.HTMLElement.prototype.scrollIntoView = function (options) { scrolled.push([this.id, options]); };
  cardOf(page, 'n-c1').querySelector('button').click();
  assert.deepEqual(formValues(page), Object.assign({}, before, {
    expMaterial: 'brass', expGoal: 'mark', expPower: '35', expSpeed: '900', expObservation: ''
  }), 'a cell sets material, goal, power and speed only');
  assert.equal(page.$('nemraEvidenceType').value, 'physical');
  assert.equal(page.$('expStatus').textContent, 'estado de la libreta');
  assert.deepEqual(JSON.parse(JSON.stringify(scrolled)), [['experimentLab', { block: 'start' }]], 'the notebook brings its panel into view');
  assert.equal(page.$('librarySummary').textContent, 'Registros: 11 / 11 · ' + REUSED, 'the count stays');
  assert.ok(page.$('librarySummary').classList.contains('ok'));
  // The form, where the values went and the user is brought, says so too.
  assert.equal(page.$('expStaged').textContent, REUSED);
  assert.equal(page.$('expStaged').hidden, false);
  assert.ok(page.$('expStaged').classList.contains('ok'));

  cardOf(page, 'n-t5').querySelector('button').click();
  assert.deepEqual(formValues(page), Object.assign({}, before, {
    expMaterial: 'Acero', expGoal: 'surface mark', expPower: '40', expSpeed: '800', expHatch: '0.03', expPasses: '1',
    expObservation: ''
  }), 'a null frequency and pulse leave the form as it was');
  assert.equal(page.window.localStorage.getItem(KEYS.experiments), STORE[KEYS.experiments]);
  assert.equal(page.window.localStorage.getItem(KEYS.results), STORE[KEYS.results]);

  setValue(page, 'libraryQuery', 'zzz');
  assert.equal(page.$('librarySummary').textContent, 'Registros: 0 / 11', 'the message stays until the next rendering');
  chooseLanguage(page, 'en');
  assert.equal(page.$('expStaged').hidden, true, 'a language change clears the note');
  setValue(page, 'libraryQuery', '');
  articles(page)[0].querySelector('button').click();
  assert.equal(page.$('expStaged').textContent, 'Settings copied to My tests. Check every field before use.');
  setValue(page, 'expObservation', 'probada');
  submit(page, 'expForm');
  assert.equal(page.$('expStaged').hidden, true, 'a save ends the note');
  assert.deepEqual(page.errors, []);
  page.close();
});

test('reuse writes stored texts as they stand, small numbers in plain decimals, and empty texts as empty', () => {
  const tests = [{ material: '', goal: 'Marcar', power_percent: '40', hatch_mm: 1e-7, passes: '1.50', created_at: '2024-01-01T00:00:00.000Z' }];
  const page = openPage({ storage: { [KEYS.experiments]: JSON.stringify(tests) } });
  fill(page, { expMaterial: 'viejo', expHatch: '0.5', expPasses: '2', expSpeed: '700' });
  page.$('libraryList').querySelector('button').click();
  assert.deepEqual(formValues(page), {
    expMaterial: '', expGoal: 'Marcar', expPower: '40', expSpeed: '700', expFrequency: '', expPulse: '',
    expHatch: '0.0000001', expPasses: '1.50', expObservation: ''
  });
  page.close();
});

test('outside text is only ever text: a stored image tag creates no element', () => {
  const tag = '<img src=x onerror="window.__hit=1">';
  const tests = [{ material: tag, goal: tag, observation: tag, created_at: '2024-01-01T00:00:00.000Z',
    machine_profile: { name: tag, source: tag } }];
  const cells = [{ grid_key: identity(tag), cell_id: tag, material: tag, goal: tag, notes: tag, rating: tag, updated_at: tag }];
  const page = openPage({ storage: { [KEYS.experiments]: JSON.stringify(tests), [KEYS.results]: JSON.stringify(cells) } });
  setValue(page, 'libraryQuery', '<IMG');
  assert.equal(page.$('librarySummary').textContent, 'Registros: 2 / 2');
  const list = page.$('libraryList');
  assert.equal(list.querySelectorAll('img').length, 0);
  assert.equal(page.document.querySelectorAll('img').length, 0);
  assert.deepEqual(cards(page)[0], ['Celda de cuadrícula · ' + tag, 'Fecha: ' + tag, 'Material: ' + tag, 'Objetivo: ' + tag,
    'Equipo: ' + tag, 'Resultado: Sin indicar', 'Observaciones: ' + tag, 'Reutilizar parámetros']);
  assert.equal(cards(page)[1][4], 'Equipo: ' + tag);
  articles(page)[1].querySelector('button').click();
  assert.equal(page.$('expMaterial').value, tag, 'reused into the form as a value');
  assert.equal(page.window.__hit, undefined);
  page.close();
});

test('the list follows saves in this page, the refresh button and other instances of the page', () => {
  const page = openPage({ storage: STORE });
  fill(page, { expMaterial: 'cobre nuevo' });
  submit(page, 'expForm');
  assert.match(page.$('expStatus').textContent, /^Prueba guardada\./);
  assert.equal(page.$('librarySummary').textContent, 'Registros: 12 / 12', 'a save here shows at once');
  assert.match(cards(page)[0][2], /cobre nuevo/);
  page.window.NemraStorageBackend.setItem(KEYS.experiments, '[]');
  assert.equal(page.$('librarySummary').textContent, 'Registros: 12 / 12', 'a write that no owner made waits for the refresh');
  page.$('libraryRefresh').click();
  assert.equal(page.$('librarySummary').textContent, 'Registros: 5 / 5');
  page.window.NemraStorageBackend.setItem(KEYS.experiments, STORE[KEYS.experiments]);
  page.$('libraryRefresh').click();
  assert.equal(page.$('librarySummary').textContent, 'Registros: 11 / 11');

  // What the platform reports when another instance writes a key.
  const storageEvent = (key) => page.window.dispatchEvent(new page.window.StorageEvent('storage', { key }));
  page.window.localStorage.setItem(KEYS.results, '[]');
  storageEvent('nemra.ezcad2.bridge.v1');
  assert.equal(page.$('librarySummary').textContent, 'Registros: 11 / 11', 'a store the library does not show');
  storageEvent(KEYS.results);
  assert.equal(page.$('librarySummary').textContent, 'Registros: 6 / 6');
  page.window.localStorage.setItem(KEYS.experiments, '[]');
  storageEvent(null);
  assert.equal(page.$('librarySummary').textContent, 'Registros: 0 / 0', 'a cleared store');
  assert.deepEqual(page.errors, []);
  page.close();
});

test('a long list draws the newest hundred and more on request; the summary counts every match', () => {
  const many = Array.from({ length: 250 }, (_, i) => ({
    material: 'acero ' + i, observation: 'n' + i, created_at: '2024-01-01T00:00:' + String(i % 60).padStart(2, '0') + '.' + String(i).padStart(3, '0') + 'Z'
  }));
  const page = openPage({ storage: { [KEYS.experiments]: JSON.stringify(many), [KEYS.results]: STORE[KEYS.results] } });
  const more = () => page.$('libraryList').querySelector('button.lab-more');
  setValue(page, 'libraryQuery', 'acero');
  assert.equal(page.$('librarySummary').textContent, 'Registros: 250 / 255');
  assert.equal(articles(page).length, 100);
  more().click();
  more().click();
  assert.equal(articles(page).length, 250);
  assert.equal(more(), null);
  setValue(page, 'libraryQuery', '');
  setValue(page, 'libraryType', 'cell');
  assert.equal(articles(page).length, 5);
  page.close();
});

test('newest first, stably, whether the stores are in time order or not', () => {
  // Few distinct times, so ties are common; the empty time among them.
  const TIMES = ['', '2024-01-01T00:00:00.000Z', '2024-01-02T00:00:00.000Z', '2024-01-02T00:00:00.500Z', '2024-01-03T00:00:00.000Z'];
  let seed = 7;
  const random = (n) => { seed = (seed * 1103515245 + 12345) % 2147483648; return Math.floor((seed / 2147483648) * n); };
  const build = (count, sorted) => {
    const times = Array.from({ length: count }, () => TIMES[random(TIMES.length)]);
    return sorted ? times.sort() : times;
  };
  for (let round = 0; round < 24; round += 1) {
    const sorted = round % 3 !== 2;
    const tests = build(random(8), sorted).map((time, i) => ({ created_at: time, observation: 't' + i }));
    const cells = build(random(8), round % 3 === 0 || round % 3 === 2 ? sorted : !sorted)
      .map((time, i) => ({ updated_at: time, notes: 'c' + i }));
    const joined = tests.map((r) => [r.created_at, r.observation]).concat(cells.map((r) => [r.updated_at, r.notes]));
    const expected = joined.map((entry, position) => ({ entry, position }))
      .sort((a, b) => (a.entry[0] < b.entry[0] ? 1 : a.entry[0] > b.entry[0] ? -1 : a.position - b.position))
      .map(({ entry }) => entry[1]);
    const page = openPage({ storage: { [KEYS.experiments]: JSON.stringify(tests), [KEYS.results]: JSON.stringify(cells) } });
    assert.deepEqual(cards(page).map((lines) => (lines.find((line) => line.startsWith('Observaciones: ')) || '').slice(15)),
      expected, JSON.stringify(joined));
    page.close();
  }
});

// ---- Read-only --------------------------------------------------------------

/** Every operation of the library on an open page. */
function operations(page) {
  const click = (selector) => () => {
    const element = page.$('libraryList').querySelector(selector);
    if (element) element.click();
  };
  return [
    ['type in the search', () => setValue(page, 'libraryQuery', 'pl')],
    ['clear the search', () => setValue(page, 'libraryQuery', '')],
    ['the type choice', () => setValue(page, 'libraryType', 'cell')],
    ['the rating choice', () => setValue(page, 'libraryRating', 'pending')],
    ['both choices back', () => { setValue(page, 'libraryType', 'all'); setValue(page, 'libraryRating', 'all'); }],
    ['refresh', () => page.$('libraryRefresh').click()],
    ['another instance wrote', () => page.window.dispatchEvent(new page.window.StorageEvent('storage', { key: KEYS.experiments }))],
    ['show more', click('button.lab-more')],
    ['reuse', click('article button')],
    ['switch to English', () => chooseLanguage(page, 'en')],
    ['switch to Spanish', () => chooseLanguage(page, 'es')]
  ];
}

const MANY = JSON.stringify(Array.from({ length: 120 }, (_, i) => ({ material: 'plata ' + i, observation: 'n' + i })));
// A store the page cannot read; the test itself still reads it to compare.
let testReads = false;
const throwing = (key) => ({
  getItem(asked, real) {
    if (asked === key && !testReads) throw new Error('denied');
    return real(asked);
  }
});

function storeOf(page) {
  testReads = true;
  try {
    return page.store();
  } finally {
    testReads = false;
  }
}

// [title, stored documents, failure code shown or null, getItem hook]
const STORES = [
  ['both stores readable', STORE, null],
  ['more than a page of tests', { [KEYS.experiments]: MANY }, null],
  ['nothing stored', {}, null],
  ['empty texts', { [KEYS.experiments]: '', [KEYS.results]: '' }, null],
  ['a grid identity that cannot be parsed', { [KEYS.results]: JSON.stringify([{ grid_key: '{"machine"', rating: 'good' }]) }, null],
  ['log: invalid JSON', { [KEYS.experiments]: '[{"id":', [KEYS.results]: STORE[KEYS.results] }, 'JSON_PARSE'],
  ['log: an object', { [KEYS.experiments]: '{"records":[]}', [KEYS.results]: STORE[KEYS.results] }, 'NOT_A_LIST'],
  ['log: null', { [KEYS.experiments]: 'null' }, 'NOT_A_LIST'],
  ['log: cannot be read', STORE, 'STORAGE_READ', throwing(KEYS.experiments)],
  ['journal: invalid JSON', { [KEYS.experiments]: STORE[KEYS.experiments], [KEYS.results]: 'not json' }, 'JSON_PARSE'],
  ['journal: an object', { [KEYS.experiments]: STORE[KEYS.experiments], [KEYS.results]: '{"records":[]}' }, 'NOT_A_LIST'],
  ['journal: a JSON text', { [KEYS.results]: '"[]"' }, 'NOT_A_LIST'],
  ['journal: cannot be read', STORE, 'STORAGE_READ', throwing(KEYS.results)]
];

test('the library never writes: the whole store stays byte-identical after every operation', () => {
  for (const [title, stored, failure, hook] of STORES) {
    const seeded = Object.assign({ [KEYS.language]: 'es' }, stored);
    const page = openPage({ storage: seeded, storageHook: hook });
    const check = (when) => {
      const language = page.$('language').value;
      assert.deepEqual(storeOf(page), Object.assign({}, seeded, { [KEYS.language]: language }), title + ': ' + when);
      const summary = page.$('librarySummary');
      if (failure) {
        const message = language === 'en' ? 'Could not read one of the existing records. Nothing was changed.' : READ_ERROR;
        assert.ok(summary.textContent.startsWith(message + ' [' + failure + ': nemra.ezcad2.'),
          title + ': ' + when + ': ' + summary.textContent);
        assert.ok(summary.classList.contains('error'), title + ': ' + when + ': error style');
        assert.equal(page.$('libraryList').children.length, 0, title + ': ' + when + ': empty list');
      } else {
        assert.ok(!summary.classList.contains('error'), title + ': ' + when + ': ' + summary.textContent);
      }
    };
    check('at load');
    for (const [when, operation] of operations(page)) {
      operation();
      check(when);
    }
    assert.deepEqual(page.errors, [], title);
    page.close();
  }
});

test('a grid identity that cannot be parsed shows an unknown machine, not a failure', () => {
  const cells = [
    { grid_key: '{"machine"', cell_id: '1-1', rating: 'good', notes: 'roto' },
    { grid_key: 42, cell_id: '1-2', notes: 'número' },
    { grid_key: '["Fibra"]', cell_id: '1-3', notes: 'lista' },
    { grid_key: identity('Fibra'), cell_id: '2-1', notes: 'bueno' }
  ];
  const page = openPage({ storage: { [KEYS.results]: JSON.stringify(cells) } });
  assert.deepEqual(cards(page).map((lines) => lines[4]),
    ['Equipo: Sin indicar', 'Equipo: Sin indicar', 'Equipo: Sin indicar', 'Equipo: Fibra']);
  assert.equal(page.$('librarySummary').textContent, 'Registros: 4 / 4');
  page.close();
});

test('a grid-result journal holding an object hides the library while the grid panel still works', () => {
  const page = openPage({ storage: { [KEYS.experiments]: STORE[KEYS.experiments], [KEYS.results]: '{"a":1}' } });
  assert.ok(page.$('librarySummary').textContent.startsWith(READ_ERROR));
  fill(page, { expPower: '40', expSpeed: '800' });
  page.$('gridGenerate').click();
  assert.equal(page.$('gridReview').hidden, false);
  assert.equal(page.$('gridOutput').querySelectorAll('button').length, 9);
  assert.equal(page.window.localStorage.getItem(KEYS.results), '{"a":1}');
  page.close();
});
