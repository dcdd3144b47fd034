'use strict';
// The grid-result journal: the grid identity byte for byte, one result per
// grid and cell, results coming back for the same grid, refine, export, and
// a stored list it cannot read, which it must never overwrite.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage, setValue, chooseLanguage, generateGrid, downloadText } = require('./harness');

const RESULTS_KEY = 'nemra.ezcad2.grid.results.v1';
const MACHINE_KEY = 'nemra.ezcad2.machine.v1';
const ISO_MS = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/;

const TEXTS = {
  ready: 'Registra resultados de cada celda. La cuadrícula actual queda identificada para recuperarlos.',
  saved: 'Resultado guardado en esta computadora.',
  failed: 'No se pudo guardar. Exporta los resultados y revisa el almacenamiento.',
  refined: (cell, power, speed) => 'Nueva cuadrícula centrada en la celda ' + cell + ' (' + power + '% · ' + speed +
    '\u00A0mm/s) de la anterior; variaciones reducidas a la mitad. «Volver a la cuadrícula de origen» la recupera.',
  refineFail: 'No se puede refinar con estos valores. Ajusta la variación manualmente.',
  ask: 'Genera una cuadrícula antes de registrar resultados.',
  exported: 'Resultados preparados para descargar.',
  invalid: 'Comprueba los valores y las variaciones. Las nueve potencias deben estar entre 0 y 100%, y todas las velocidades deben ser mayores que cero.'
};

function machine(name) {
  return JSON.stringify({ schema: 'nemra.ezcad2.machine', schema_version: 1, ezcad_version: '', saved_at: '2024-01-01T00:00:00.000Z', name, source: 'fiber', power: 30 });
}

function saveCell(page, cell, rating, notes) {
  setValue(page, 'reviewCell', cell);
  setValue(page, 'reviewRating', rating);
  setValue(page, 'reviewNotes', notes);
  page.$('reviewSave').click();
}

function storedList(page) {
  return JSON.parse(page.store()[RESULTS_KEY]);
}

function rowHeaders(page) {
  return [...page.$('gridOutput').querySelectorAll('tbody th')].map((cell) => cell.textContent);
}

function columnHeaders(page) {
  return [...page.$('gridOutput').querySelectorAll('thead th')].slice(1).map((cell) => cell.textContent);
}

const CELLS_40_800 = '[{"id":"1-1","power":"35","speed":"700"},{"id":"1-2","power":"35","speed":"800"},' +
  '{"id":"1-3","power":"35","speed":"900"},{"id":"2-1","power":"40","speed":"700"},{"id":"2-2","power":"40","speed":"800"},' +
  '{"id":"2-3","power":"40","speed":"900"},{"id":"3-1","power":"45","speed":"700"},{"id":"3-2","power":"45","speed":"800"},' +
  '{"id":"3-3","power":"45","speed":"900"}]';

test('the grid identity is compact JSON with only quote, backslash and control characters escaped', async () => {
  // The machine name holds U+0001, U+001F, DEL, U+2028 and a lone surrogate;
  // JSON.stringify would write the surrogate as \ud83d, which would never
  // match an identity stored earlier.
  const page = openPage({
    storage: { [MACHINE_KEY]: '{"schema":"nemra.ezcad2.machine","schema_version":1,"name":"Fibra\\u0001\\u001f\\u007f\\u2028\\ud83d"}' }
  });
  setValue(page, 'expMaterial', 'Ñandú "304" C:\\dir\tA');
  setValue(page, 'expGoal', 'línea\bnueva\f');
  generateGrid(page, '40', '800', '5', '100');
  saveCell(page, '1-1', 'good', '');
  const expected = '{"machine":"Fibra\\u0001\\u001f\u007f\u2028\ud83d",' +
    '"material":"Ñandú \\"304\\" C:\\\\dir\\tA",' +
    '"goal":"línea\\bnueva\\f",' +
    '"cells":' + CELLS_40_800 + '}';
  assert.equal(storedList(page)[0].grid_key, expected);
  // The stored list and the export are the engine's JSON, which writes the
  // lone surrogate inside the identity as \ud83d: the identity reads back
  // byte for byte from the downloaded (UTF-8) file, where a surrogate written
  // as itself would have become U+FFFD, and from the store in a new page run.
  page.$('reviewExport').click();
  const exported = JSON.parse(await downloadText(page.downloads[0]));
  assert.equal(exported.records[0].grid_key, expected);
  const stored = page.store();
  assert.deepEqual(page.errors, []);
  page.close();

  const again = openPage({ storage: stored });
  setValue(again, 'expMaterial', 'Ñandú "304" C:\\dir\tA');
  setValue(again, 'expGoal', 'línea\bnueva\f');
  generateGrid(again, '40', '800', '5', '100');
  assert.equal(again.$('reviewSummary').textContent, 'Celdas registradas: 1/9');
  assert.equal(again.$('reviewRating').value, 'good');
  again.close();
});

test('a missing, unreadable or nameless profile gives an empty machine in the identity', () => {
  const profiles = [undefined, '{"schema":', '[1,2]', machine(''), '{"schema":"nemra.ezcad2.machine","name":42}'];
  for (const profile of profiles) {
    const page = openPage({ storage: profile === undefined ? {} : { [MACHINE_KEY]: profile } });
    generateGrid(page, '40', '800', '5', '100');
    saveCell(page, '2-2', 'pending', '');
    assert.equal(storedList(page)[0].grid_key, '{"machine":"","material":"","goal":"","cells":' + CELLS_40_800 + '}', String(profile));
    page.close();
  }
});

test('saving keeps one entry per grid and cell, moved to the end, with the grid material and trimmed notes', async () => {
  const other = { grid_key: '{"machine":"x"}', cell_id: '1-1', power_percent: 1, speed_mm_s: 2, material: '', goal: '', rating: 'bad', notes: '', updated_at: '2020-01-01T00:00:00.000Z', validation: 'user_observation_unverified' };
  const page = openPage({ storage: { [MACHINE_KEY]: machine('Mi fibra'), [RESULTS_KEY]: JSON.stringify([other]) } });
  setValue(page, 'expMaterial', 'Acero 304');
  setValue(page, 'expGoal', 'Marcar');
  generateGrid(page, '40', '800', '5', '100');
  assert.equal(page.$('gridReview').hidden, false);
  assert.equal(page.$('reviewStatus').textContent, TEXTS.ready);
  assert.equal(page.$('reviewGridName').textContent, 'Cuadrícula: Acero 304 · Marcar');
  assert.deepEqual([...page.$('reviewCell').options].map((option) => option.value),
    ['1-1', '1-2', '1-3', '2-1', '2-2', '2-3', '3-1', '3-2', '3-3']);
  assert.equal(page.$('reviewCell').options[2].textContent, '1-3 · 35% / 900\u00A0mm/s');
  assert.equal(page.$('reviewCell').value, '1-1');

  setValue(page, 'expMaterial', 'Otro material');
  saveCell(page, '2-2', 'uncertain', 'primera');
  const first = storedList(page).at(-1);
  saveCell(page, '1-3', 'pending', '   ');
  await new Promise((resolve) => setTimeout(resolve, 5));
  saveCell(page, '2-2', 'good', '  borde limpio\n');
  assert.equal(page.$('reviewStatus').textContent, TEXTS.saved);
  assert.equal(page.$('reviewSummary').textContent, 'Celdas registradas: 2/9');

  const list = storedList(page);
  assert.deepEqual(list.map((entry) => entry.cell_id), ['1-1', '1-3', '2-2']);
  assert.deepEqual(list[0], other);
  const last = list[2];
  assert.deepEqual(Object.keys(last), ['grid_key', 'cell_id', 'power_percent', 'speed_mm_s', 'material', 'goal', 'rating', 'notes', 'updated_at', 'validation']);
  assert.equal(last.grid_key, '{"machine":"Mi fibra","material":"Acero 304","goal":"Marcar","cells":' + CELLS_40_800 + '}');
  assert.deepEqual([last.power_percent, last.speed_mm_s, last.material, last.goal, last.rating, last.notes, last.validation],
    [40, 800, 'Acero 304', 'Marcar', 'good', 'borde limpio', 'user_observation_unverified']);
  assert.match(last.updated_at, ISO_MS);
  assert.ok(last.updated_at > first.updated_at);
  assert.deepEqual([list[1].rating, list[1].notes], ['pending', '']);
  assert.ok(!page.store()[RESULTS_KEY].includes(' '.repeat(2)), 'compact');
  assert.deepEqual(page.errors, []);
  page.close();
});

test('the same grid brings its results back in a new page run; another identity starts empty', () => {
  const first = openPage({ storage: { [MACHINE_KEY]: machine('Mi fibra') } });
  setValue(first, 'expMaterial', 'Acero 304');
  setValue(first, 'expGoal', 'Marcar');
  generateGrid(first, '40', '800', '5', '100');
  saveCell(first, '1-1', 'bad', 'quemado');
  saveCell(first, '2-2', 'good', 'limpio');
  saveCell(first, '3-3', 'uncertain', '');
  const stored = first.store();
  first.close();

  const variants = [
    { name: 'same grid', machine: 'Mi fibra', material: 'Acero 304', count: 3 },
    { name: 'trailing blank in the material', machine: 'Mi fibra', material: 'Acero 304 ', count: 0 },
    { name: 'renamed machine', machine: 'Mi fibra 2', material: 'Acero 304', count: 0 }
  ];
  for (const variant of variants) {
    const page = openPage({ storage: { ...stored, [MACHINE_KEY]: machine(variant.machine) } });
    setValue(page, 'expMaterial', variant.material);
    setValue(page, 'expGoal', 'Marcar');
    generateGrid(page, '40', '800', '5', '100');
    assert.equal(page.$('reviewSummary').textContent, `Celdas registradas: ${variant.count}/9`, variant.name);
    // A press in the grid loads that cell's result.
    page.$('gridOutput').querySelector('button[data-cell="2-2"]').click();
    assert.equal(page.$('reviewCell').value, '2-2', variant.name);
    const expected = variant.count ? ['good', 'limpio'] : ['pending', ''];
    assert.deepEqual([page.$('reviewRating').value, page.$('reviewNotes').value], expected, variant.name);
    // Choosing a cell in the select loads it without touching the form.
    setValue(page, 'reviewCell', '1-1');
    assert.deepEqual([page.$('reviewRating').value, page.$('reviewNotes').value],
      variant.count ? ['bad', 'quemado'] : ['pending', ''], variant.name);
    assert.equal(page.$('expPower').value, '40', variant.name);
    assert.equal(page.store()[RESULTS_KEY], stored[RESULTS_KEY], variant.name + ': loading writes nothing');
    page.close();
  }
});

test('refine halves the steps around the chosen cell, again and again', () => {
  const page = openPage();
  generateGrid(page, '40', '800', '5', '100');
  const scrolls = [];
  page.$('gridOutput').scrollIntoView = (options) => scrolls.push(JSON.stringify(options));
  const chain = [
    { steps: ['2.5', '50'], rows: ['37.5%', '40%', '42.5%'], columns: ['750\u00A0mm/s', '800\u00A0mm/s', '850\u00A0mm/s'] },
    { steps: ['1.25', '25'], rows: ['38.75%', '40%', '41.25%'], columns: ['775\u00A0mm/s', '800\u00A0mm/s', '825\u00A0mm/s'] },
    { steps: ['0.625', '12.5'], rows: ['39.375%', '40%', '40.625%'], columns: ['787.5\u00A0mm/s', '800\u00A0mm/s', '812.5\u00A0mm/s'] }
  ];
  for (const link of chain) {
    setValue(page, 'reviewCell', '2-2');
    page.$('reviewRefine').click();
    assert.deepEqual([page.$('gridPowerStep').value, page.$('gridSpeedStep').value], link.steps);
    assert.deepEqual([page.$('expPower').value, page.$('expSpeed').value], ['40', '800']);
    assert.deepEqual(rowHeaders(page), link.rows);
    assert.deepEqual(columnHeaders(page), link.columns);
    assert.equal(page.$('reviewStatus').textContent, TEXTS.refined('2-2', '40', '800'));
    assert.equal(page.$('reviewSummary').textContent, 'Celdas registradas: 0/9');
  }
  assert.deepEqual(scrolls, Array(3).fill('{"behavior":"smooth","block":"start"}'));

  // Refine around another cell centres the new grid on it, from the steps now standing.
  setValue(page, 'gridPowerStep', '0.00003');
  setValue(page, 'reviewCell', '3-3');
  page.$('reviewRefine').click();
  assert.deepEqual([page.$('gridPowerStep').value, page.$('gridSpeedStep').value], ['0.00002', '6.25']);
  // ±0.00002 disappears in the cells' four decimals.
  assert.deepEqual(rowHeaders(page), ['40.625%', '40.625%', '40.625%']);
  assert.deepEqual(columnHeaders(page), ['806.25\u00A0mm/s', '812.5\u00A0mm/s', '818.75\u00A0mm/s']);
  assert.deepEqual(page.errors, []);
  page.close();
});

test('refine names the cell it refines, and the grid it came from can be had again, with its results', () => {
  const page = openPage();
  setValue(page, 'expMaterial', 'Latón');
  generateGrid(page, '40', '800', '5', '100');
  saveCell(page, '2-3', 'good', 'borde limpio');
  const back = page.$('reviewBack');
  const shown = () => ({
    name: page.$('reviewGridName').textContent,
    rows: rowHeaders(page).join(' '),
    columns: columnHeaders(page).join(' '),
    summary: page.$('reviewSummary').textContent,
    back: !back.hidden
  });
  const first = { name: 'Cuadrícula: Latón · Sin indicar', rows: '35% 40% 45%', columns: '700\u00A0mm/s 800\u00A0mm/s 900\u00A0mm/s',
    summary: 'Celdas registradas: 1/9', back: false };
  assert.deepEqual(shown(), first);

  setValue(page, 'reviewCell', '2-3');
  page.$('reviewRefine').click();
  assert.equal(page.$('reviewStatus').textContent, TEXTS.refined('2-3', '40', '900'));
  const second = { name: 'Cuadrícula: Latón · Sin indicar · refinada desde la celda 2-3 (40% · 900\u00A0mm/s)',
    rows: '37.5% 40% 42.5%', columns: '850\u00A0mm/s 900\u00A0mm/s 950\u00A0mm/s', summary: 'Celdas registradas: 0/9', back: true };
  assert.deepEqual(shown(), second);

  // A refine of the refined grid, then the way back, one grid at a time.
  setValue(page, 'reviewCell', '1-1');
  page.$('reviewRefine').click();
  assert.equal(shown().name, 'Cuadrícula: Latón · Sin indicar · refinada desde la celda 1-1 (37.5% · 850\u00A0mm/s)');
  // The form changed meanwhile: the way back still gives the very grid.
  setValue(page, 'expMaterial', 'Cobre');
  back.click();
  assert.deepEqual(shown(), second);
  assert.equal(page.$('reviewStatus').textContent,
    'De vuelta en la cuadrícula de origen; sus resultados guardados vuelven con ella.');
  back.click();
  assert.deepEqual(shown(), first, 'the first grid, and its saved result with it');
  assert.deepEqual([page.$('expMaterial').value, page.$('expPower').value, page.$('expSpeed').value,
    page.$('gridPowerStep').value, page.$('gridSpeedStep').value], ['Latón', '40', '800', '5', '100']);

  chooseLanguage(page, 'en');
  setValue(page, 'reviewCell', '2-2');
  page.$('reviewRefine').click();
  assert.equal(shown().name, 'Grid: Latón · Not specified · refined from cell 2-2 (40% · 800\u00A0mm/s)');
  assert.equal(back.textContent, 'Back to the grid it came from');
  // A grid the user generates afresh came from no other.
  page.$('gridGenerate').click();
  assert.equal(back.hidden, true);
  assert.equal(shown().name, 'Grid: Latón · Not specified');
  assert.deepEqual(page.errors, []);
  page.close();
});

test('saved results can be exported straight after a start, with no grid generated', async () => {
  const stored = [{ grid_key: '{"machine":"","material":"Latón","goal":"","cells":[]}', cell_id: '2-2', power_percent: 40,
    speed_mm_s: 800, material: 'Latón', goal: '', rating: 'good', notes: '', updated_at: '2024-01-01T00:00:00.000Z',
    validation: 'user_observation_unverified' }];
  const page = openPage({ storage: { [RESULTS_KEY]: JSON.stringify(stored) } });
  assert.equal(page.$('gridReview').hidden, true, 'no grid: no cell to rate');
  const visible = (element) => !element.closest('[hidden]');
  assert.ok(visible(page.$('reviewExport')) && visible(page.$('reviewStatus')));
  page.$('reviewExport').click();
  assert.equal(page.$('reviewStatus').textContent, TEXTS.exported);
  assert.deepEqual(JSON.parse(await downloadText(page.downloads[0])).records, stored);
  page.close();
});

test('refine refuses values outside the range and changes nothing', () => {
  const cases = [
    { name: 'cell at 100 %', grid: ['95', '800', '5', '100'], cell: '3-2' },
    { name: 'speed not above half the step', grid: ['40', '150', '5', '100'], cell: '1-1' },
    { name: 'empty power step', grid: ['40', '800', '5', '100'], cell: '2-2', powerStep: '' },
    { name: 'half step that rounds to nothing', grid: ['40', '800', '5', '100'], cell: '2-2', speedStep: '0.000001' }
  ];
  for (const item of cases) {
    const page = openPage();
    generateGrid(page, ...item.grid);
    if (item.powerStep !== undefined) setValue(page, 'gridPowerStep', item.powerStep);
    if (item.speedStep !== undefined) setValue(page, 'gridSpeedStep', item.speedStep);
    const ids = ['expPower', 'expSpeed', 'gridPowerStep', 'gridSpeedStep'];
    const before = ids.map((id) => page.$(id).value);
    const table = page.$('gridOutput').innerHTML;
    setValue(page, 'reviewCell', item.cell);
    page.$('reviewRefine').click();
    assert.equal(page.$('reviewStatus').textContent, TEXTS.refineFail, item.name);
    assert.ok(page.$('reviewStatus').classList.contains('error'), item.name);
    assert.deepEqual(ids.map((id) => page.$(id).value), before, item.name);
    assert.equal(page.$('gridOutput').innerHTML, table, item.name);
    page.close();
  }
});

test('without a grid, save and refine ask for one; after a refused generation the previous grid still takes results', () => {
  const page = openPage();
  assert.equal(page.$('gridReview').hidden, true);
  for (const id of ['reviewSave', 'reviewRefine']) {
    page.$(id).click();
    assert.equal(page.$('reviewStatus').textContent, TEXTS.ask, id);
    assert.ok(page.$('reviewStatus').classList.contains('error'), id);
  }
  assert.equal(page.store()[RESULTS_KEY], undefined);

  generateGrid(page, '40', '800', '5', '100');
  generateGrid(page, '96', '800', '5', '100');
  assert.equal(page.$('gridStatus').textContent, TEXTS.invalid);
  saveCell(page, '3-3', 'good', 'sigue activa');
  const [entry] = storedList(page);
  assert.deepEqual([entry.cell_id, entry.power_percent, entry.speed_mm_s], ['3-3', 45, 900]);
  assert.equal(page.$('reviewSummary').textContent, 'Celdas registradas: 1/9');
  page.close();
});

test('a stored list that cannot be read shows as empty, refuses every save and stays byte for byte', async () => {
  const unreadable = ['{"cell_id":', '{"records":[]}', 'null', '"texto"', '[1,2'];
  for (const text of unreadable) {
    const page = openPage({ storage: { [RESULTS_KEY]: text } });
    generateGrid(page, '40', '800', '5', '100');
    assert.equal(page.$('reviewSummary').textContent, 'Celdas registradas: 0/9', text);
    saveCell(page, '2-2', 'good', 'no debe perderse nada');
    const status = page.$('reviewStatus');
    assert.ok(status.textContent.startsWith(TEXTS.failed + ' ['), text);
    assert.ok(status.classList.contains('error'), text);
    assert.equal(page.store()[RESULTS_KEY], text, text);
    assert.equal(page.$('reviewSummary').textContent, 'Celdas registradas: 0/9', text);
    page.$('reviewExport').click();
    const exported = JSON.parse(await downloadText(page.downloads[0]));
    assert.deepEqual(exported.records, [], text);
    assert.equal(page.store()[RESULTS_KEY], text, text);
    assert.deepEqual(page.errors, [], text);
    page.close();
  }
});

test('every operation reads the list afresh: what another window wrote in between is kept and counted', () => {
  const page = openPage({ storage: { [MACHINE_KEY]: machine('Mi fibra') } });
  generateGrid(page, '40', '800', '5', '100');
  saveCell(page, '1-1', 'good', 'primera');
  const [mine] = storedList(page);
  const foreign = { ...mine, cell_id: '3-3', rating: 'bad', notes: 'desde otra ventana' };
  const other = { ...mine, grid_key: '{"machine":"otra"}', cell_id: '1-1' };
  page.window.localStorage.setItem(RESULTS_KEY, JSON.stringify([other, mine, foreign]));
  saveCell(page, '2-2', 'uncertain', 'segunda');
  assert.deepEqual(storedList(page).map((entry) => [entry.cell_id, entry.notes]),
    [['1-1', mine.notes], ['1-1', 'primera'], ['3-3', 'desde otra ventana'], ['2-2', 'segunda']]);
  assert.equal(page.$('reviewSummary').textContent, 'Celdas registradas: 3/9');
  // Generating the same grid again shows the other window's rating too.
  page.window.localStorage.setItem(RESULTS_KEY, JSON.stringify([foreign]));
  page.$('gridGenerate').click();
  assert.equal(page.$('reviewSummary').textContent, 'Celdas registradas: 1/9');
  setValue(page, 'reviewCell', '3-3');
  assert.deepEqual([page.$('reviewRating').value, page.$('reviewNotes').value], ['bad', 'desde otra ventana']);
  assert.deepEqual(page.errors, []);
  page.close();
});

test('stored and typed markup is shown as text and creates no element', () => {
  const markup = '<img src=x onerror="window.__hit=1">';
  const first = openPage({ storage: { [MACHINE_KEY]: machine(markup) } });
  setValue(first, 'expMaterial', markup);
  setValue(first, 'expGoal', markup);
  generateGrid(first, '40', '800', '5', '100');
  saveCell(first, '2-2', 'bad', markup);
  const stored = first.store();
  first.close();

  const page = openPage({ storage: stored });
  setValue(page, 'expMaterial', markup);
  setValue(page, 'expGoal', markup);
  generateGrid(page, '40', '800', '5', '100');
  setValue(page, 'reviewCell', '2-2');
  assert.equal(page.$('reviewNotes').value, markup);
  assert.equal(page.$('reviewGridName').textContent, 'Cuadrícula: ' + markup + ' · ' + markup);
  assert.equal(page.document.querySelectorAll('img').length, 0);
  assert.equal(page.window.__hit, undefined);
  page.close();
});

test('a write the store refuses reports failed and keeps both the stored list and the shown results', () => {
  let refuse = false;
  let pageWindow = null;
  const page = openPage({
    storageHook: {
      setItem: (key, value, real) => {
        if (refuse && key === RESULTS_KEY) throw new pageWindow.DOMException('full', 'QuotaExceededError');
        return real(key, value);
      }
    }
  });
  pageWindow = page.window;
  generateGrid(page, '40', '800', '5', '100');
  saveCell(page, '1-1', 'good', 'guardado');
  const before = page.store()[RESULTS_KEY];
  refuse = true;
  saveCell(page, '1-2', 'bad', 'no cabe');
  assert.equal(page.$('reviewStatus').textContent, TEXTS.failed + ' [STORAGE_WRITE: QuotaExceededError]');
  assert.equal(page.store()[RESULTS_KEY], before);
  assert.equal(page.$('reviewSummary').textContent, 'Celdas registradas: 1/9');
  page.close();
});

test('the export holds every grid ever saved, indented, under one name in both languages', async () => {
  const page = openPage({ storage: { [MACHINE_KEY]: machine('Mi fibra') } });
  setValue(page, 'expMaterial', 'Latón');
  generateGrid(page, '40', '800', '5', '100');
  saveCell(page, '2-2', 'good', 'tramo "A" \\ ok');
  setValue(page, 'expMaterial', 'Cobre');
  generateGrid(page, '60', '500', '10', '50');
  saveCell(page, '1-1', 'bad', 'línea\u2028separada');
  chooseLanguage(page, 'en');
  page.$('reviewExport').click();
  assert.equal(page.$('reviewStatus').textContent, 'Results ready to download.');
  const [download] = page.downloads;
  assert.equal(download.name, 'nemra-resultados-cuadricula.json');
  assert.equal(download.type, 'application/json');
  const text = await downloadText(download);
  const exported = JSON.parse(text);
  assert.deepEqual(Object.keys(exported), ['schema', 'version', 'exported_at', 'records']);
  assert.equal(exported.schema, 'nemra.ezcad2.grid.results');
  assert.equal(exported.version, 1);
  assert.match(exported.exported_at, ISO_MS);
  assert.deepEqual(exported.records, storedList(page));
  assert.deepEqual(exported.records.map((entry) => entry.material), ['Latón', 'Cobre']);
  assert.equal(text, JSON.stringify(exported, null, 2));
  page.close();
});

test('the section follows the language: labels, rating names, grid name line and summary', () => {
  const page = openPage();
  generateGrid(page, '40', '800', '5', '100');
  page.$('reviewSave').click();
  chooseLanguage(page, 'en');
  const label = (key) => page.document.querySelector(`#gridReview [data-text="results.${key}"]`).textContent;
  assert.equal(label('heading'), 'Results by cell');
  assert.equal(label('save'), 'Save cell result');
  assert.equal(label('refine'), 'Refine around this cell');
  assert.equal(page.$('reviewNotes').placeholder, 'E.g. clean edge, uneven fill');
  assert.deepEqual([...page.$('reviewRating').options].map((option) => option.textContent),
    ['Not tested', 'Promising', 'Unsatisfactory', 'Inconclusive']);
  assert.equal(page.$('reviewGridName').textContent, 'Grid: Not specified · Not specified');
  assert.equal(page.$('reviewSummary').textContent, 'Recorded cells: 1/9');
  assert.equal(page.$('reviewStatus').textContent, TEXTS.saved, 'the status keeps its text');
  chooseLanguage(page, 'es');
  assert.equal(page.$('reviewSummary').textContent, 'Celdas registradas: 1/9');
  assert.deepEqual(page.errors, []);
  page.close();
});
