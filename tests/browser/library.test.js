'use strict';
// The library in a real engine: a save in another page of the same browser
// reaches the list through the storage notification, search with the
// engine's own Unicode decomposition, stored markup that stays text, the
// reuse bringing the test form into view, and the choices folding on a
// narrow window.
process.env.TZ = 'UTC';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startBrowser } = require('./harness');
const { KEYS, STORE, SEARCHES, identity } = require('../fixtures/library-cases');

let browser;
test.before(async () => { browser = await startBrowser(); });
test.after(async () => { await browser.close(); });

function openLab(storage, options) {
  return browser.openLab(storage, options);
}

function summary(page) {
  return page.textContent('#librarySummary');
}

/** The note code of each card in list order (the fixture's notes are "n-" + code). */
function codes(page) {
  return page.$$eval('#libraryList article', (cards) => cards.map((card) => {
    const notes = Array.from(card.children).find((line) => /^(Observaciones|Notes): /.test(line.textContent));
    return notes ? notes.textContent.replace(/^[^:]+: n-/, '') : null;
  }));
}

test('a save in another page of the same browser shows up without a refresh', async () => {
  const { page, context, problems } = await openLab(STORE);
  assert.equal(await summary(page), 'Registros: 11 / 11');
  const other = await context.newPage();
  other.on('pageerror', (error) => problems.push('pageerror: ' + error.message));
  await other.goto(browser.origin + '/index.html');

  await other.fill('#expMaterial', 'Latón cepillado');
  await other.fill('#expPower', '55');
  await other.fill('#expSpeed', '1200');
  await other.fill('#expObservation', 'n-new');
  await other.click('#expForm button[type="submit"]');
  assert.match(await other.textContent('#expStatus'), /^Prueba guardada\./);
  await page.waitForFunction(() => document.getElementById('librarySummary').textContent === 'Registros: 12 / 12');
  assert.deepEqual((await codes(page)).slice(0, 2), ['new', 't5']);

  // A rated cell saved there reaches the rating choice here.
  await page.selectOption('#libraryRating', 'good');
  assert.deepEqual(await codes(page), ['c1']);
  await other.fill('#expMaterial', 'Latón cepillado');
  await other.fill('#expPower', '55');
  await other.fill('#expSpeed', '1200');
  await other.click('#gridGenerate');
  await other.selectOption('#reviewRating', 'good');
  await other.fill('#reviewNotes', 'n-cell');
  await other.click('#reviewSave');
  assert.equal(await other.textContent('#reviewStatus'), 'Resultado guardado en esta computadora.');
  await page.waitForFunction(() => document.getElementById('librarySummary').textContent === 'Registros: 2 / 13');
  assert.deepEqual(await codes(page), ['cell', 'c1']);
  const cell = await page.$$eval('#libraryList article:first-child p', (lines) => lines.map((line) => line.textContent));
  assert.deepEqual(cell.slice(0, 6), ['Celda de cuadrícula · 1-1', cell[1], 'Material: Latón cepillado',
    'Objetivo: Sin indicar', 'Equipo: Sin indicar', 'Resultado: Prometedor']);
  assert.deepEqual(problems, []);
});

test('search and choices in a real engine, the fixture table in full', async () => {
  const { page, problems } = await openLab(STORE);
  for (const [title, term, type, rating, expected] of SEARCHES) {
    await page.selectOption('#libraryType', type);
    await page.selectOption('#libraryRating', rating);
    await page.fill('#libraryQuery', term);
    assert.deepEqual(await codes(page), expected, title);
    assert.equal(await summary(page), 'Registros: ' + expected.length + ' / 11', title);
  }
  // Decomposed and composed spellings find each other.
  await page.selectOption('#libraryType', 'all');
  await page.selectOption('#libraryRating', 'all');
  await page.fill('#libraryQuery', 'N\u0303ANDU\u0301');
  assert.deepEqual(await codes(page), ['c5']);
  assert.deepEqual(problems, []);
});

test('stored markup stays text and runs nothing', async () => {
  const tag = '<img src=x onerror="window.__hit=1">';
  const tests = [{ material: tag, goal: tag, observation: tag, created_at: '2024-01-01T00:00:00.000Z', machine_profile: { name: tag } }];
  const cells = [{ grid_key: identity(tag), cell_id: tag, material: tag, notes: tag, updated_at: '2024-01-02T00:00:00.000Z' }];
  const { page, problems } = await openLab({ [KEYS.experiments]: JSON.stringify(tests), [KEYS.results]: JSON.stringify(cells) });
  assert.equal(await summary(page), 'Registros: 2 / 2');
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  assert.equal(await page.locator('img').count(), 0);
  assert.equal(await page.evaluate(() => window.__hit), undefined);
  assert.equal(await page.textContent('#libraryList article:nth-child(2) p:nth-child(3)'), 'Material: ' + tag);
  assert.deepEqual(problems, []);
});

test('reuse fills the form and scrolls the experiment panel into view', async () => {
  const { page, problems } = await openLab(STORE);
  await page.fill('#expFrequency', '45');
  await page.fill('#expObservation', 'previa');
  await page.fill('#libraryQuery', 'n-c1');
  await page.click('#libraryList article button');
  const seen = await page.evaluate(() => ({
    values: ['expMaterial', 'expGoal', 'expPower', 'expSpeed', 'expFrequency', 'expObservation']
      .map((id) => document.getElementById(id).value),
    top: Math.round(document.getElementById('experimentLab').getBoundingClientRect().top)
  }));
  assert.deepEqual(seen.values, ['brass', 'mark', '35', '900', '45', '']);
  assert.ok(seen.top >= 0 && seen.top <= 20, 'panel at the top: ' + seen.top);

  // Pressed again from further down, it scrolls there again.
  await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
  await page.click('#libraryList article button');
  const top = await page.evaluate(() => Math.round(document.getElementById('experimentLab').getBoundingClientRect().top));
  assert.ok(top >= 0 && top <= 20, 'panel at the top again: ' + top);
  const reused = 'Parámetros enviados a Mis pruebas. Revisa los campos antes de utilizarlos.';
  assert.equal(await summary(page), 'Registros: 1 / 11 · ' + reused, 'the count stays');
  assert.equal(await page.textContent('#expStaged'), reused, 'and the form says it too');
  assert.deepEqual(problems, []);
});

test('the two choices stand side by side, and one above the other at 450 pixels or less', async () => {
  for (const [width, stacked] of [[800, false], [451, false], [450, true], [360, true]]) {
    const { page } = await openLab(null, { viewport: { width, height: 700 } });
    const [type, rating, query] = await Promise.all(['#libraryType', '#libraryRating', '#libraryQuery']
      .map((selector) => page.locator(selector).boundingBox()));
    assert.equal(rating.y > type.y, stacked, width + ' px');
    assert.ok(Math.abs(query.width - (stacked ? type.width : type.width * 2 + 9)) < 2, width + ' px: search spans both columns');
  }
});
