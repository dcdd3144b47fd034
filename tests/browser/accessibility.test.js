'use strict';
// Both pages checked with axe-core in a real engine, in both languages,
// empty and with records drawn in every panel: no violation of any impact,
// so no serious or critical one (the primary buttons' contrast among them),
// landmarks a screen reader can tell apart and no text outside a landmark;
// and so again once switched to the other language, with the switch's own
// status line showing and the page's language following.
// And every select of the Lab page keeps the drop-down arrow the
// page draws, so none of them reads as a text box.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { startBrowser, generateGrid } = require('./harness');
const { generateStore, latestGridPlan } = require('../../bench/store');

// Injected through the automation channel, which the pages' policy does not
// govern; the pages themselves still run under their own.
const AXE = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

let browser;
test.before(async () => { browser = await startBrowser(); });
test.after(async () => { await browser.close(); });

/** axe's violations on the page as it stands, each as "rule (impact): target, …". */
async function violations(page) {
  await page.evaluate(AXE);
  const result = await page.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
  return result.violations.map((v) => v.id + ' (' + v.impact + '): ' + v.nodes.map((node) => node.target.join(' ')).join(', '));
}

/** A small store of every kind of record the Lab page draws (a scale above
 *  one keeps the generator from padding the answers up to the quota). */
function smallStore(language) {
  return generateStore({ scale: 2, tests: 6, cells: 9, grids: 1, exchanges: 2, language });
}

/** The Lab page with the store seeded, every panel showing records: the
 *  journal, the library and its map, a generated grid with its review box,
 *  the catalog's reference, the saved exchanges and their proposals, a test
 *  card with its adjustments open. */
async function labWithRecords(language) {
  const store = smallStore(language);
  const opened = await browser.newPage({ locale: language === 'en' ? 'en-US' : 'es-MX' });
  const { page } = opened;
  await page.goto(browser.origin + '/index.html');
  await page.evaluate((entries) => {
    for (const [key, text] of entries) window.NemraStorageBackend.setItem(key, text);
  }, Object.entries(store));
  await page.reload();
  const plan = latestGridPlan(store);
  await generateGrid(page, { expMaterial: plan.material, expGoal: plan.goal, expPower: plan.power, expSpeed: plan.speed,
    gridPowerStep: plan.powerStep, gridSpeedStep: plan.speedStep });
  await page.locator('#gridReview:not([hidden])').waitFor();
  await page.click('#candidateRefresh');
  // A proposal with adjustments, so that its card can open them.
  await page.locator('#candidateList article').filter({ hasText: /Lista para planificar|Ready to plan/ }).first()
    .locator('.candidate-choose').click();
  await page.locator('#candidateSaved .candidate-open').first().click();
  await page.locator('#candidateSaved .candidate-row').first().waitFor();
  return opened;
}

/** Switches the page's select `id` to `language` as the user does; the
 *  page's lang and its declared content language must follow, and the
 *  status line beside the select must say so. */
async function switchTo(page, id, status, language) {
  await page.selectOption('#' + id, language);
  const declared = await page.evaluate(() => [document.documentElement.lang,
    document.querySelector('meta[http-equiv="content-language"]').getAttribute('content')]);
  assert.deepEqual(declared, [language, language]);
  assert.equal(await page.textContent('#' + status), language === 'en' ? 'The page is now in English.' : 'La página está ahora en español.');
}

for (const language of ['es', 'en']) {
  test('the Lab page in ' + language + ', empty and with records, has no accessibility violation', async () => {
    const empty = await browser.newPage({ locale: language === 'en' ? 'en-US' : 'es-MX' });
    await empty.page.goto(browser.origin + '/index.html');
    assert.equal(await empty.page.getAttribute('html', 'lang'), language);
    assert.deepEqual(await violations(empty.page), [], 'empty');
    await switchTo(empty.page, 'language', 'languageStatus', language === 'es' ? 'en' : 'es');
    assert.deepEqual(await violations(empty.page), [], 'empty, switched');
    assert.deepEqual(empty.problems, []);

    const full = await labWithRecords(language);
    assert.ok(await full.page.locator('#libraryList article').count() > 0, 'the library draws records');
    assert.deepEqual(await violations(full.page), [], 'with records');
    assert.deepEqual(full.problems, []);
  });

  test('the Help page in ' + language + ', closed and with every question open, has no accessibility violation', async () => {
    const { page, problems } = await browser.newPage({ locale: language === 'en' ? 'en-US' : 'es-MX' });
    await page.goto(browser.origin + '/ayuda-ezcad2.html');
    assert.equal(await page.getAttribute('html', 'lang'), language);
    assert.deepEqual(await violations(page), [], 'closed');
    await page.evaluate(() => document.querySelectorAll('details').forEach((details) => { details.open = true; }));
    assert.deepEqual(await violations(page), [], 'open');
    await switchTo(page, 'lang', 'langStatus', language === 'es' ? 'en' : 'es');
    assert.deepEqual(await violations(page), [], 'open, switched');
    assert.deepEqual(problems, []);
  });
}

test('every select of the Lab page, the review box\'s and the starting point\'s included, draws its arrow', async () => {
  const { page, problems } = await labWithRecords('es');
  const selects = await page.$$eval('select', (all) => all.map((select) => {
    const style = getComputedStyle(select);
    return { id: select.id, arrow: style.backgroundImage.includes('gradient'), room: style.paddingRight };
  }));
  for (const id of ['language', 'reviewCell', 'reviewRating', 'nemraReferenceMode', 'bridgeContext']) {
    assert.ok(selects.some((select) => select.id === id), id + ' is on the page');
  }
  assert.deepEqual(selects.filter((select) => !select.arrow || select.room !== '36px'), []);
  assert.deepEqual(problems, []);
});
