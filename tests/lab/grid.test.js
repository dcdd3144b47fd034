'use strict';
// The grid generator: which inputs make a grid and which are refused, the
// number form of the cells, the cell press and the stale check, the CSV
// bytes and the two events the result journal depends on.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage, setValue, chooseLanguage, generateGrid, downloadBytes, downloadText } = require('./harness');

const TEXTS = {
  need: 'Primero introduce potencia (%) y velocidad (mm/s) en Mis pruebas; puedes partir de una referencia del catálogo.',
  invalid: 'Comprueba los valores y las variaciones. Las nueve potencias deben estar entre 0 y 100%, y todas las velocidades deben ser mayores que cero.',
  ready: 'Cuadrícula generada. Pulsa una celda para copiar sus dos variables al formulario de pruebas.',
  selected: 'Celda seleccionada. Se actualizaron potencia y velocidad en Mis pruebas; los demás parámetros se conservaron.',
  stale: 'Modificaste los valores de partida; vuelve a generar la cuadrícula antes de usarla.'
};

/** Row headers, column headers and button texts of the drawn table. */
function drawnTable(page) {
  const table = page.$('gridOutput').querySelector('table');
  if (!table) return null;
  const headers = [...table.querySelectorAll('thead th')].map((cell) => cell.textContent);
  return {
    corner: headers[0],
    columns: headers.slice(1),
    rows: [...table.querySelectorAll('tbody th')].map((cell) => cell.textContent),
    buttons: [...table.querySelectorAll('button[data-cell]')].map((button) => ({
      id: button.firstChild.textContent,
      detail: button.querySelector('small').textContent,
      selected: button.classList.contains('selected')
    }))
  };
}

function recordEvents(page) {
  const events = [];
  for (const name of ['nemra:grid-generated', 'nemra:grid-selected']) {
    page.document.addEventListener(name, (event) => events.push({ name, detail: event.detail }));
  }
  return events;
}

/** The events as plain data, comparable across the page's realm. */
function plain(value) {
  return JSON.parse(JSON.stringify(value));
}

function press(page, id) {
  page.$('gridOutput').querySelector(`button[data-cell="${id}"]`).click();
}

test('generation builds the grid in number form or refuses it and leaves no grid behind', () => {
  // Each refused case runs right after a valid grid stood, so it also shows
  // that a refusal removes the previous table, the export and the event.
  const cases = [
    { name: 'baseline', inputs: ['40', '800', '5', '100'], rows: ['35', '40', '45'], columns: ['700', '800', '900'] },
    { name: 'row 1 may reach 0 %', inputs: ['5', '800', '5', '100'], rows: ['0', '5', '10'] },
    { name: 'row 3 may reach 100 %', inputs: ['95', '800', '5', '100'], rows: ['90', '95', '100'] },
    { name: 'row 3 above 100 %', inputs: ['96', '800', '5', '100'], problem: 'invalid' },
    { name: '100 % with the smallest step', inputs: ['100', '800', '0.0001', '100'], problem: 'invalid' },
    { name: 'column 1 at 0 mm/s', inputs: ['40', '100', '5', '100'], problem: 'invalid' },
    { name: 'zero power step', inputs: ['40', '800', '0', '100'], problem: 'invalid' },
    { name: 'negative speed step', inputs: ['40', '800', '5', '-100'], problem: 'invalid' },
    { name: 'step below the field hint', inputs: ['40', '800', '0.05', '100'], rows: ['39.95', '40', '40.05'] },
    { name: 'no binary noise', inputs: ['12.3', '800', '0.1', '100'], rows: ['12.2', '12.3', '12.4'] },
    { name: 'decimal speeds', inputs: ['40', '0.3', '5', '0.1'], columns: ['0.2', '0.3', '0.4'] },
    { name: 'four decimals, an exact tie rounds up', inputs: ['10.00005', '800', '0.0001', '100'], rows: ['10', '10.0001', '10.0002'] },
    { name: 'the rules test unrounded values', inputs: ['99.99999', '800', '0.00002', '100'], problem: 'invalid' },
    { name: 'exponent notation', inputs: ['4e1', '8e2', '5', '1e2'], rows: ['35', '40', '45'], columns: ['700', '800', '900'] },
    { name: 'empty power', inputs: ['', '800', '5', '100'], problem: 'need' },
    { name: 'empty speed step', inputs: ['40', '800', '5', ''], problem: 'need' }
  ];
  const page = openPage();
  const events = recordEvents(page);
  for (const item of cases) {
    generateGrid(page, '40', '800', '5', '100');
    assert.ok(drawnTable(page), item.name + ': baseline grid stands');
    events.length = 0;
    generateGrid(page, ...item.inputs);
    const status = page.$('gridStatus');
    if (item.problem) {
      assert.equal(drawnTable(page), null, item.name);
      assert.equal(page.$('gridOutput').childNodes.length, 0, item.name);
      assert.equal(page.$('gridExport').disabled, true, item.name);
      assert.equal(status.textContent, TEXTS[item.problem], item.name);
      assert.ok(status.classList.contains('error'), item.name);
      assert.deepEqual(events, [], item.name);
      continue;
    }
    const table = drawnTable(page);
    if (item.rows) assert.deepEqual(table.rows, item.rows.map((power) => power + '%'), item.name);
    if (item.columns) assert.deepEqual(table.columns, item.columns.map((speed) => speed + '\u00A0mm/s'), item.name);
    assert.equal(page.$('gridExport').disabled, false, item.name);
    assert.equal(status.textContent, TEXTS.ready, item.name);
    assert.ok(status.classList.contains('lab-muted') && !status.classList.contains('error'), item.name);
    assert.equal(events.length, 1, item.name);
  }
  assert.deepEqual(page.errors, []);
  page.close();
});

test('the table reads row by row, and the generated event carries the cells and the raw form texts', () => {
  const page = openPage();
  const events = recordEvents(page);
  setValue(page, 'expMaterial', '  Acero 304 ');
  setValue(page, 'expGoal', 'Grabado profundo');
  generateGrid(page, '40', '800', '5', '100');
  const table = drawnTable(page);
  assert.equal(table.corner, 'Potencia ↓ / Velocidad →');
  assert.deepEqual(table.buttons.map((button) => button.id),
    ['1-1', '1-2', '1-3', '2-1', '2-2', '2-3', '3-1', '3-2', '3-3']);
  assert.deepEqual([table.buttons[0].detail, table.buttons[4].detail, table.buttons[8].detail],
    ['35% · 700', '40% · 800', '45% · 900']);
  assert.equal(events.length, 1);
  const { name, detail } = events[0];
  assert.equal(name, 'nemra:grid-generated');
  assert.equal(detail.material, '  Acero 304 ');
  assert.equal(detail.goal, 'Grabado profundo');
  assert.equal(detail.source, '40|800|5|100');
  assert.equal(detail.cells.length, 9);
  assert.deepEqual(plain(detail.cells[2]), { id: '1-3', power: '35', speed: '900' });
  // The payload is a copy: a listener that changes it cannot alter the grid.
  detail.cells[0].power = '99';
  press(page, '1-1');
  assert.equal(page.$('expPower').value, '35');
  page.close();
});

test('a cell press copies power and speed, keeps the grid usable, and a changed input makes it stale', () => {
  const page = openPage();
  const events = recordEvents(page);
  setValue(page, 'expFrequency', '30');
  setValue(page, 'expMaterial', 'Latón');
  generateGrid(page, '40', '800', '5', '100');
  const scrolls = [];
  page.$('expPower').scrollIntoView = (options) => scrolls.push(options);
  events.length = 0;

  press(page, '1-3');
  assert.equal(page.$('expPower').value, '35');
  assert.equal(page.$('expSpeed').value, '900');
  assert.equal(page.$('expFrequency').value, '30');
  assert.equal(page.$('expMaterial').value, 'Latón');
  assert.equal(page.$('gridStatus').textContent, TEXTS.selected);
  assert.deepEqual(drawnTable(page).buttons.filter((button) => button.selected).map((button) => button.id), ['1-3']);
  assert.deepEqual(plain(events), [{ name: 'nemra:grid-selected', detail: { id: '1-3' } }]);
  assert.deepEqual(plain(scrolls), [{ behavior: 'smooth', block: 'center' }]);

  // The grid is not recomputed around the pressed cell.
  press(page, '2-2');
  assert.equal(page.$('expPower').value, '40');
  assert.equal(page.$('expSpeed').value, '800');
  assert.deepEqual(drawnTable(page).rows, ['35%', '40%', '45%']);

  // Retyping the same text keeps the grid fresh; another text for the same number does not.
  setValue(page, 'expPower', '40');
  press(page, '3-1');
  assert.equal(page.$('gridStatus').textContent, TEXTS.selected);
  setValue(page, 'expPower', '45.0');
  events.length = 0;
  press(page, '2-2');
  assert.equal(page.$('gridStatus').textContent, TEXTS.stale);
  assert.ok(page.$('gridStatus').classList.contains('error'));
  assert.equal(page.$('expPower').value, '45.0');
  assert.equal(page.$('expSpeed').value, '700');
  assert.deepEqual(drawnTable(page).buttons.filter((button) => button.selected).map((button) => button.id), ['3-1']);
  assert.deepEqual(events, []);

  // A changed step makes it stale too; generating again makes it fresh.
  setValue(page, 'expPower', '45');
  setValue(page, 'gridSpeedStep', '50');
  press(page, '2-2');
  assert.equal(page.$('gridStatus').textContent, TEXTS.stale);
  page.$('gridGenerate').click();
  press(page, '2-2');
  assert.equal(page.$('gridStatus').textContent, TEXTS.selected);
  assert.deepEqual(page.errors, []);
  page.close();
});

test('the CSV export has the exact bytes, takes the form as it stands and follows the language for its name', async () => {
  const page = openPage();
  setValue(page, 'expMaterial', 'Acero "304", pulido');
  setValue(page, 'expGoal', 'Marcar');
  setValue(page, 'expPulse', '200');
  setValue(page, 'expHatch', '0.03');
  setValue(page, 'expPasses', '2');
  page.$('gridExport').click();
  assert.equal(page.downloads.length, 0, 'nothing to export before a grid stands');

  generateGrid(page, '40', '800', '5', '100');
  setValue(page, 'expGoal', 'Marcar oscuro');
  setValue(page, 'expPower', '41');
  page.$('gridExport').click();
  assert.equal(page.downloads.length, 1);
  const [download] = page.downloads;
  assert.equal(download.name, 'nemra-cuadricula-prueba.csv');
  assert.equal(download.type, 'text/csv;charset=utf-8');

  const cell = (id, power, speed) =>
    `"${id}","Acero ""304"", pulido","Marcar oscuro","${power}","${speed}","","200","0.03","2","user_planned_grid","unverified"`;
  const expected = [
    '"cell","material","goal","power_percent","speed_mm_s","frequency_khz","pulse_ns","hatch_mm","passes","origin","status"',
    cell('1-1', '35', '700'), cell('1-2', '35', '800'), cell('1-3', '35', '900'),
    cell('2-1', '40', '700'), cell('2-2', '40', '800'), cell('2-3', '40', '900'),
    cell('3-1', '45', '700'), cell('3-2', '45', '800'), cell('3-3', '45', '900')
  ].join('\r\n');
  const bytes = await downloadBytes(download);
  assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
  assert.equal(bytes.subarray(3).toString('utf8'), expected);

  chooseLanguage(page, 'en');
  page.$('gridExport').click();
  assert.equal(page.downloads[1].name, 'nemra-test-grid.csv');
  page.close();
});

// A spreadsheet reads a field that begins with =, +, -, @, a tab or a
// carriage return as a formula (a tab or CR it first drops): such a field
// leaves with a leading apostrophe, which spreadsheets take as "text". Each
// row: what the form holds, the exact CSV text of the first cell's row.
const FORMULA_CASES = [
  { title: 'a formula', material: '=1+1', row: `"1-1","'=1+1","Marcar","35","700","","","","","user_planned_grid","unverified"` },
  { title: 'a link formula, quotes doubled after the apostrophe', material: '=HYPERLINK("http://x.invalid/?a=1","clic")',
    row: `"1-1","'=HYPERLINK(""http://x.invalid/?a=1"",""clic"")","Marcar","35","700","","","","","user_planned_grid","unverified"` },
  { title: 'a plus sign', goal: '+52 marcar', row: `"1-1","Acero","'+52 marcar","35","700","","","","","user_planned_grid","unverified"` },
  { title: 'a minus sign', goal: '-oscuro', row: `"1-1","Acero","'-oscuro","35","700","","","","","user_planned_grid","unverified"` },
  { title: 'an at sign', material: '@SUM(A1:A9)', row: `"1-1","'@SUM(A1:A9)","Marcar","35","700","","","","","user_planned_grid","unverified"` },
  { title: 'a tab first', material: '\t=2*3', row: `"1-1","'\t=2*3","Marcar","35","700","","","","","user_planned_grid","unverified"` },
  { title: 'a negative number typed in a setting', frequency: '-5', row: `"1-1","Acero","Marcar","35","700","'-5","","","","user_planned_grid","unverified"` },
  // Everything else leaves exactly as it stands.
  { title: 'a space before the sign', material: ' =1+1', row: `"1-1"," =1+1","Marcar","35","700","","","","","user_planned_grid","unverified"` },
  { title: 'signs inside the text', material: 'Acero 304 = pulido', goal: 'a-b + c@d',
    row: `"1-1","Acero 304 = pulido","a-b + c@d","35","700","","","","","user_planned_grid","unverified"` },
  { title: 'an apostrophe of the user', material: "'ya texto", row: `"1-1","'ya texto","Marcar","35","700","","","","","user_planned_grid","unverified"` },
  { title: 'a full-width equals sign', material: '＝1+1', row: `"1-1","＝1+1","Marcar","35","700","","","","","user_planned_grid","unverified"` },
  { title: 'empty fields', material: '', goal: '', row: `"1-1","","","35","700","","","","","user_planned_grid","unverified"` }
];

test('a CSV field that begins like a formula gets a leading apostrophe; every other field leaves unchanged', async () => {
  const page = openPage();
  generateGrid(page, '40', '800', '5', '100');
  for (const [index, item] of FORMULA_CASES.entries()) {
    setValue(page, 'expMaterial', item.material ?? 'Acero');
    setValue(page, 'expGoal', item.goal ?? 'Marcar');
    setValue(page, 'expFrequency', item.frequency ?? '');
    page.$('gridExport').click();
    const lines = (await downloadText(page.downloads[index])).slice(1).split('\r\n');
    assert.equal(lines[0], '"cell","material","goal","power_percent","speed_mm_s","frequency_khz","pulse_ns","hatch_mm","passes","origin","status"', item.title);
    assert.equal(lines[1], item.row, item.title);
  }
  assert.deepEqual(page.errors, []);
  page.close();
});

test('a language change relabels the panel and redraws the table but keeps the status text', () => {
  const page = openPage();
  generateGrid(page, '40', '800', '5', '100');
  press(page, '2-2');
  chooseLanguage(page, 'en');
  const label = (key) => page.document.querySelector(`#gridLab [data-text="grid.${key}"]`).textContent;
  assert.equal(label('title'), 'Experimental test grid');
  assert.equal(label('generate'), 'Generate 3 × 3 grid');
  assert.equal(label('export'), 'Export grid CSV');
  assert.equal(label('pstep'), 'Power variation (percentage points)');
  const table = drawnTable(page);
  assert.equal(table.corner, 'Power ↓ / Speed →');
  assert.deepEqual(table.buttons.filter((button) => button.selected).map((button) => button.id), ['2-2']);
  assert.equal(page.$('gridStatus').textContent, TEXTS.selected);
  page.$('gridGenerate').click();
  assert.equal(page.$('gridStatus').textContent, 'Grid generated. Select a cell to copy its two variables to the test form.');
  assert.deepEqual(page.errors, []);
  page.close();
});
