'use strict';
// The backup in a real engine: the shared table of bad and sound files
// chosen through a real file input, the download's bytes, a restore that
// really reloads the page, and a restore that runs into the engine's own
// storage quota part-way and leaves the store exactly as it was.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startBrowser, downloadBytes } = require('./harness');
const {
  SCHEMA, KEYS, ORDER, FULL_STORE, ES, REJECTED, REVIEWED, QUOTA_RESTORE, fillLeavingRoom
} = require('../fixtures/backup-files');

const FILE_NAME = 'lab-nemra-ezcad2-respaldo-completo.json';

let browser;
test.before(async () => { browser = await startBrowser(); });
test.after(async () => { await browser.close(); });

function openLab(storage = {}) {
  return browser.openLab(storage);
}

function storeOf(page) {
  return page.evaluate(() => {
    const out = {};
    for (let i = 0; i < localStorage.length; i += 1) out[localStorage.key(i)] = localStorage.getItem(localStorage.key(i));
    return out;
  });
}

/** Chooses a file through the real input and waits for the verdict on the status line. */
async function choose(page, text) {
  await page.evaluate(() => { document.getElementById('backupStatus').textContent = ''; });
  await page.setInputFiles('#backupImportFile', { name: 'respaldo.json', mimeType: 'application/json',
    buffer: Buffer.from(text, 'utf8') });
  await page.waitForFunction(() => document.getElementById('backupStatus').textContent !== '');
  return page.evaluate(() => ({
    status: document.getElementById('backupStatus').textContent,
    hidden: document.getElementById('backupReview').hidden,
    disabled: document.getElementById('backupRestore').disabled,
    lines: Array.from(document.querySelectorAll('#backupReview > p, #backupReview li'), (node) => node.textContent)
  }));
}

test('the shared table of bad files: each rejected whole, nothing written, no element made', async () => {
  const { page, problems } = await openLab({ [KEYS.machine]: FULL_STORE[KEYS.machine] });
  const before = await storeOf(page);
  const elements = await page.evaluate(() => document.getElementsByTagName('*').length);
  for (const { title, text, code, codeStart } of REJECTED) {
    const seen = await choose(page, text);
    if (code) assert.equal(seen.status, ES.rejected + code, title);
    else assert.ok(seen.status.startsWith(ES.rejected + codeStart), title + ': ' + seen.status);
    assert.deepEqual([seen.hidden, seen.disabled, seen.lines], [true, true, []], title);
  }
  assert.deepEqual(await storeOf(page), before);
  assert.equal(await page.evaluate(() => document.getElementsByTagName('*').length), elements);
  assert.notEqual(await page.title(), 'pwned');
  assert.deepEqual(problems, []);
});

test('the shared table of sound files: the same reviews as in the page tests', async () => {
  for (const { title, store, text, lines, restores } of REVIEWED) {
    const { page, problems } = await openLab(store);
    const seen = await choose(page, text);
    assert.equal(seen.status, ES.reviewed, title);
    assert.deepEqual(seen.lines, lines, title);
    assert.equal(seen.disabled, restores.length === 0, title);
    assert.deepEqual(problems, []);
    await page.close();
  }
});

test('export, then restore into an empty store: the page really reloads on the restored data', async () => {
  const source = await openLab(FULL_STORE);
  const [started] = await Promise.all([source.page.waitForEvent('download'), source.page.click('#backupExport')]);
  assert.equal(started.suggestedFilename(), FILE_NAME);
  const text = (await downloadBytes(started)).toString('utf8');
  const storage = Object.fromEntries(ORDER.map((key) => [key, FULL_STORE[key]]));
  const exportedAt = JSON.parse(text).exported_at;
  assert.equal(text, JSON.stringify({ schema: SCHEMA, version: 1, exported_at: exportedAt, storage }, null, 2));
  assert.deepEqual(source.problems, []);

  const { page, problems } = await openLab();
  await choose(page, text);
  const dialogs = [];
  page.on('dialog', (dialog) => { dialogs.push(dialog.message()); dialog.accept(); });
  await Promise.all([page.waitForEvent('load'), page.click('#backupRestore')]);
  assert.deepEqual(dialogs, ['¿Recuperar 8 secciones vacías? No se reemplazará ninguna existente.']);
  assert.deepEqual(await storeOf(page), FULL_STORE);
  await page.locator('#expList article').nth(1).waitFor();
  assert.equal(await page.locator('#expList article').count(), 2);
  assert.equal(await page.inputValue('#name'), JSON.parse(FULL_STORE[KEYS.machine]).name);
  assert.equal(await page.locator('img').count(), 0);
  // The reloaded page says what came back, at the backup panel, brought into view.
  assert.equal(await page.textContent('#backupStatus'),
    'Recuperación completada. Estos apartados vinieron del respaldo; los que ya tenías no cambiaron.');
  assert.equal(await page.locator('#backupReview li').count(), 8);
  await page.waitForFunction(() => Math.abs(document.getElementById('backupLab').getBoundingClientRect().top) < 2);
  assert.deepEqual(problems, []);
});

test('the engine\'s own quota refusing a write part-way: the store is left exactly as before', async () => {
  const { page, problems } = await openLab();
  await page.evaluate(fillLeavingRoom);
  const file = QUOTA_RESTORE;
  const seen = await choose(page, file);
  assert.equal(seen.disabled, false);
  const before = await storeOf(page);
  page.on('dialog', (dialog) => dialog.accept());
  await page.click('#backupRestore');
  const status = await page.textContent('#backupStatus');
  assert.match(status, /^Error de recuperación: QuotaExceededError nemra\.ezcad2\.bridge\.v1\. Se intentó revertir/);
  const after = await storeOf(page);
  assert.equal(Object.keys(after).length, Object.keys(before).length);
  assert.ok(Object.keys(before).every((key) => after[key] === before[key]), 'every entry as it was');
  assert.deepEqual(problems, []);
});
