'use strict';
// Evidence and provenance ledger: the evidence entry and the hypothesis link
// that each user path leaves behind, what drops a pending link, the trace
// list, the classification block of a prepared query, and the failures that
// must leave every store as it was.
process.env.TZ = 'UTC';

const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage, setValue, submit, chooseLanguage } = require('./harness');

const LOG_KEY = 'nemra.ezcad2.experiments.v1';
const LINKS_KEY = 'nemra.ezcad2.experiment-links.v1';
const EVIDENCE_KEY = 'nemra.ezcad2.experiment-evidence.v1';
const MACHINE_KEY = 'nemra.ezcad2.machine.v1';
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const ISO = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/;
const PARAMETERS = ['power_percent', 'speed_mm_s', 'frequency_khz', 'pulse_ns', 'hatch_mm', 'passes'];

const ES = {
  pending: 'Vínculo pendiente: se conservará solo si no cambias los parámetros y guardas la prueba.',
  unlinked: 'Vínculo cancelado. La prueba puede guardarse sin hipótesis.',
  identity: 'Material u objetivo cambiado: vínculo retirado.',
  parameters: 'Se modificaron los parámetros preparados: vínculo retirado.',
  other: 'Se inició otra preparación: vínculo anterior retirado.',
  savedUnlinked: 'Parámetros cambiados: esta prueba se guardará sin vínculo.',
  classified: 'Registro clasificado y trazabilidad actualizada.',
  failed: 'La prueba pudo guardarse, pero falló el registro auxiliar. Conserva un respaldo.',
  readError: 'Error leyendo registros; no se modificó nada.',
  noLinks: 'Todavía no hay resultados vinculados.',
  heading: 'CLASIFICACIÓN DE LA ÚLTIMA PRUEBA (simulación NO es evidencia física):'
};

const ADJUSTMENTS = [
  { parameter: 'speed_mm_s', from: 900, to: 950, unit: 'mm/s', basis: 'user_test', status: 'unverified',
    reason: 'Menos energía por milímetro', hypothesis_index: 0 },
  { parameter: 'passes', from: null, to: 2, unit: '×', basis: 'reasoned_hypothesis', status: 'unverified',
    reason: 'Dos pasadas suaves', hypothesis_index: 0 }
];

function card(id, extra) {
  return Object.assign({
    schema: 'nemra.ezcad2.candidate.v1', id, created_at: '2026-03-01T10:00:00.000Z', exchange_id: 'exchange-' + id,
    question: '¿Por qué la plata quedó clara?', hypothesis: 'Menor potencia…', reason: 'Exceso de energía',
    suggested_checks: ['Revisar foco'], experimental_adjustments: ADJUSTMENTS, status: 'ready_unverified'
  }, extra);
}

// What the proposals module puts into the form before it announces a
// preparation: the cited test plus the chosen changes.
const PREPARED_FORM = {
  expMaterial: 'Plata 925', expGoal: 'Marcar texto', expPower: '40', expSpeed: '950', expFrequency: '30',
  expPulse: '', expHatch: '0.03', expPasses: '2', expObservation: ''
};

function writeForm(page, values) {
  for (const [id, value] of Object.entries(values)) page.$(id).value = value;
}

function announce(page, detail) {
  page.document.dispatchEvent(new page.window.CustomEvent('nemra:experiment-prepared', { detail }));
}

function prepare(page, options = {}) {
  writeForm(page, Object.assign({}, PREPARED_FORM, options.form));
  announce(page, { candidate: options.card || card('card-1'), selected_adjustments: options.adjustments || ADJUSTMENTS });
}

function save(page) {
  submit(page, 'expForm');
}

function stored(page, key) {
  const value = page.window.localStorage.getItem(key);
  return value === null ? null : JSON.parse(value);
}

function status(page) {
  return page.$('nemraTraceStatus').textContent;
}

/** A mopa profile the catalog can serve: copper engraving then fits. */
const PROFILE = JSON.stringify({
  schema: 'nemra.ezcad2.machine', schema_version: 1, ezcad_version: '', saved_at: '2026-01-01T00:00:00.000Z',
  name: 'Banco', source: 'mopa', power: 20, model: '', lensX: null, lensY: null, rotary: 'unknown', notes: ''
});

function applyCatalog(page) {
  setValue(page, 'nemraReferenceMode', 'nemra');
  setValue(page, 'matSelect', 'copper');
  setValue(page, 'matTarget', 'engrave');
  assert.equal(page.$('matApply').disabled, false, 'the catalog shows a reference');
  page.$('matApply').click();
}

/** Builds a grid around the form's settings and presses a corner cell,
 *  which writes another power and speed into the form. */
function pressGridCell(page) {
  page.$('gridPowerStep').value = '5';
  page.$('gridSpeedStep').value = '50';
  page.$('gridGenerate').click();
  page.$('gridOutput').querySelector('button[data-cell="1-1"]').click();
  assert.notEqual(page.$('expPower').value, PREPARED_FORM.expPower, 'the cell changed the power');
}

/** Presses "Reuse" on the library's first card; where no library module
 *  draws cards, presses a button standing where its cards would. */
function reuseFromLibrary(page) {
  const list = page.$('libraryList');
  let button = list.querySelector('button');
  if (!button) {
    button = page.document.createElement('button');
    button.type = 'button';
    button.textContent = 'Reutilizar parámetros';
    list.appendChild(button);
  }
  button.click();
}

/** Opens the page with every write of the Record store recorded by key. */
function openRecorded(options = {}) {
  const writes = [];
  const page = openPage(Object.assign({}, options, {
    storageHook: {
      setItem(key, value, real) {
        writes.push(key);
        return real(key, value);
      }
    }
  }));
  page.writes = writes;
  return page;
}

test('each user path leaves the evidence entries and links it should, and never touches a test', () => {
  const earlier = { id: 'earlier', created_at: '2026-01-01T00:00:00.000Z', material: 'silver', power_percent: 40 };
  const paths = [
    { title: 'save without a preparation', steps: [
      (p) => setValue(p, 'nemraEvidenceType', 'physical'), save],
    evidence: ['physical'], links: [] },
    { title: 'prepare → save', steps: [prepare, [() => null, ES.pending], save],
      evidence: ['unconfirmed'], links: [['card-1', 0]] },
    { title: 'prepare → apply catalog → same values again → save', steps: [
      prepare, [applyCatalog, ES.other], (p) => writeForm(p, PREPARED_FORM), save],
    evidence: ['unconfirmed'], links: [] },
    { title: 'prepare → reuse from library → same values again → save', steps: [
      prepare, [reuseFromLibrary, ES.other], (p) => writeForm(p, PREPARED_FORM), save],
    evidence: ['unconfirmed'], links: [] },
    { title: 'two saves after one preparation', steps: [
      prepare, save, (p) => writeForm(p, PREPARED_FORM), (p) => setValue(p, 'nemraEvidenceType', 'simulated'), save],
    evidence: ['unconfirmed', 'simulated'], links: [['card-1', 0]] },
    { title: 'prepare → a grid cell with another power pressed → save', steps: [
      prepare, pressGridCell, [() => null, ES.pending], [save, ES.classified]],
    evidence: ['unconfirmed'], links: [] },
    { title: 'prepare → another module writes the goal → save', steps: [
      prepare, (p) => writeForm(p, { expGoal: 'Grabar' }), [() => null, ES.pending], [save, ES.classified]],
    evidence: ['unconfirmed'], links: [] },
    { title: 'prepare → observation and evidence type edited → save', steps: [
      prepare, (p) => setValue(p, 'expObservation', 'contraste bueno'), (p) => setValue(p, 'nemraEvidenceType', 'physical'),
      [() => null, ES.pending], save],
    evidence: ['physical'], links: [['card-1', 0]] },
    { title: 'prepare → a number retyped in another notation of the same value → save', steps: [
      prepare, (p) => setValue(p, 'expSpeed', '950.0'), (p) => setValue(p, 'expHatch', '3e-2'), [() => null, ES.pending], save],
    evidence: ['unconfirmed'], links: [['card-1', 0]] },
    { title: 'prepare → a number edited → save', steps: [
      prepare, [(p) => setValue(p, 'expPasses', '3'), ES.parameters], (p) => setValue(p, 'expPasses', '2'), save],
    evidence: ['unconfirmed'], links: [] },
    { title: 'prepare with no material → material typed → save', steps: [
      (p) => prepare(p, { form: { expMaterial: '' } }), (p) => setValue(p, 'expMaterial', 'Latón'), [() => null, ES.pending], save],
    evidence: ['unconfirmed'], links: [['card-1', 0]] },
    { title: 'prepare → material edited → save', steps: [
      prepare, [(p) => setValue(p, 'expMaterial', 'Plata 950'), ES.identity], (p) => setValue(p, 'expMaterial', 'Plata 925'), save],
    evidence: ['unconfirmed'], links: [] },
    { title: 'prepare → goal edited → save', steps: [
      prepare, [(p) => setValue(p, 'expGoal', 'Grabar'), ES.identity], save],
    evidence: ['unconfirmed'], links: [] },
    { title: 'prepare → unlink → save', steps: [
      prepare, [(p) => p.$('nemraPendingCancel').click(), ES.unlinked], save],
    evidence: ['unconfirmed'], links: [] },
    { title: 'prepare → another preparation → save', steps: [
      prepare, (p) => prepare(p, { card: card('card-2'), adjustments: [ADJUSTMENTS[1]] }), save],
    evidence: ['unconfirmed'], links: [['card-2', 0]] },
    { title: 'prepare → an announcement without adjustments → save', steps: [
      prepare, (p) => announce(p, { candidate: card('card-3'), selected_adjustments: [] }),
      (p) => announce(p, { candidate: null, selected_adjustments: ADJUSTMENTS }), save],
    evidence: ['unconfirmed'], links: [['card-1', 0]] }
  ];

  for (const path of paths) {
    const page = openRecorded({ storage: { [LOG_KEY]: JSON.stringify([earlier]), [MACHINE_KEY]: PROFILE } });
    page.writes.length = 0;
    for (const step of path.steps) {
      const [action, message] = Array.isArray(step) ? step : [step];
      action(page);
      if (message) assert.equal(status(page), message, path.title + ': message after ' + action.name);
    }
    const log = stored(page, LOG_KEY);
    const saved = log.slice(1);
    assert.deepEqual(log[0], earlier, path.title + ': the earlier test is untouched');
    assert.equal(saved.length, path.evidence.length, path.title);

    const evidence = stored(page, EVIDENCE_KEY);
    assert.deepEqual(evidence.map((entry) => [entry.experiment_id, entry.evidence_type]),
      saved.map((record, i) => [record.id, path.evidence[i]]), path.title + ': evidence');
    const links = stored(page, LINKS_KEY) || [];
    assert.deepEqual(links.map((link) => [link.candidate_id, link.experiment_id]),
      path.links.map(([candidate, index]) => [candidate, saved[index].id]), path.title + ': links');

    // The ledger writes its own two keys only, after the notebook's write.
    const expected = [];
    saved.forEach((record) => {
      expected.push(LOG_KEY, EVIDENCE_KEY);
      if (links.some((link) => link.experiment_id === record.id)) expected.push(LINKS_KEY);
    });
    assert.deepEqual(page.writes, expected, path.title + ': writes');
    assert.equal(status(page), ES.classified, path.title);
    assert.equal(page.$('nemraPendingPanel').hidden, true, path.title + ': the panel is gone after a save');
    assert.deepEqual(page.errors, [], path.title);
    page.close();
  }
});

test('showing more library cards keeps a pending link; a reuse on them drops it', () => {
  const many = Array.from({ length: 120 }, (_, i) =>
    ({ id: 't' + i, created_at: '2026-01-01T00:00:00.' + String(i).padStart(3, '0') + 'Z', material: 'm' + i }));
  const page = openPage({ storage: { [LOG_KEY]: JSON.stringify(many), [MACHINE_KEY]: PROFILE } });
  prepare(page);
  page.$('libraryList').querySelector('button.lab-more').click();
  assert.equal(status(page), ES.pending, 'still pending after "show more"');
  save(page);
  const links = stored(page, LINKS_KEY);
  assert.equal(links.length, 1);

  prepare(page, { card: card('card-2') });
  const cards = page.$('libraryList').querySelectorAll('button[data-lib-reuse]');
  cards[cards.length - 1].click();
  assert.equal(status(page), ES.other, 'a reuse on a card shown later drops it');
  assert.deepEqual(page.errors, []);
  page.close();
});

test('a link record carries the card, the chosen adjustments and the settings as saved', () => {
  const page = openPage();
  const before = new Date().toISOString();
  prepare(page, { adjustments: [Object.assign({ extra: 'dropped' }, ADJUSTMENTS[0]), ADJUSTMENTS[1]] });
  assert.equal(page.$('nemraPendingPanel').hidden, false);
  assert.equal(page.$('nemraPendingDetail').textContent,
    'Menor potencia… · Cambios seleccionados: Velocidad (speed_mm_s): 950\u00A0mm/s, Pasadas (passes): 2');
  setValue(page, 'expObservation', 'Contraste uniforme');
  save(page);

  const [saved] = stored(page, LOG_KEY);
  const text = page.window.localStorage.getItem(LINKS_KEY);
  const [link] = JSON.parse(text);
  assert.equal(text, JSON.stringify(JSON.parse(text)), 'stored compact');
  assert.deepEqual(Object.keys(link), ['schema', 'id', 'experiment_id', 'created_at', 'candidate_id', 'exchange_id',
    'question', 'hypothesis', 'selected_adjustments', 'prepared_at', 'observed_parameters']);
  assert.match(link.id, UUID);
  assert.match(link.created_at, ISO);
  assert.match(link.prepared_at, ISO);
  assert.ok(link.prepared_at >= before && link.prepared_at <= link.created_at);
  assert.deepEqual(Object.assign({}, link, { id: 'x', created_at: 'y', prepared_at: 'z' }), {
    schema: 'nemra.ezcad2.experiment-link.v1', id: 'x', experiment_id: saved.id, created_at: 'y',
    candidate_id: 'card-1', exchange_id: 'exchange-card-1', question: '¿Por qué la plata quedó clara?',
    hypothesis: 'Menor potencia…',
    selected_adjustments: [
      { parameter: 'speed_mm_s', from: 900, to: 950, unit: 'mm/s', basis: 'user_test', status: 'unverified' },
      { parameter: 'passes', from: null, to: 2, unit: '×', basis: 'reasoned_hypothesis', status: 'unverified' }
    ],
    prepared_at: 'z',
    observed_parameters: { power_percent: 40, speed_mm_s: 950, frequency_khz: 30, pulse_ns: null, hatch_mm: 0.03, passes: 2 }
  });
  assert.deepEqual(Object.keys(link.observed_parameters), PARAMETERS);

  const [entry] = stored(page, EVIDENCE_KEY);
  assert.deepEqual(Object.keys(entry), ['schema', 'experiment_id', 'evidence_type', 'created_at']);
  assert.equal(entry.schema, 'nemra.ezcad2.experiment-evidence.v1');
  assert.match(entry.created_at, ISO);
  assert.equal(page.$('nemraPendingPanel').hidden, true);
  assert.equal(page.$('nemraPendingDetail').textContent, '');
  page.close();
});

test('card members that are missing or not texts are stored as empty texts; without a UUID source the link id is the time', () => {
  const page = openPage();
  Object.defineProperty(page.window.crypto, 'randomUUID', { value: undefined, configurable: true });
  prepare(page, { card: { id: 17, question: null, hypothesis: { text: 'x' } } });
  const start = Date.now();
  save(page);
  const [link] = stored(page, LINKS_KEY);
  assert.deepEqual([link.candidate_id, link.exchange_id, link.question, link.hypothesis], ['17', '', '', '']);
  assert.match(link.id, /^\d+$/);
  assert.ok(Number(link.id) >= start && Number(link.id) <= Date.now());
  page.close();
});

test('a test already linked in restored data gets no second link', () => {
  const existing = [{ schema: 'nemra.ezcad2.experiment-link.v1', id: 'old', experiment_id: 'fixed', hypothesis: 'antes' }];
  const page = openPage({ storage: { [LINKS_KEY]: JSON.stringify(existing) } });
  Object.defineProperty(page.window.crypto, 'randomUUID', { value: () => 'fixed', configurable: true });
  prepare(page);
  save(page);
  assert.equal(stored(page, LOG_KEY)[0].id, 'fixed');
  assert.deepEqual(stored(page, LINKS_KEY), existing);
  assert.deepEqual(stored(page, EVIDENCE_KEY).map((entry) => entry.experiment_id), ['fixed']);
  assert.equal(status(page), ES.classified);
  page.close();
});

test('failures: unreadable or refusing ledger documents are reported and left as they were; the saved test stays', () => {
  const notJson = '{"schema":';
  const object = '{"records":[]}';
  const cases = [
    { title: 'evidence not JSON', storage: { [EVIDENCE_KEY]: notJson }, code: 'JSON_PARSE', key: EVIDENCE_KEY, evidence: notJson, links: null },
    { title: 'evidence an object', storage: { [EVIDENCE_KEY]: object }, code: 'NOT_A_LIST', key: EVIDENCE_KEY, evidence: object, links: null },
    { title: 'links not JSON', storage: { [LINKS_KEY]: notJson }, code: 'JSON_PARSE', key: LINKS_KEY, evidence: 'one', links: notJson },
    { title: 'evidence write refused', refuse: EVIDENCE_KEY, code: 'STORAGE_WRITE', key: EVIDENCE_KEY, evidence: null, links: null },
    { title: 'links write refused', refuse: LINKS_KEY, code: 'STORAGE_WRITE', key: LINKS_KEY, evidence: 'one', links: null,
      detail: 'QuotaExceededError' }
  ];
  for (const c of cases) {
    const page = openPage({ storage: c.storage, refuseWrites: c.refuse });
    prepare(page);
    save(page);
    const log = stored(page, LOG_KEY);
    assert.equal(log.length, 1, c.title + ': the notebook saved the test');
    assert.equal(page.$('expStatus').textContent, 'Prueba guardada. Registros antes: 0 · después: 1.', c.title);
    const evidence = page.window.localStorage.getItem(EVIDENCE_KEY);
    if (c.evidence === 'one') assert.deepEqual(JSON.parse(evidence).map((e) => e.experiment_id), [log[0].id], c.title);
    else assert.equal(evidence, c.evidence, c.title + ': evidence left as it was');
    assert.equal(page.window.localStorage.getItem(LINKS_KEY), c.links, c.title + ': links left as they were');

    const message = status(page);
    assert.ok(message.startsWith(ES.failed + ' [' + c.code + ': '), c.title + ': ' + message);
    assert.ok(message.includes(c.key), c.title + ': names the document');
    if (c.detail) assert.ok(message.includes(c.detail), c.title);
    assert.ok(page.$('nemraTraceStatus').classList.contains('error'), c.title);
    assert.equal(page.$('nemraPendingPanel').hidden, false, c.title + ': the link is still pending');
    assert.deepEqual(page.errors, [], c.title);
    page.close();
  }
});

test('an unreadable experiment log: nothing is classified, the ledger says nothing and writes nothing', () => {
  const log = '[{"id":"a"}';
  const page = openPage({ storage: { [LOG_KEY]: log } });
  assert.ok(page.$('nemraTraceList').textContent.startsWith(ES.readError + ' [JSON_PARSE: '));
  prepare(page, { form: { expSpeed: '1' } });
  save(page);
  assert.equal(page.window.localStorage.getItem(LOG_KEY), log);
  assert.equal(page.window.localStorage.getItem(EVIDENCE_KEY), null);
  assert.equal(page.window.localStorage.getItem(LINKS_KEY), null);
  assert.equal(status(page), ES.pending, 'not even the changed settings are reported');
  assert.equal(page.$('nemraPendingPanel').hidden, false);
  page.close();
});

test('the saved test is found by its new id whatever form the stored log had', () => {
  const one = { id: 'a', created_at: '2026-01-01T00:00:00.000Z' };
  const cases = [
    ['absent', undefined, 1],
    ['the empty text', '', 1],
    ['an empty list', '[]', 1],
    ['an empty list with spaces', '[ \n ]', 1],
    ['compact', JSON.stringify([one]), 1],
    ['indented, as a restore may leave it', JSON.stringify([one, { id: 7 }], null, 2), 1],
    ['numbers in another notation', '[{"id":"a","power_percent":40.0}]', 1],
    ['a closing bracket inside a text', '[{"id":"a","observation":"]"}]', 1],
    // A second test with a stored id would be deleted with the first: the
    // notebook refuses it, and nothing is classified or linked.
    ['the new id already stored', JSON.stringify([{ id: 'fixed' }]), 0]
  ];
  for (const [title, log, expected] of cases) {
    const page = openPage({ storage: log === undefined ? {} : { [LOG_KEY]: log } });
    Object.defineProperty(page.window.crypto, 'randomUUID', { value: () => 'fixed', configurable: true });
    prepare(page);
    save(page);
    const saved = stored(page, LOG_KEY);
    assert.equal(saved[saved.length - 1].id, 'fixed', title + ': the notebook saved');
    if (!expected) {
      assert.equal(page.store()[LOG_KEY], log, title + ': the log is unchanged');
      assert.equal(page.$('expStatus').textContent,
        'No se pudo guardar. Exporta una copia si tienes otros registros. [DUPLICATE_ID: fixed]', title);
    }
    const evidence = stored(page, EVIDENCE_KEY) || [];
    assert.deepEqual(evidence.map((e) => e.experiment_id), expected ? ['fixed'] : [], title);
    assert.equal((stored(page, LINKS_KEY) || []).length, expected, title);
    assert.equal(status(page), expected ? ES.classified : ES.pending, title);
    page.close();
  }
});

// The ledger hears of stored tests only: a save the notebook could not write
// leaves the link for the next save to judge.
test('a save the notebook cannot write leaves the link pending and the ledger\'s documents unwritten', () => {
  for (const power of ['41', '40']) {
    const page = openPage({ refuseWrites: LOG_KEY });
    prepare(page);
    page.$('expPower').value = power;
    save(page);
    assert.equal(page.$('expStatus').textContent.startsWith('No se pudo guardar.'), true, power);
    assert.equal(status(page), ES.pending, power);
    assert.equal(page.$('nemraPendingPanel').hidden, false, power);
    assert.deepEqual([page.store()[EVIDENCE_KEY], page.store()[LINKS_KEY]], [undefined, undefined], power);
    page.close();
  }
});

test('a save the form refuses leaves the pending link and writes nothing', () => {
  const page = openPage();
  prepare(page);
  page.$('expPower').value = '150';
  save(page);
  assert.equal(page.window.localStorage.getItem(LOG_KEY), null);
  assert.equal(page.window.localStorage.getItem(EVIDENCE_KEY), null);
  assert.equal(status(page), ES.pending);
  page.$('expPower').value = '40';
  save(page);
  assert.equal(stored(page, LINKS_KEY).length, 1, 'the corrected form saves linked');
  page.close();
});

// ---- Trace list ---------------------------------------------------------------

function traceCards(page) {
  return Array.from(page.$('nemraTraceList').querySelectorAll('.lab-entry')).map((entry) =>
    Array.from(entry.children).map((child) => child.textContent));
}

function link(experimentId, hypothesis, adjustments) {
  return { schema: 'nemra.ezcad2.experiment-link.v1', id: 'l-' + experimentId, experiment_id: experimentId,
    created_at: '2026-03-01T10:00:00.000Z', candidate_id: 'c', exchange_id: 'e', question: 'Q ' + experimentId,
    hypothesis, selected_adjustments: adjustments, prepared_at: '2026-03-01T09:00:00.000Z', observed_parameters: {} };
}

function entry(experimentId, type) {
  return { schema: 'nemra.ezcad2.experiment-evidence.v1', experiment_id: experimentId, evidence_type: type,
    created_at: '2026-03-01T10:00:00.000Z' };
}

const TRACE_STORE = {
  [LOG_KEY]: JSON.stringify([
    { id: 't1', created_at: '2026-03-01T00:00:00.000Z', power_percent: 40, speed_mm_s: 950, observation: 'Borde limpio' },
    { id: 7, created_at: '2026-03-02T00:00:00.000Z', passes: 2, observation: '' },
    { id: 't3', created_at: '2026-03-03T00:00:00.000Z' },
    { id: 't4' }
  ]),
  [EVIDENCE_KEY]: JSON.stringify([entry('t1', 'physical'), entry('t1', 'simulated'), entry('7', 'simulated'),
    entry('t3', 'guessed')]),
  [LINKS_KEY]: JSON.stringify([
    link('t1', 'H1', [ADJUSTMENTS[0], { parameter: 'passes', to: 2, unit: '×' }]),
    link('7', 'H2', [ADJUSTMENTS[1]]),
    link('t3', 'H3', [{ parameter: 'velocidad', from: '900', to: 950, unit: 'mm/min' }, 'roto']),
    link('t4', 'H4', []),
    link('gone', 'H5', [ADJUSTMENTS[0]])
  ])
};

test('the trace list shows every link, last written first, in both languages', () => {
  const page = openPage({ storage: TRACE_STORE });
  assert.deepEqual(traceCards(page), [
    ['Hipótesis: H5', 'Pregunta: Q gone', 'Tipo de evidencia: Sin clasificar (registro anterior)',
      'Cambios seleccionados: Velocidad (speed_mm_s): 900 → 950\u00A0mm/s', 'La prueba ya no existe; referencia histórica conservada.'],
    ['Hipótesis: H4', 'Pregunta: Q t4', 'Tipo de evidencia: Sin clasificar (registro anterior)', 'Cambios seleccionados: ',
      'Parámetros registrados: —', 'Observación registrada: Sin observación'],
    ['Hipótesis: H3', 'Pregunta: Q t3', 'Tipo de evidencia: Sin clasificar (registro anterior)',
      'Cambios seleccionados: velocidad: 900 → 950\u00A0mm/min · ?: ? → ?',
      'Parámetros registrados: —', 'Observación registrada: Sin observación'],
    ['Hipótesis: H2', 'Pregunta: Q 7', 'Tipo de evidencia: Simulación / demostración',
      'Cambios seleccionados: Pasadas (passes): ? → 2', 'Parámetros registrados: Pasadas: 2', 'Observación registrada: Sin observación'],
    ['Hipótesis: H1', 'Pregunta: Q t1', 'Tipo de evidencia: Prueba física declarada',
      'Cambios seleccionados: Velocidad (speed_mm_s): 900 → 950\u00A0mm/s · Pasadas (passes): ? → 2',
      'Parámetros registrados: Potencia: 40\u00A0% · Velocidad: 950\u00A0mm/s', 'Observación registrada: Borde limpio']
  ]);
  assert.ok(page.$('nemraTraceList').querySelector('.lab-entry p strong'), 'the hypothesis line is bold');

  chooseLanguage(page, 'en');
  assert.equal(page.$('nemraTraceTitle').textContent, 'Results linked to hypotheses');
  assert.equal(page.$('nemraTraceIntro').textContent,
    'Physical tests, simulations, and unconfirmed entries are distinguished. Older records remain unclassified.');
  assert.deepEqual(traceCards(page)[0], ['Hypothesis: H5', 'Question: Q gone', 'Evidence type: Unclassified (legacy record)',
    'Selected adjustments: Speed (speed_mm_s): 900 → 950\u00A0mm/s', 'Test deleted; historical link preserved.']);
  assert.deepEqual(traceCards(page)[4].slice(2), ['Evidence type: Declared physical test',
    'Selected adjustments: Speed (speed_mm_s): 900 → 950\u00A0mm/s · Passes (passes): ? → 2',
    'Recorded settings: Power: 40\u00A0% · Speed: 950\u00A0mm/s', 'Recorded observation: Borde limpio']);
  for (const key of Object.keys(TRACE_STORE)) {
    assert.equal(page.window.localStorage.getItem(key), TRACE_STORE[key], 'drawing never writes');
  }
  page.close();
});

test('the trace list reports any unreadable document in either language and writes nothing; an empty ledger says so', () => {
  for (const key of [LINKS_KEY, LOG_KEY, EVIDENCE_KEY]) {
    for (const bad of ['{"a":1}', 'nope']) {
      const storage = Object.assign({}, TRACE_STORE, { [key]: bad });
      const page = openPage({ storage });
      const shown = page.$('nemraTraceList');
      assert.equal(shown.children.length, 1, key);
      assert.ok(shown.textContent.startsWith(ES.readError + ' ['), key + ': ' + shown.textContent);
      assert.ok(shown.textContent.includes(key), 'names the document');
      assert.ok(shown.firstElementChild.classList.contains('error'));
      chooseLanguage(page, 'en');
      assert.ok(shown.textContent.startsWith('Error reading records; nothing changed. ['), key);
      for (const [stored, text] of Object.entries(storage)) {
        assert.equal(page.window.localStorage.getItem(stored), text, key + ': drawing leaves ' + stored + ' as it was');
      }
      page.close();
    }
  }
  const page = openPage();
  assert.deepEqual(Array.from(page.$('nemraTraceList').children).map((p) => [p.textContent, p.className]),
    [[ES.noLinks, 'lab-muted']]);
  page.close();
});

test('a deleted linked test keeps its trace card, shown as deleted once the list is redrawn', () => {
  const page = openPage();
  prepare(page);
  save(page);
  assert.equal(traceCards(page).length, 1);
  page.$('expList').querySelector('button').click();
  assert.equal(stored(page, LOG_KEY).length, 0);
  assert.equal(stored(page, LINKS_KEY).length, 1, 'the link stays');
  chooseLanguage(page, 'en');
  assert.deepEqual(traceCards(page)[0].slice(2), ['Evidence type: Unconfirmed',
    'Selected adjustments: Speed (speed_mm_s): 900 → 950\u00A0mm/s · Passes (passes): ? → 2', 'Test deleted; historical link preserved.']);
  page.close();
});

test('a language change re-labels the choice, the panel and the status stays; stored entries are unchanged', () => {
  const page = openPage();
  prepare(page);
  const labels = () => [page.$('nemraEvidenceLabel').textContent,
    Array.from(page.$('nemraEvidenceType').options).map((o) => o.value + '=' + o.textContent),
    page.$('nemraEvidenceHelp').textContent, page.$('nemraPendingTitle').textContent,
    page.$('nemraPendingCancel').textContent, page.$('nemraPendingDetail').textContent];
  assert.deepEqual(labels(), ['Naturaleza de esta prueba',
    ['unconfirmed=Sin confirmar / solo registro', 'simulated=Simulación o demostración (sin disparar el láser)',
      'physical=Prueba física realizada'],
    'Declara prueba física solo cuando realmente la hayas realizado. Las pruebas antiguas quedan sin clasificar.',
    'Hipótesis preparada (aún no guardada)', 'Desvincular hipótesis de esta prueba',
    'Menor potencia… · Cambios seleccionados: Velocidad (speed_mm_s): 950\u00A0mm/s, Pasadas (passes): 2']);
  setValue(page, 'nemraEvidenceType', 'simulated');
  chooseLanguage(page, 'en');
  assert.deepEqual(labels(), ['Nature of this test',
    ['unconfirmed=Unconfirmed / record only', 'simulated=Simulation / demonstration (no laser firing)',
      'physical=Physical test performed'],
    'Declare a physical test only after performing it. Older tests remain unclassified.',
    'Prepared hypothesis (not saved yet)', 'Unlink hypothesis from this test',
    'Menor potencia… · Selected changes: Speed (speed_mm_s): 950\u00A0mm/s, Passes (passes): 2']);
  assert.equal(page.$('nemraEvidenceType').value, 'simulated', 'the choice survives re-labelling');
  assert.equal(status(page), ES.pending, 'the status line keeps its text');
  save(page);
  assert.equal(status(page), 'Entry classified and provenance updated.');
  assert.equal(stored(page, EVIDENCE_KEY)[0].evidence_type, 'simulated');
  assert.equal(page.$('nemraEvidenceType').value, 'unconfirmed', 'reset with the form');
  page.close();
});

test('texts from cards and tests are shown only as text', () => {
  const attack = '<img src=x onerror="window.hacked=1">';
  const page = openPage({ storage: { [LOG_KEY]: JSON.stringify([{ id: 'x', observation: attack }]),
    [LINKS_KEY]: JSON.stringify([link('x', attack, [{ parameter: attack, from: attack, to: attack, unit: attack }])]) } });
  prepare(page, { card: card('c', { question: attack, hypothesis: attack }),
    adjustments: [{ parameter: attack, from: null, to: attack, unit: attack, basis: attack, status: attack }] });
  assert.ok(page.$('nemraPendingDetail').textContent.startsWith(attack));
  assert.ok(page.$('nemraTraceList').textContent.includes('Observación registrada: ' + attack));
  save(page);
  assert.equal(traceCards(page)[0][0], 'Hipótesis: ' + attack);
  assert.equal(page.document.querySelectorAll('img').length, 0);
  assert.equal(page.window.hacked, undefined);
  page.close();
});

// ---- Classification block ---------------------------------------------------

/** Stands in for the bridge's prepare: gives back `query` with what the
 *  ledger adds to it, as the bridge asks. */
function prepareQuery(page, query) {
  return query + page.window.NemraLedger.classificationText(page.$('bridgeContext').value === 'last');
}

function block(heading, payload) {
  return '\n\n' + heading + '\n' + JSON.stringify(payload, null, 2);
}

test('a prepared query gets the latest test classification appended', () => {
  const log = [
    { id: 'old', created_at: '2026-03-05T00:00:00.000Z', observation: 'older by time' },
    { id: 'new', created_at: '2026-03-09T00:00:00.000Z', observation: 'Contraste\n"bueno"' },
    { id: 'tie', created_at: '2026-03-09T00:00:00.000Z', observation: 'stored later' },
    { id: 'none', observation: 'no time' }
  ];
  const links = [link('other', 'X', []), link('new', 'H1', [ADJUSTMENTS[0]]), link('new', 'H2', [])];
  const cases = [
    { title: 'physical and linked', evidence: [entry('new', 'physical'), entry('new', 'simulated')], payload: {
      evidence_type: 'physical', physical_evidence: true, observation: 'Contraste\n"bueno"',
      originating_question: 'Q new', hypothesis: 'H1', selected_adjustments: [ADJUSTMENTS[0]] } },
    { title: 'no evidence entry', evidence: [entry('old', 'physical')], payload: {
      evidence_type: 'unclassified_legacy', physical_evidence: false, observation: 'Contraste\n"bueno"',
      originating_question: 'Q new', hypothesis: 'H1', selected_adjustments: [ADJUSTMENTS[0]] } },
    { title: 'an unknown evidence value', evidence: [entry('new', 'Physical')], payload: {
      evidence_type: 'unclassified_legacy', physical_evidence: false, observation: 'Contraste\n"bueno"',
      originating_question: 'Q new', hypothesis: 'H1', selected_adjustments: [ADJUSTMENTS[0]] } },
    { title: 'not linked', evidence: [entry('new', 'simulated')], links: [link('other', 'X', [])], payload: {
      evidence_type: 'simulated', physical_evidence: false, observation: 'Contraste\n"bueno"' } }
  ];
  for (const c of cases) {
    const page = openPage({ storage: { [LOG_KEY]: JSON.stringify(log), [EVIDENCE_KEY]: JSON.stringify(c.evidence),
      [LINKS_KEY]: JSON.stringify(c.links || links) } });
    assert.equal(prepareQuery(page, 'CONSULTA'), 'CONSULTA' + block(ES.heading, c.payload), c.title);
    page.close();
  }
});

test('the block follows the language and is left out when it does not apply', () => {
  const storage = { [LOG_KEY]: JSON.stringify([{ id: 'a', created_at: '2026-03-09T00:00:00.000Z' }]),
    [EVIDENCE_KEY]: JSON.stringify([entry('a', 'unconfirmed')]) };
  const payload = { evidence_type: 'unconfirmed', physical_evidence: false, observation: '' };
  const english = block('LATEST TEST CLASSIFICATION (simulation is NOT physical evidence):', payload);

  let page = openPage({ storage, languages: ['en-US'] });
  assert.equal(prepareQuery(page, 'Q'), 'Q' + english);
  page.$('bridgeContext').value = 'none';
  assert.equal(prepareQuery(page, 'Q'), 'Q', 'only with the latest test as context');
  page.close();

  const quiet = [
    ['no test', {}],
    ['unreadable links', Object.assign({}, storage, { [LINKS_KEY]: '[' })],
    ['unreadable evidence', Object.assign({}, storage, { [EVIDENCE_KEY]: '{}' })],
    ['unreadable log', Object.assign({}, storage, { [LOG_KEY]: 'x' })]
  ];
  for (const [title, seeded] of quiet) {
    page = openPage({ storage: seeded });
    assert.equal(prepareQuery(page, 'Q'), 'Q', title);
    assert.equal(status(page), '', title + ': no message');
    for (const key of [LOG_KEY, LINKS_KEY, EVIDENCE_KEY]) {
      assert.equal(page.window.localStorage.getItem(key), seeded[key] === undefined ? null : seeded[key], title + ': ' + key);
    }
    page.close();
  }
});

test('a classified save is what the next prepared query reports', () => {
  const page = openPage();
  prepare(page);
  setValue(page, 'nemraEvidenceType', 'physical');
  setValue(page, 'expObservation', 'Marca nítida');
  save(page);
  const query = prepareQuery(page, 'Q');
  assert.deepEqual(JSON.parse(query.slice(query.indexOf('{'))), {
    evidence_type: 'physical', physical_evidence: true, observation: 'Marca nítida',
    originating_question: '¿Por qué la plata quedó clara?', hypothesis: 'Menor potencia…',
    selected_adjustments: [
      { parameter: 'speed_mm_s', from: 900, to: 950, unit: 'mm/s', basis: 'user_test', status: 'unverified' },
      { parameter: 'passes', from: null, to: 2, unit: '×', basis: 'reasoned_hypothesis', status: 'unverified' }
    ]
  });
  page.close();
});

// ---- With the proposals and the bridge on the page -----------------------------

const fs = require('node:fs');
const path = require('node:path');
const { PAGES } = require('./harness');

const PAGE_TEXT = fs.readFileSync(path.join(PAGES, 'index.html'), 'utf8');
const WITH_MODULES = PAGE_TEXT.includes('nemra.ezcad2.candidate.v1') && PAGE_TEXT.includes('nemra.bridge.exchange.v1');

test('the whole road: a card prepared into the form, saved, then quoted by the next query', { skip: !WITH_MODULES }, () => {
  const source = { id: 't1', created_at: '2026-03-01T10:00:00.000Z', machine_profile: null, origin: 'user_observation',
    validation: 'unverified', material: 'Plata 925', goal: 'Marcar texto', power_percent: 40, speed_mm_s: 900,
    frequency_khz: 30, pulse_ns: null, hatch_mm: 0.03, passes: 1, observation: 'Demasiado clara' };
  const lastTest = {};
  for (const name of ['created_at', 'material', 'goal', 'power_percent', 'speed_mm_s', 'frequency_khz', 'pulse_ns',
    'hatch_mm', 'passes', 'observation']) lastTest[name] = source[name];
  const speed = { hypothesis_index: 0, parameter: 'speed_mm_s', from: 900, to: 700, unit: 'mm/s',
    reason: 'Más energía por milímetro', basis: 'user_test', status: 'unverified' };
  const exchange = { schema: 'nemra.bridge.exchange.v1', id: 'e1', created_at: '2026-03-02T09:00:00.000Z',
    question: '¿Por qué quedó clara?', prompt: 'Consulta\n' + JSON.stringify({ machine: null, last_test: lastTest }, null, 2),
    response_raw: 'respuesta', origin: 'external_ai_unverified', parsed_response: {
      schema: 'nemra.bridge.response.v2', answer: 'Falta energía', hypotheses: ['Velocidad alta'], missing_information: [],
      suggested_checks: [], experimental_adjustments: [speed], conclusion: '' } };
  const page = openPage({ storage: { [LOG_KEY]: JSON.stringify([source]), 'nemra.ezcad2.bridge.v1': JSON.stringify([exchange]) } });

  page.$('candidateRefresh').click();
  page.$('candidateList').querySelector('.candidate-choose').click();
  page.$('candidateSaved').querySelector('.candidate-open').click();
  page.$('candidateSaved').querySelector('.candidate-confirm').click();
  assert.equal(page.$('expSpeed').value, '700', 'the proposals filled the form');
  assert.equal(status(page), ES.pending);
  assert.equal(page.$('nemraPendingDetail').textContent, 'Velocidad alta · Cambios seleccionados: Velocidad (speed_mm_s): 700\u00A0mm/s');

  setValue(page, 'nemraEvidenceType', 'physical');
  setValue(page, 'expObservation', 'Contraste correcto');
  save(page);
  const [card] = stored(page, 'nemra.ezcad2.candidates.v1');
  const saved = stored(page, LOG_KEY)[1];
  const [linked] = stored(page, LINKS_KEY);
  assert.deepEqual([linked.experiment_id, linked.candidate_id, linked.exchange_id, linked.question, linked.hypothesis],
    [saved.id, card.id, 'e1', '¿Por qué quedó clara?', 'Velocidad alta']);
  assert.deepEqual(linked.selected_adjustments, [{ parameter: 'speed_mm_s', from: 900, to: 700, unit: 'mm/s',
    basis: 'user_test', status: 'unverified' }]);
  assert.equal(linked.observed_parameters.speed_mm_s, 700);
  const cardState = Array.from(page.$('candidateSaved').querySelectorAll('article p'), (line) => line.textContent)
    .filter((line) => line.startsWith('Estado: '));
  assert.deepEqual(cardState, ['Estado: Prueba guardada el ' + page.window.NemraLab.formatDate(saved.created_at, 'es')],
    'the card knows its test as soon as the test is saved');

  page.$('bridgeQuestion').value = '¿Mejoró?';
  page.$('bridgeMake').click();
  const query = page.$('bridgePrompt').value;
  const tail = query.slice(query.lastIndexOf('\n\n' + ES.heading));
  assert.ok(query.indexOf('"conclusion": ""') < query.indexOf(ES.heading), 'the block stands behind the answer layout');
  assert.deepEqual(JSON.parse(tail.slice(tail.indexOf('{'))), {
    evidence_type: 'physical', physical_evidence: true, observation: 'Contraste correcto',
    originating_question: '¿Por qué quedó clara?', hypothesis: 'Velocidad alta', selected_adjustments: linked.selected_adjustments
  });

  page.$('bridgeQuestion').value = '';
  page.$('bridgeMake').click();
  assert.equal(page.$('bridgePrompt').value, query, 'a declined preparation gets no second block');
  assert.deepEqual(page.errors, []);
  page.close();
});
