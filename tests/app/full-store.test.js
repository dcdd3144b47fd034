'use strict';
// The generated full stores (bench/store.js) fit the real window's Record
// store: every document is accepted, survives closing the window and
// starting again unchanged, and the Lab page starts on it without a fault.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startApp } = require('./harness');
const { generateStore, seedInPage, digestInPage, digestOf, KEYS } = require('../../bench/store');

test('both full stores fit, persist across a restart and the page starts on them', async (t) => {
  const app = await startApp();
  t.after(() => app.dispose());
  for (const variant of ['latin1', 'wide']) {
    const store = generateStore({ variant });
    const seeded = await app.evaluate(seedInPage, store);
    assert.deepEqual(seeded.failed, [], variant + ': every document accepted');
    await app.restart();
    assert.deepEqual(await app.evaluate(digestInPage), digestOf(store), variant + ': unchanged after a restart');
    const seen = await app.evaluate(() => ({
      machine: document.getElementById('status').className + ' ' + document.getElementById('status').textContent,
      cards: document.querySelectorAll('#expList article.lab-entry').length,
      notebook: document.getElementById('expStatus').textContent
    }));
    assert.deepEqual(seen, {
      machine: 'ok Perfil recuperado.',
      cards: Math.min(JSON.parse(store[KEYS.experiments]).length, 100),
      notebook: ''
    }, variant);
  }
});
