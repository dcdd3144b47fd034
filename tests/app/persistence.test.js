'use strict';
// The Record store in the real program: kept in the data folder named by the
// identifier, and still there after the window is closed and opened again.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startApp } = require('./harness');

const LANGUAGE_KEY = 'nemra.ezcad2.language.v1';

function languageState(app) {
  return app.evaluate((key) => ({
    select: document.getElementById('language').value,
    stored: NemraStorageBackend.getItem(key),
    lang: document.documentElement.lang
  }), LANGUAGE_KEY);
}

test('the language choice survives closing the window and starting again', async (t) => {
  const app = await startApp();
  t.after(() => app.dispose());
  // LANG=es_MX.UTF-8 and nothing stored: the page starts in Spanish.
  assert.equal((await languageState(app)).select, 'es');

  // Chosen the way a user does it: the select changes and announces it.
  await app.evaluate(() => {
    const select = document.getElementById('language');
    select.value = 'en';
    select.dispatchEvent(new Event('change', { bubbles: true }));
  });
  assert.deepEqual(await languageState(app), { select: 'en', stored: 'en', lang: 'en' });

  await app.restart();
  assert.deepEqual(await languageState(app), { select: 'en', stored: 'en', lang: 'en' });
  // The page did not merely fall back to the system language: that is Spanish.
  assert.equal(await app.evaluate(() => navigator.language), 'es-MX');
});

test('a record written just before the window closes is kept, in the identifier\'s folder', async (t) => {
  const app = await startApp();
  t.after(() => app.dispose());

  const record = JSON.stringify([{ id: 'b1f7', created_at: '2026-05-12T10:00:00.000Z', material: 'Acero 304' }]);
  // Written and closed at once: nothing may depend on a later flush timer.
  await app.evaluate((text) => NemraStorageBackend.setItem('nemra.app-test.last-second', text), record);
  const status = await app.close();
  assert.equal(status.code, 0, 'a normal close ends the program normally');

  const folder = path.join(app.dirs.data, 'vav.ozudivid.aviva2');
  assert.equal(fs.existsSync(folder), true, 'website data lives under XDG_DATA_HOME/vav.ozudivid.aviva2');

  await app.launch();
  assert.equal(await app.evaluate(() => NemraStorageBackend.getItem('nemra.app-test.last-second')), record);
});
