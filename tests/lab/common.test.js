'use strict';
// The shared page plumbing: number form, store reads that never repair, and
// writes that report failure without losing the stored text.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage } = require('./harness');

// Objects made inside the page belong to its realm; compare them as plain data.
const plain = (value) => JSON.parse(JSON.stringify(value));

test('numbers are written in their shortest decimal form, never with an exponent', () => {
  const page = openPage();
  const { formatNumber } = page.window.NemraLab;
  const cases = [
    [80, '80'], [1.5, '1.5'], [0.1 + 0.2, '0.30000000000000004'], [-0, '0'], [0, '0'],
    [1e21, '1000000000000000000000'], [1.5e21, '1500000000000000000000'], [1e-7, '0.0000001'],
    [-2.5e-8, '-0.000000025'], [123456789.125, '123456789.125'], [NaN, 'NaN'], ['1.50', '1.50']
  ];
  for (const [value, expected] of cases) assert.equal(formatNumber(value), expected, String(value));
  page.close();
});

test('a number is held to the unit after it by a no-break space; other spaces and other words stay', () => {
  const page = openPage();
  const { quantity, unitsKept } = page.window.NemraLab;
  const NB = '\u00A0';
  assert.equal(quantity(200, 'ns'), '200' + NB + 'ns');
  assert.equal(quantity(1e-7, 'mm'), '0.0000001' + NB + 'mm');
  assert.equal(quantity('1.50', 'mm'), '1.50' + NB + 'mm', 'a stored text stands as it is');
  const cases = [
    ['Pulso: 200 ns', 'Pulso: 200' + NB + 'ns'],
    ['20 W (100%, 88 mm/s): 440 mm/s', '20' + NB + 'W (100%, 88' + NB + 'mm/s): 440' + NB + 'mm/s'],
    ['30W JPT, lens 100 mm', '30W JPT, lens 100' + NB + 'mm'],
    ['máquina de 45 W. Usar', 'máquina de 45' + NB + 'W. Usar'],
    ['(50 %)', '(50' + NB + '%)'],
    ['2.5 MB de 5 MB', '2.5' + NB + 'MB de 5' + NB + 'MB'],
    ['$650 MXN · 60 min', '$650' + NB + 'MXN · 60' + NB + 'min'],
    // Not a unit after the number, or no number before the unit: unchanged.
    ['3 Watts', '3 Watts'], ['5 mmHg', '5 mmHg'], ['2 nsx', '2 nsx'], ['? W', '? W'], ['mm/s y kHz', 'mm/s y kHz'],
    ['3 × 3', '3 × 3'], ['cuadrícula 3 ×', 'cuadrícula 3 ×'], ['10  mm', '10  mm'], ['', '']
  ];
  for (const [text, expected] of cases) assert.equal(unitsKept(text), expected, text);
  page.close();
});

const MACHINE = 'nemra.ezcad2.machine.v1';
const LOG = 'nemra.ezcad2.experiments.v1';

test('the machine owner reads absence, a document or an unreadable text, and never writes', () => {
  const cases = [
    [null, (read) => read.ok && read.absent && read.value === null],
    ['', (read) => read.ok && read.absent && read.value === null],
    ['{"a":1}', (read) => read.ok && !read.absent && read.value.a === 1],
    ['{"a":', (read) => !read.ok && read.code === 'JSON_PARSE' && read.text === '{"a":']
  ];
  for (const [stored, expected] of cases) {
    const page = openPage({ storage: stored === null ? {} : { [MACHINE]: stored } });
    assert.ok(expected(page.window.NemraLab.records.machine.read()), String(stored));
    assert.equal(page.store()[MACHINE], stored === null ? undefined : stored);
    page.close();
  }
});

test('a storage that refuses reads and writes is reported by name and keeps the old text', () => {
  const quota = (window) => new window.DOMException('full', 'QuotaExceededError');
  let pageWindow = null;
  const page = openPage({
    storage: { [MACHINE]: '{"name":"old"}' },
    storageHook: {
      getItem: (key, real) => { if (key === LOG) throw new Error('locked'); return real(key); },
      setItem: (key, value, real) => { if (key === MACHINE) throw quota(pageWindow); return real(key, value); }
    }
  });
  pageWindow = page.window;
  const { records } = page.window.NemraLab;
  assert.deepEqual(plain(records.machine.write({ name: 'new' })),
    { ok: false, code: 'STORAGE_WRITE', detail: 'QuotaExceededError', name: 'QuotaExceededError' });
  assert.equal(records.machine.read().value.name, 'old');
  assert.deepEqual(plain(records.experiments.read()), { ok: false, code: 'STORAGE_READ', detail: 'Error', name: 'Error', text: null });
  page.close();
});

test('lists and objects are read as the document or a failure code, never repaired', () => {
  const outcome = (read) => (read.ok ? (read.absent ? 'absent' : JSON.stringify(read.value)) : read.code + ': ' + read.detail);
  const profile = (found) => (found.profile === null ? 'none' : JSON.stringify(found.profile));
  // [stored text, as the test log reads it, as the machine profile reads it]
  const cases = [
    ['[1,2]', '[1,2]', 'none'],
    ['{"a":1}', 'NOT_A_LIST: object', '{"a":1}'],
    [null, 'absent', 'none'],
    ['', 'absent', 'none'],
    ['[1,', 'JSON_PARSE: ', 'none'],
    ['null', 'NOT_A_LIST: null', 'none'],
    ['"x"', 'NOT_A_LIST: string', 'none']
  ];
  for (const [stored, asList, asObject] of cases) {
    const page = openPage({ storage: stored === null ? {} : { [LOG]: stored, [MACHINE]: stored } });
    const { records } = page.window.NemraLab;
    const list = outcome(records.experiments.read());
    assert.ok(asList.endsWith(': ') ? list.startsWith(asList) : list === asList, String(stored) + ' as a list: ' + list);
    assert.equal(profile(records.machine.profile()), asObject, String(stored) + ' as a profile');
    if (stored === null) assert.deepEqual(plain(records.experiments.read().value), []);
    assert.equal(page.store()[LOG], stored === null ? undefined : stored);
    page.close();
  }
});

test('a read hands back the parsed list while the stored text stands, and a new one once it changes', () => {
  const page = openPage({ storage: { [LOG]: '[{"id":"a"}]' } });
  const { records } = page.window.NemraLab;
  const first = records.experiments.read();
  assert.equal(records.experiments.read().value, first.value, 'parsed once');
  page.window.localStorage.setItem(LOG, '[{"id":"b"}]');
  const changed = records.experiments.read();
  assert.notEqual(changed.value, first.value);
  assert.equal(changed.value[0].id, 'b', 'another writer\'s text is read afresh');
  const appended = records.experiments.append({ id: 'c' });
  assert.equal(records.experiments.read().value, appended.value, 'what an owner wrote is what it reads next');
  page.close();
});

test('update tells what came and went, refuses an added id already stored, and writes nothing for the same list', () => {
  const page = openPage({ storage: { [LOG]: '[{"id":"a"},{"id":"b"}]' } });
  const { records } = page.window.NemraLab;
  const seen = [];
  page.document.addEventListener(records.CHANGED, (event) => seen.push([...event.detail.added, '|', ...event.detail.removed]));
  const replaced = records.experiments.update((list) => [list[0], { id: 'b', note: 1 }, { id: 'c' }]);
  assert.equal(replaced.ok, true);
  assert.deepEqual(seen, [['b', 'c', '|', 'b']], 'a changed entry is one removed and one added');
  const duplicate = records.experiments.update((list) => list.concat([{ id: 'a' }]));
  assert.deepEqual([duplicate.ok, duplicate.code, duplicate.detail], [false, 'DUPLICATE_ID', 'a']);
  const same = records.experiments.update((list) => list);
  assert.equal(same.ok, true);
  assert.equal(seen.length, 1, 'a refused or empty update announces nothing');
  assert.equal(page.store()[LOG], '[{"id":"a"},{"id":"b","note":1},{"id":"c"}]');
  page.close();
});

test('a value that cannot be serialised is refused before anything is written', () => {
  const page = openPage({ storage: { [MACHINE]: '{}' } });
  const cyclic = page.window.eval('(() => { const a = {}; a.a = a; return a; })()');
  const result = page.window.NemraLab.records.machine.write(cyclic);
  assert.equal(result.ok, false);
  assert.equal(result.code, 'JSON_STRINGIFY');
  assert.equal(page.window.localStorage.getItem(MACHINE), '{}');
  page.close();
});

test('exact decimals add, halve, round half up and print without binary noise', () => {
  const page = openPage();
  const d = page.window.NemraLab.decimal;
  const read = (text) => d.read(text);
  const cases = [
    [d.add(read('12.3'), d.negate(read('0.1'))), '12.2'],
    [d.add(read('12.3'), read('0.1')), '12.4'],
    [d.round(read('9.99995'), 4), '10'],
    [d.round(read('0.00005'), 4), '0.0001'],
    [d.round(read('-0.00005'), 4), '0'],
    [d.round(read('-1.23456'), 4), '-1.2346'],
    [d.half(read('0.625')), '0.3125'],
    [d.round(d.half(read('0.00001')), 5), '0.00001'],
    [read('1e-7'), '0.0000001'],
    [read(' 5 '), '5']
  ];
  for (const [value, expected] of cases) assert.equal(d.format(value), expected);
  for (const text of ['', 'abc', '0x10', '1e400', 'Infinity', '1,5']) assert.equal(d.read(text), null, text);
  assert.equal(d.compare(read('100'), read('100.0000')), 0);
  assert.equal(d.compare(read('99.9999'), read('100')), -1);
  page.close();
});

test('the latest test is the greatest created_at text; none counts as oldest; a tie goes to the first stored', () => {
  const page = openPage();
  const { latestPosition } = page.window.NemraLab;
  const at = (time) => (time === undefined ? { id: 'x' } : { id: 'x', created_at: time });
  const cases = [
    ['empty', [], -1],
    ['one', [at('2024-01-01T00:00:00.000Z')], 0],
    ['newest last', [at('2024-01-01T00:00:00.000Z'), at('2024-02-01T00:00:00.000Z')], 1],
    ['newest first', [at('2024-03-01T00:00:00.000Z'), at('2024-02-01T00:00:00.000Z')], 0],
    ['a tie goes to the first stored', [at('2024-01-01T00:00:00.000Z'), at('2024-01-01T00:00:00.000Z')], 0],
    ['without a time counts as oldest', [at(undefined), at('2020-01-01T00:00:00.000Z')], 1],
    ['only records without a time', [at(undefined), at(undefined)], 0],
    ['a number is no time', [{ created_at: 99 }, at('2000-01-01T00:00:00.000Z')], 1],
    ['not an object', [null, 'x', at('2000-01-01T00:00:00.000Z')], 2]
  ];
  for (const [title, records, expected] of cases) {
    assert.equal(latestPosition(page.window.eval('(' + JSON.stringify(records) + ')')), expected, title);
  }
  page.close();
});

test('the machine profile is read with one rule: any object, marked current when it carries the schema', () => {
  const cases = [
    ['{"schema":"nemra.ezcad2.machine","name":"A"}', 'A', true],
    ['{"name":"B"}', 'B', false],
    ['[1]', null, false],
    ['{"name":', null, false],
    [null, null, false]
  ];
  for (const [stored, name, current] of cases) {
    const page = openPage({ storage: stored === null ? {} : { 'nemra.ezcad2.machine.v1': stored } });
    const machine = page.window.NemraLab.records.machine.profile();
    assert.equal(machine.profile === null ? null : machine.profile.name, name, String(stored));
    assert.equal(machine.current, current, String(stored));
    page.close();
  }
});

test('the gauge counts a value at one byte a character while it is Latin-1, two otherwise', () => {
  const latin = 'ñ'.repeat(1000);
  const wide = 'a'.repeat(999) + '—';
  const page = openPage({ storage: { 'k.a': latin, 'k.b': wide } });
  const usage = page.window.NemraLab.records.usage();
  // The harness may keep a language key of its own; count only ours.
  const others = Object.entries(page.store()).filter(([key]) => !key.startsWith('k.'))
    .reduce((sum, [key, value]) => sum + key.length + value.length * (/[^\u0000-\u00ff]/.test(value) ? 2 : 1), 0);
  assert.equal(usage.bytes - others, 3 + 1000 + 3 + 2000);
  assert.equal(usage.quota, 5 * 1024 * 1024);
  page.close();
});

test('a guarded handler shows an unexpected failure with the operation that failed, and nothing escapes', () => {
  const page = openPage();
  const Lab = page.window.NemraLab;
  const line = page.document.createElement('p');
  Lab.guard(line, 'DRAW', () => { throw new page.window.RangeError('too deep'); })();
  assert.equal(line.textContent, 'Ocurrió un error inesperado; no se guardó nada. [DRAW: RangeError: too deep]');
  assert.ok(line.classList.contains('error'));
  Lab.guard(line, 'SAVE', () => { throw 'text'; }, () => 'No se pudo.')();
  assert.equal(line.textContent, 'No se pudo. [SAVE: text]');
  assert.equal(Lab.guard(line, 'X', (a, b) => a + b)(2, 3), 5);
  assert.deepEqual(page.errors, []);
  page.close();
});

test('a long list is drawn a hundred at a time; "Show more" appends the next hundred', () => {
  const page = openPage();
  const Lab = page.window.NemraLab;
  const list = page.document.createElement('div');
  const card = (i) => { const p = page.document.createElement('p'); p.textContent = String(i); return p; };
  Lab.drawPaged(list, 250, card);
  const entries = () => Array.from(list.querySelectorAll('p'), (p) => p.textContent);
  const more = () => list.querySelector('button.lab-more');
  assert.equal(entries().length, 100);
  assert.equal(more().textContent, 'Mostrar más');
  more().click();
  assert.equal(entries().length, 200);
  assert.equal(list.lastElementChild, more(), 'the button stays at the end');
  more().click();
  assert.deepEqual(entries(), Array.from({ length: 250 }, (_, i) => String(i)));
  assert.equal(more(), null);
  Lab.drawPaged(list, 0, card, () => card('empty'));
  assert.deepEqual(entries(), ['empty']);
  page.close();
});

test('a save that leaves the store above nine tenths of the quota says so beside its success', () => {
  const { setValue, submit } = require('./harness');
  // Latin-1 text counts one byte a character, as WebKit counts it.
  const filler = 'á'.repeat(4750000);
  const cases = [
    ['machine', (page) => { setValue(page, 'name', 'Fibra'); submit(page, 'machineForm'); }, 'status', 'Perfil guardado'],
    ['notebook', (page) => { setValue(page, 'expMaterial', 'acero'); submit(page, 'expForm'); }, 'expStatus', 'Prueba guardada.']
  ];
  for (const [title, act, line, success] of cases) {
    const page = openPage({ storage: { 'relleno': filler } });
    act(page);
    const shown = page.$(line).textContent;
    assert.ok(shown.startsWith(success), title + ': ' + shown);
    assert.match(shown, / Almacenamiento casi lleno: 4\.5\u00A0MB de 5\u00A0MB\. Descarga un respaldo completo\.$/, title);
    page.close();

    const roomy = openPage();
    act(roomy);
    assert.doesNotMatch(roomy.$(line).textContent, /Almacenamiento/, title + ' with room to spare');
    roomy.close();
  }
});
