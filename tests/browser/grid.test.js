'use strict';
// The grid in a real engine: the CSV and the results file arrive as
// downloads with their names and exact bytes, and a pressed cell shows the
// selected look.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startBrowser, downloadFrom, generateGrid } = require('./harness');

const RESULTS_KEY = 'nemra.ezcad2.grid.results.v1';

let browser;
test.before(async () => { browser = await startBrowser(); });
test.after(async () => { await browser.close(); });

async function openWithGrid(language) {
  const opened = await browser.newPage({ locale: language === 'en' ? 'en-US' : 'es-MX' });
  const { page } = opened;
  await page.goto(browser.origin + '/index.html');
  if (language) await page.selectOption('#language', language);
  await generateGrid(page, {
    expMaterial: 'Acero "304", ñ', expGoal: 'Marcar', expPower: '12.3', expSpeed: '800', expPasses: '2', gridPowerStep: '0.1'
  });
  return opened;
}

test('the CSV download carries its name by language and its exact bytes', async () => {
  for (const language of ['es', 'en']) {
    const { page, problems } = await openWithGrid(language);
    const file = await downloadFrom(page, '#gridExport');
    assert.equal(file.name, language === 'en' ? 'nemra-test-grid.csv' : 'nemra-cuadricula-prueba.csv');
    const row = (id, power, speed) =>
      `"${id}","Acero ""304"", ñ","Marcar","${power}","${speed}","","","","2","user_planned_grid","unverified"`;
    const expected = Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from([
      '"cell","material","goal","power_percent","speed_mm_s","frequency_khz","pulse_ns","hatch_mm","passes","origin","status"',
      row('1-1', '12.2', '700'), row('1-2', '12.2', '800'), row('1-3', '12.2', '900'),
      row('2-1', '12.3', '700'), row('2-2', '12.3', '800'), row('2-3', '12.3', '900'),
      row('3-1', '12.4', '700'), row('3-2', '12.4', '800'), row('3-3', '12.4', '900')
    ].join('\r\n'), 'utf8')]);
    assert.deepEqual(file.bytes, expected);
    assert.deepEqual(problems, []);
  }
});

test('a pressed cell fills the form and shows the selected look', async () => {
  const { page, problems } = await openWithGrid();
  const cell = page.locator('#gridOutput button[data-cell="1-3"]');
  await cell.click();
  await page.locator('#gridOutput button.selected[data-cell="1-3"]').waitFor();
  assert.equal(await page.inputValue('#expPower'), '12.2');
  assert.equal(await page.inputValue('#expSpeed'), '900');
  const look = await page.locator('#gridOutput button.selected').evaluate((button) => {
    const style = getComputedStyle(button);
    return [style.backgroundColor, style.borderTopColor];
  });
  assert.deepEqual(look, ['rgb(31, 109, 87)', 'rgb(121, 217, 161)']);
  assert.deepEqual(problems, []);
});

test('the results download has its one name and the stored records, indented', async () => {
  const { page, problems } = await openWithGrid('en');
  await page.selectOption('#reviewCell', '2-2');
  await page.selectOption('#reviewRating', 'good');
  await page.fill('#reviewNotes', '  clean edge \u00e9  ');
  await page.click('#reviewSave');
  await page.locator('#reviewSummary', { hasText: 'Recorded cells: 1/9' }).waitFor();
  const stored = await page.evaluate((key) => window.localStorage.getItem(key), RESULTS_KEY);
  const file = await downloadFrom(page, '#reviewExport');
  assert.equal(file.name, 'nemra-resultados-cuadricula.json');
  const text = file.bytes.toString('utf8');
  const exported = JSON.parse(text);
  assert.equal(text, JSON.stringify(exported, null, 2));
  assert.deepEqual(Object.keys(exported), ['schema', 'version', 'exported_at', 'records']);
  assert.equal(exported.schema, 'nemra.ezcad2.grid.results');
  assert.deepEqual(exported.records, JSON.parse(stored));
  assert.equal(exported.records[0].notes, 'clean edge \u00e9');
  assert.equal(exported.records[0].material, 'Acero "304", ñ');
  assert.deepEqual(problems, []);
});
