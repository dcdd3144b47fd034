'use strict';
// The generated full stores (bench/store.js) seed a real engine and the Lab
// page starts on them without a fault, reading every document as its owner
// wrote it: the profile loads cleanly, the journal lists every test, the
// grid built again from a stored grid's values finds its stored results, and
// every stored answer still passes the contract. Not timed: the figures come
// from bench/full-store.js.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startBrowser, generateGrid } = require('./harness');
const { generateStore, seedInPage, digestInPage, digestOf, latestGridPlan, KEYS, QUOTA_BYTES, storeBytes } =
  require('../../bench/store');

let browser;
test.before(async () => { browser = await startBrowser(); });
test.after(async () => { await browser.close(); });

for (const variant of ['latin1', 'wide']) {
  test('the ' + variant + ' full store seeds and the page starts on it', async () => {
    const store = generateStore({ variant });
    assert.ok(storeBytes(store) <= QUOTA_BYTES, 'the store fits the quota as WebKit counts it');
    const { page, problems } = await browser.newPage();
    await page.goto(browser.origin + '/index.html');
    const seeded = await page.evaluate(seedInPage, store);
    assert.deepEqual(seeded.failed, []);
    await page.reload();
    assert.deepEqual(await page.evaluate(digestInPage), digestOf(store));

    const tests = JSON.parse(store[KEYS.experiments]);
    const exchanges = JSON.parse(store[KEYS.bridge]);
    const seen = await page.evaluate((bridgeKey) => ({
      machine: document.getElementById('status').className + ' ' + document.getElementById('status').textContent,
      cards: document.querySelectorAll('#expList article.lab-entry').length,
      notebook: document.getElementById('expStatus').textContent,
      catalog: document.getElementById('matApply').disabled,
      contract: JSON.parse(localStorage.getItem(bridgeKey))
        .filter((record) => record.parsed_response !== null)
        .every((record) => window.NemraContracts.response(record.parsed_response))
    }), KEYS.bridge);
    assert.equal(seen.machine, 'ok Perfil recuperado.');
    assert.equal(seen.cards, Math.min(tests.length, 100), 'the journal draws its first hundred');
    assert.equal(seen.notebook, '');
    assert.equal(seen.catalog, false, 'the catalog found a reference for the stored profile');
    assert.ok(exchanges.some((record) => record.parsed_response !== null));
    assert.equal(seen.contract, true);

    // The grid identity the page computes must be the one stored with the results.
    const plan = latestGridPlan(store);
    await generateGrid(page, { expMaterial: plan.material, expGoal: plan.goal, expPower: plan.power, expSpeed: plan.speed,
      gridPowerStep: plan.powerStep, gridSpeedStep: plan.speedStep });
    assert.equal(await page.textContent('#reviewSummary'), 'Celdas registradas: ' + plan.rated + '/9');

    // A save still fits, the notebook counts every stored test, and the
    // status line warns that the store is almost full.
    await page.fill('#expObservation', 'Prueba tras llenar el almacenamiento.');
    await page.click('#expForm button[type="submit"]');
    const saved = await page.textContent('#expStatus');
    assert.ok(saved.startsWith('Prueba guardada. Registros antes: ' + tests.length + ' · después: ' + (tests.length + 1) + '.'), saved);
    assert.match(saved, / Almacenamiento casi lleno: \d+(\.\d)?\u00A0MB de 5\u00A0MB\. Descarga un respaldo completo\.$/);
    assert.deepEqual(problems, []);
  });
}
