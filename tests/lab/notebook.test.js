'use strict';
// Experiment notebook: the saved record, the journal list, delete, export,
// an unreadable or refusing log that is never overwritten, and the save
// bracket that the evidence ledger relies on.
process.env.TZ = 'UTC';

const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage, setValue, submit, chooseLanguage, downloadText } = require('./harness');

const KEY = 'nemra.ezcad2.experiments.v1';
const MACHINE_KEY = 'nemra.ezcad2.machine.v1';
const EVIDENCE_KEY = 'nemra.ezcad2.experiment-evidence.v1';
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const ISO = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/;
const MEMBERS = ['id', 'created_at', 'machine_profile', 'origin', 'validation', 'material', 'goal',
  'power_percent', 'speed_mm_s', 'frequency_khz', 'pulse_ns', 'hatch_mm', 'passes', 'observation'];
const FIELDS = ['expMaterial', 'expGoal', 'expPower', 'expSpeed', 'expFrequency', 'expPulse', 'expHatch', 'expPasses', 'expObservation'];
const READ_ERROR = 'No se pudo leer la bitácora guardada.';
const STORE_ERROR = 'No se pudo guardar. Exporta una copia si tienes otros registros.';

function record(id, createdAt, extra) {
  return Object.assign({
    id, created_at: createdAt, machine_profile: null, origin: 'user_observation', validation: 'unverified',
    material: '', goal: '', power_percent: null, speed_mm_s: null, frequency_khz: null, pulse_ns: null,
    hatch_mm: null, passes: null, observation: ''
  }, extra);
}

function fill(page, values) {
  for (const [id, value] of Object.entries(values)) setValue(page, id, value);
}

function formValues(page) {
  return FIELDS.map((id) => page.$(id).value);
}

function storedLog(page) {
  return JSON.parse(page.window.localStorage.getItem(KEY));
}

/** Each journal card as the lines a user reads, with spaces normalised. */
function cards(page) {
  return Array.from(page.$('expList').querySelectorAll('.lab-entry')).map((card) =>
    // Line breaks read as spaces; a no-break space stays, to be seen.
    Array.from(card.children).map((child) => child.textContent.replace(/[^\S\u00A0]/g, ' ')));
}


test('save appends a complete record, resets the form and reports the counts', () => {
  const earlier = [record('a', '2024-01-01T00:00:00.000Z'), record('b', '2024-01-02T00:00:00.000Z'), record('c', '2024-01-03T00:00:00.000Z')];
  const machine = '{"schema":"nemra.ezcad2.machine","schema_version":1,"power":60,"version":"2.7","extra":{"x":[1,2]}}';
  const page = openPage({ storage: { [KEY]: JSON.stringify(earlier), [MACHINE_KEY]: machine } });
  fill(page, {
    expMaterial: '  Acero  inoxidable\t', expGoal: '\nmarcar ', expPower: '40', expSpeed: '0.025', expFrequency: '30',
    expPulse: '', expHatch: '1e-2', expPasses: '2', expObservation: '  borde limpio\nrelleno irregular  \n',
    nemraEvidenceType: 'physical'
  });
  submit(page, 'expForm');

  const text = page.window.localStorage.getItem(KEY);
  const log = JSON.parse(text);
  assert.equal(text, JSON.stringify(log), 'stored compact');
  assert.deepEqual(log.slice(0, 3), earlier, 'earlier records untouched, order kept');
  const saved = log[3];
  assert.deepEqual(Object.keys(saved), MEMBERS);
  assert.match(saved.id, UUID);
  assert.match(saved.created_at, ISO);
  assert.deepEqual(saved.machine_profile, JSON.parse(machine), 'the stored profile is copied whole');
  assert.deepEqual(Object.assign({}, saved, { id: 'x', created_at: 'y', machine_profile: null }), record('x', 'y', {
    material: 'Acero  inoxidable', goal: 'marcar', power_percent: 40, speed_mm_s: 0.025, frequency_khz: 30,
    pulse_ns: null, hatch_mm: 0.01, passes: 2, observation: 'borde limpio\nrelleno irregular'
  }));

  assert.equal(page.$('expStatus').textContent, 'Prueba guardada. Registros antes: 3 · después: 4.');
  assert.ok(page.$('expStatus').classList.contains('ok'));
  assert.deepEqual(formValues(page), FIELDS.map(() => ''));
  assert.equal(page.$('nemraEvidenceType').value, 'unconfirmed');
  assert.equal(cards(page).length, 4);
  assert.deepEqual(page.errors, []);
  page.close();
});

test('an empty form saves a record of empty texts and null numbers', () => {
  const page = openPage();
  submit(page, 'expForm');
  const [saved] = storedLog(page);
  assert.deepEqual(Object.assign({}, saved, { id: 'x', created_at: 'y' }), record('x', 'y'));
  assert.equal(page.$('expStatus').textContent, 'Prueba guardada. Registros antes: 0 · después: 1.');
  page.close();
});

test('machine_profile is null unless the store holds a profile object of the right schema', () => {
  const cases = [
    ['no profile', undefined],
    ['unparseable text', '{"schema":"nemra.ezcad2.machine"'],
    ['another schema', '{"schema":"nemra.ezcad2.other","power":60}'],
    ['an array', '[{"schema":"nemra.ezcad2.machine"}]'],
    ['a JSON text', '"nemra.ezcad2.machine"']
  ];
  for (const [title, stored] of cases) {
    const page = openPage({ storage: stored === undefined ? {} : { [MACHINE_KEY]: stored } });
    submit(page, 'expForm');
    assert.equal(storedLog(page)[0].machine_profile, null, title);
    if (stored !== undefined) assert.equal(page.window.localStorage.getItem(MACHINE_KEY), stored, title);
    page.close();
  }
});

test('the saved copy of the profile does not follow later edits of the profile', () => {
  const page = openPage();
  fill(page, { name: 'Primera', power: '30' });
  submit(page, 'machineForm');
  submit(page, 'expForm');
  fill(page, { name: 'Segunda', power: '50' });
  submit(page, 'machineForm');
  const [saved] = storedLog(page);
  assert.equal(saved.machine_profile.name, 'Primera');
  assert.equal(saved.machine_profile.power, 30);
  page.close();
});

test('without a UUID source the id is the time in milliseconds, a hyphen and base-36 digits', () => {
  const page = openPage();
  Object.defineProperty(page.window.crypto, 'randomUUID', { value: undefined, configurable: true });
  const before = Date.now();
  submit(page, 'expForm');
  const match = /^(\d+)-([0-9a-z]+)$/.exec(storedLog(page)[0].id);
  assert.ok(match, storedLog(page)[0].id);
  assert.ok(Number(match[1]) >= before && Number(match[1]) <= Date.now());
  page.close();
});

test('the journal lists the last saved first, with dates, display texts and parameters in both languages', () => {
  const log = [
    record('1', '2024-03-05T17:04:09.000Z', { material: 'stainless_steel', goal: 'mark text', power_percent: 80, speed_mm_s: 900, passes: 1, observation: 'línea 1\nlínea 2' }),
    record('2', '2023-01-01T00:00:00.000Z', { material: '  Plata 925 ', goal: '' }),
    { id: '3', material: 'madera', power_percent: 0 }
  ];
  const evidence = [{ experiment_id: '1', evidence_type: 'physical' }, { experiment_id: 3, evidence_type: 'simulated' }];
  const page = openPage({ storage: { [KEY]: JSON.stringify(log), [EVIDENCE_KEY]: JSON.stringify(evidence) } });
  assert.deepEqual(cards(page), [
    ['—', 'Material: madera · Objetivo: Sin indicar', 'Potencia: 0\u00A0%', 'Tipo de evidencia: Simulación / demostración',
      'Eliminar'],
    ['1/1/2023, 12:00:00 a.m.', 'Material: Plata 925 · Objetivo: Sin indicar', '—',
      'Tipo de evidencia: Sin clasificar (registro anterior)', 'Eliminar'],
    ['5/3/2024, 5:04:09 p.m.', 'Material: Acero inoxidable · Objetivo: Marcar texto',
      'Potencia: 80\u00A0% · Velocidad: 900\u00A0mm/s · Pasadas: 1', 'Tipo de evidencia: Prueba física declarada',
      'Observación: línea 1 línea 2', 'Eliminar']
  ]);
  assert.equal(page.$('expList').querySelector('.lab-entry p.lab-count').textContent, 'Potencia: 0\u00A0%');

  page.$('expExport').click();
  assert.notEqual(page.$('expStatus').textContent, '');
  chooseLanguage(page, 'en');
  assert.equal(page.$('expStatus').textContent, '', 'a language change clears the status line');
  assert.deepEqual(cards(page)[2], ['3/5/2024, 5:04:09 PM', 'Material: Stainless steel · Goal: Mark text',
    'Power: 80\u00A0% · Speed: 900\u00A0mm/s · Passes: 1', 'Evidence type: Declared physical test', 'Observation: línea 1 línea 2',
    'Delete']);
  assert.equal(page.$('expList').querySelector('button').className, 'secondary');
  assert.equal(page.window.localStorage.getItem(KEY), JSON.stringify(log), 'rendering never writes');
  assert.deepEqual(page.errors, []);
  page.close();
});

test('a saved test\'s card shows the evidence type declared with it at once; an unreadable evidence list shows none', () => {
  for (const [title, stored, type, expected] of [
    ['a physical test', null, 'physical', 'Tipo de evidencia: Prueba física declarada'],
    ['a simulation beside older entries', '[{"experiment_id":"x","evidence_type":"physical"}]', 'simulated',
      'Tipo de evidencia: Simulación / demostración'],
    ['an evidence list that cannot be read', '{broken', 'physical', null]
  ]) {
    const page = openPage({ storage: stored === null ? {} : { [EVIDENCE_KEY]: stored } });
    setValue(page, 'expMaterial', 'Acero');
    setValue(page, 'nemraEvidenceType', type);
    submit(page, 'expForm');
    const lines = cards(page)[0];
    assert.equal(lines.find((line) => line.startsWith('Tipo de evidencia')) || null, expected, title);
    page.close();
  }
});

test('a language change re-labels the panel; an empty journal says so', () => {
  const page = openPage();
  const labels = () => [
    page.document.querySelector('[data-text="notebook.heading"]').textContent,
    page.document.querySelector('label[for="expPower"]').textContent,
    page.$('expMaterial').placeholder,
    page.document.querySelector('#expForm button[type="submit"]').textContent,
    page.$('expExport').textContent,
    page.$('historyLab').textContent,
    page.$('expList').textContent
  ];
  assert.deepEqual(labels(), ['Mis pruebas', 'Potencia (%)', 'Ej. Acero inoxidable 304', 'Guardar prueba',
    'Exportar bitácora JSON', 'Bitácora de pruebas', 'Todavía no hay pruebas registradas.']);
  assert.ok(page.$('expList').firstElementChild.classList.contains('lab-muted'));
  chooseLanguage(page, 'en');
  assert.deepEqual(labels(), ['My tests', 'Power (%)', 'E.g. 304 stainless steel', 'Save test',
    'Export journal JSON', 'Test journal', 'No tests recorded yet.']);
  page.close();
});

test('delete asks first: Cancel keeps the record, OK removes every record with that id', () => {
  const log = [record('dup', '2024-01-01T00:00:00.000Z', { material: 'uno' }), record('keep', '2024-01-02T00:00:00.000Z'),
    record('dup', '2024-01-03T00:00:00.000Z', { material: 'tres' }), record(7, '2024-01-04T00:00:00.000Z')];
  let answer = false;
  const page = openPage({ storage: { [KEY]: JSON.stringify(log) }, confirm: () => answer });
  const buttonOf = (material) => Array.from(page.$('expList').querySelectorAll('.lab-entry'))
    .find((card) => card.textContent.includes('Material: ' + material)).querySelector('button');

  buttonOf('tres').click();
  assert.deepEqual(page.confirms, ['¿Eliminar esta prueba definitivamente?']);
  assert.equal(page.window.localStorage.getItem(KEY), JSON.stringify(log));
  assert.equal(cards(page).length, 4);

  answer = true;
  buttonOf('tres').click();
  assert.deepEqual(storedLog(page), [log[1], log[3]], 'both records with id "dup" are gone; the number id 7 is not "dup"');
  assert.equal(page.$('expStatus').textContent, 'Prueba eliminada.');
  assert.ok(page.$('expStatus').classList.contains('ok'));
  assert.equal(cards(page).length, 2);

  chooseLanguage(page, 'en');
  page.$('expList').querySelector('button').click();
  assert.equal(page.confirms[2], 'Delete this test permanently?');
  assert.deepEqual(storedLog(page), [log[1]]);
  assert.equal(page.$('expStatus').textContent, 'Test deleted.');
  page.close();
});

test('deleting a restored record without an id removes that record only', () => {
  const log = [{ material: 'sin id 1' }, { material: 'sin id 2' }, record('x', '2024-01-01T00:00:00.000Z')];
  const page = openPage({ storage: { [KEY]: JSON.stringify(log) } });
  const target = Array.from(page.$('expList').querySelectorAll('.lab-entry'))
    .find((card) => card.textContent.includes('sin id 1'));
  target.querySelector('button').click();
  assert.deepEqual(storedLog(page), [log[1], log[2]]);
  page.close();
});

test('export offers the journal document, named by the language at the moment of export', async () => {
  const log = [record('a', '2024-01-01T00:00:00.000Z', { material: 'latón', extra_member: [1, { b: null }] }), { id: 'restored' }];
  const page = openPage({ storage: { [KEY]: JSON.stringify(log) } });
  page.$('expExport').click();
  assert.equal(page.$('expStatus').textContent, 'Bitácora preparada para descargar.');
  chooseLanguage(page, 'en');
  page.$('expExport').click();
  assert.equal(page.$('expStatus').textContent, 'Journal ready to download.');

  assert.deepEqual(page.downloads.map((d) => [d.name, d.type]), [
    ['nemra-bitacora-ezcad2.json', 'application/json'], ['nemra-ezcad2-journal.json', 'application/json']]);
  const text = await downloadText(page.downloads[0]);
  const doc = JSON.parse(text);
  assert.equal(text, JSON.stringify(doc, null, 2), 'two-space indentation, no trailing line break');
  assert.deepEqual(Object.keys(doc), ['schema', 'version', 'exported_at', 'records']);
  assert.equal(doc.schema, 'nemra.ezcad2.journal');
  assert.equal(doc.version, 1);
  assert.match(doc.exported_at, ISO);
  assert.deepEqual(doc.records, log);
  assert.equal(page.window.localStorage.getItem(KEY), JSON.stringify(log));
  page.close();
});

// A failure carries its technical detail after the message: "message [CODE: detail]".
function assertCoded(actual, message, title) {
  assert.ok(actual.startsWith(message + ' [') && actual.endsWith(']'), (title || '') + ': ' + actual);
}

test('an unreadable log is reported, refused for save and export, and left byte-identical', () => {
  const cases = [
    ['a JSON object', '{"records":[]}'],
    ['invalid JSON', '[{"id":"a",'],
    ['JSON null', 'null'],
    ['a JSON text', '"[]"']
  ];
  for (const [title, stored] of cases) {
    const page = openPage({ storage: { [KEY]: stored } });
    assertCoded(page.$('expStatus').textContent, READ_ERROR, title + ': at load');
    assert.ok(page.$('expStatus').classList.contains('error'), title);
    assert.equal(page.$('expList').children.length, 0, title + ': no list');

    fill(page, { expMaterial: 'acero', expPower: '40' });
    submit(page, 'expForm');
    assertCoded(page.$('expStatus').textContent, STORE_ERROR, title + ': save refused');
    assert.deepEqual([page.$('expMaterial').value, page.$('expPower').value], ['acero', '40'], title + ': form kept');

    page.$('expExport').click();
    assertCoded(page.$('expStatus').textContent, READ_ERROR, title + ': export refused');
    assert.equal(page.downloads.length, 0, title);

    chooseLanguage(page, 'en');
    assertCoded(page.$('expStatus').textContent, 'Could not read saved journal.', title + ': after a language change');
    assert.equal(page.window.localStorage.getItem(KEY), stored, title + ': stored text');
    assert.deepEqual(page.errors, [], title);
    page.close();
  }
});

test('a refused write loses nothing: the log stays, the form keeps its contents', () => {
  const log = [record('a', '2024-01-01T00:00:00.000Z', { material: 'uno' })];
  const page = openPage({ storage: { [KEY]: JSON.stringify(log) }, refuseWrites: KEY });
  fill(page, { expMaterial: 'nuevo', expSpeed: '800', expObservation: 'nota', nemraEvidenceType: 'simulated' });
  submit(page, 'expForm');
  assertCoded(page.$('expStatus').textContent, STORE_ERROR);
  assert.ok(page.$('expStatus').classList.contains('error'));
  assert.deepEqual(formValues(page), ['nuevo', '', '', '800', '', '', '', '', 'nota']);
  assert.equal(page.$('nemraEvidenceType').value, 'simulated');

  page.$('expList').querySelector('button').click();
  assertCoded(page.$('expStatus').textContent, STORE_ERROR, 'delete refused too');
  assert.equal(page.window.localStorage.getItem(KEY), JSON.stringify(log));
  assert.equal(cards(page).length, 1);
  assert.deepEqual(page.errors, []);
  page.close();
});

test('listeners on document see a save before it starts and after it has finished, in one action', () => {
  const page = openPage({ storage: { [KEY]: JSON.stringify([record('old', '2024-01-01T00:00:00.000Z')]) } });
  const seen = [];
  const snapshot = (phase, event) => seen.push({
    phase, event, valid: page.$('expForm').checkValidity(),
    material: page.$('expMaterial').value, count: storedLog(page).length, status: page.$('expStatus').textContent
  });
  page.document.addEventListener('submit', (event) => { if (event.target.id === 'expForm') snapshot('before', event); }, true);
  page.document.addEventListener('submit', (event) => { if (event.target.id === 'expForm') snapshot('after', event); });

  fill(page, { expMaterial: 'cobre' });
  submit(page, 'expForm');
  assert.deepEqual(seen.map(({ event, ...rest }) => rest), [
    { phase: 'before', valid: true, material: 'cobre', count: 1, status: '' },
    { phase: 'after', valid: true, material: '', count: 2, status: 'Prueba guardada. Registros antes: 1 · después: 2.' }
  ]);
  assert.equal(seen[0].event, seen[1].event, 'the same submission');
  assert.equal(seen[1].event.defaultPrevented, true, 'nothing leaves the page');

  // A form that breaks a constraint is refused before the submission is
  // dispatched; the silent check tells a listener so without showing anything.
  seen.length = 0;
  fill(page, { expPower: '100.1' });
  assert.equal(page.$('expForm').checkValidity(), false);
  submit(page, 'expForm');
  assert.deepEqual(seen, []);
  assert.equal(storedLog(page).length, 2);
  page.close();
});

test('a record that cannot be shown is drawn as such and the rest of the journal still is', () => {
  // Nested far deeper than JSON.stringify can write out.
  const deep = '{"a":'.repeat(50000) + '1' + '}'.repeat(50000);
  const text = '[' + JSON.stringify(record('a', '2024-01-01T00:00:00.000Z', { material: 'uno' })) + ',' +
    JSON.stringify(record('b', '2024-01-02T00:00:00.000Z')).replace('"observation":""', '"observation":' + deep) + ',' +
    JSON.stringify(record('c', '2024-01-03T00:00:00.000Z', { material: 'tres' })) + ']';
  const page = openPage({ storage: { [KEY]: text } });
  const drawn = cards(page);
  assert.equal(drawn.length, 3);
  assert.match(drawn[0][1], /tres/);
  assert.match(drawn[1][0], /^Este registro no se puede mostrar\. \[RECORD: RangeError/);
  assert.match(drawn[2][1], /uno/);
  assert.equal(page.$('expStatus').textContent, '', 'no failed save is reported at start');
  assert.deepEqual(page.errors, []);
  page.close();
});

test('a long journal shows the newest hundred and more on request; the save counts every record', () => {
  const many = Array.from({ length: 230 }, (_, i) =>
    record('r' + i, '2024-01-01T00:00:00.' + String(i).padStart(3, '0') + 'Z', { material: 'm' + i }));
  const page = openPage({ storage: { [KEY]: JSON.stringify(many) } });
  const more = () => page.$('expList').querySelector('button.lab-more');
  assert.equal(cards(page).length, 100);
  assert.match(cards(page)[0][1], /m229/);
  more().click();
  more().click();
  assert.equal(cards(page).length, 230);
  assert.match(cards(page)[229][1], /m0\b/);
  assert.equal(more(), null);
  chooseLanguage(page, 'en');
  assert.equal(cards(page).length, 230, 'a language switch keeps what the user opened');
  assert.match(cards(page)[0][1], /^Material: m229 · Goal/);
  chooseLanguage(page, 'es');

  fill(page, { expMaterial: 'nuevo' });
  submit(page, 'expForm');
  assert.equal(page.$('expStatus').textContent, 'Prueba guardada. Registros antes: 230 · después: 231.');
  assert.equal(cards(page).length, 100, 'a save draws the first page again');
  assert.match(cards(page)[0][1], /nuevo/);
  chooseLanguage(page, 'en');
  assert.equal(more().textContent, 'Show more');
  page.close();
});

test('a stored test is announced once, with its record and evidence type, while the form still holds it', () => {
  for (const refused of [false, true]) {
    const page = openPage(refused ? { refuseWrites: KEY } : {});
    const seen = [];
    page.document.addEventListener('nemra:test-saved', (event) => {
      seen.push({ record: event.detail.record, evidenceType: event.detail.evidenceType,
        stored: JSON.parse(page.window.localStorage.getItem(KEY) || '[]').length,
        material: page.window.NemraNotebook.values().material });
    });
    fill(page, { expMaterial: ' Latón ', expPower: '35' });
    setValue(page, 'nemraEvidenceType', 'simulated');
    submit(page, 'expForm');
    if (refused) {
      assert.deepEqual(seen, [], 'a refused save announces nothing');
    } else {
      assert.equal(seen.length, 1);
      assert.deepEqual([seen[0].record.material, seen[0].record.power_percent, seen[0].evidenceType], ['Latón', 35, 'simulated']);
      assert.equal(seen[0].stored, 1, 'sent once the record is stored');
      assert.equal(seen[0].material, ' Latón ', 'and before the form is reset, as it stands');
      assert.equal(page.window.NemraNotebook.values().material, '');
    }
    page.close();
  }
});
