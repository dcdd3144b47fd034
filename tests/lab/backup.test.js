'use strict';
// Full backup and restore: the exported file byte for byte, exports refused
// over unreadable stores, every kind of bad file rejected with nothing
// written, the review of sound files, and restores that write only missing
// keys and undo themselves completely when a write fails part-way.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage, downloadText, chooseLanguage } = require('./harness');
const {
  SCHEMA, KEYS, ORDER, HOSTILE, FULL_STORE, ES, REJECTED, REVIEWED, backupText
} = require('../fixtures/backup-files');

const FILE_NAME = 'lab-nemra-ezcad2-respaldo-completo.json';
const ISO = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/;
const MAX = 10 * 1024 * 1024;
const NAVIGATION = /Not implemented: navigation/;
const RESTORED = 'Recuperación completada. Mostrando tus datos…';
const failedRestore = (code) =>
  'Error de recuperación: ' + code + '. Se intentó revertir la operación; revisa antes de continuar.';
const confirmText = (n) => '¿Recuperar ' + n + ' secciones vacías? No se reemplazará ninguna existente.';

async function waitFor(check, what) {
  const deadline = Date.now() + 5000;
  while (!check()) {
    if (Date.now() > deadline) throw new Error('timed out waiting for ' + what);
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
}

function fileOf(page, content, name = 'respaldo.json') {
  return new page.window.File([content], name, { type: 'application/json' });
}

/** Chooses a file in the backup's file chooser and waits for the verdict. */
async function choose(page, content) {
  const input = page.$('backupImportFile');
  const status = page.$('backupStatus');
  if (content !== null) status.textContent = '';
  const files = content === null ? [] : [typeof content === 'string' ? fileOf(page, content) : content];
  Object.defineProperty(input, 'files', { value: files, configurable: true });
  input.dispatchEvent(new page.window.Event('change', { bubbles: true }));
  if (content !== null) await waitFor(() => status.textContent !== '', 'the review');
  return status.textContent;
}

/** The review as lines: paragraphs and list items in order. */
function reviewLines(page) {
  const lines = [];
  for (const child of page.$('backupReview').children) {
    if (child.tagName === 'UL') for (const item of child.children) lines.push(item.textContent);
    else lines.push(child.textContent);
  }
  return lines;
}

function assertIdle(page) {
  assert.equal(page.$('backupReview').hidden, true);
  assert.equal(page.$('backupReview').childNodes.length, 0);
  assert.equal(page.$('backupRestore').disabled, true);
}

function pageErrors(page) {
  return page.errors.filter((error) => !NAVIGATION.test(error.message));
}

function reloads(page) {
  return page.errors.filter((error) => NAVIGATION.test(error.message)).length;
}

/** Seeds in an order unlike the section order, to show the file imposes its own. */
function reversed(store) {
  return Object.fromEntries(Object.entries(store).reverse());
}

// ---- Export ---------------------------------------------------------------------

test('the export carries every stored section as its exact text, in section order', async () => {
  const page = openPage({ storage: reversed(FULL_STORE) });
  const before = page.store();
  page.$('backupExport').click();

  assert.equal(page.$('backupStatus').textContent, 'Respaldo preparado. Conserva el archivo en un lugar seguro.');
  assert.ok(page.$('backupStatus').classList.contains('lab-muted'));
  assert.equal(page.downloads.length, 1);
  assert.equal(page.downloads[0].name, FILE_NAME);
  assert.equal(page.downloads[0].type, 'application/json');
  const text = await downloadText(page.downloads[0]);
  const exportedAt = JSON.parse(text).exported_at;
  assert.match(exportedAt, ISO);
  const storage = {};
  for (const key of ORDER) storage[key] = FULL_STORE[key];
  assert.equal(text, JSON.stringify({ schema: SCHEMA, version: 1, exported_at: exportedAt, storage }, null, 2));
  assert.deepEqual(page.store(), before);
  assert.deepEqual(pageErrors(page), []);
  page.close();
});

test('an empty store exports an empty storage, which a review then rejects', async () => {
  // A store that refuses even the language choice stays empty.
  const page = openPage({ refuseWrites: KEYS.language });
  assert.deepEqual(page.store(), {});
  page.$('backupExport').click();
  const text = await downloadText(page.downloads[0]);
  const file = { schema: SCHEMA, version: 1, exported_at: JSON.parse(text).exported_at, storage: {} };
  assert.equal(text, JSON.stringify(file, null, 2));
  assert.equal(await choose(page, text), ES.rejected + 'UNKNOWN_KEY');
  assertIdle(page);
  page.close();
});

test('an unreadable stored section stops the export whole and changes nothing', () => {
  const cases = [
    { key: KEYS.bridge, text: '', code: 'JSON ' + KEYS.bridge },
    { key: KEYS.experiments, text: '[{"id":"t1"},', code: 'JSON ' + KEYS.experiments },
    { key: KEYS.machine, text: '{"schema":"otro"}', code: 'MACHINE' },
    { key: KEYS.gridResults, text: '{"results":[]}', code: 'ARRAY ' + KEYS.gridResults },
    { key: KEYS.links, text: '[{},"texto"]', code: 'RECORD ' + KEYS.links },
    { key: KEYS.dismissed, text: '[null]', code: 'DISMISSED' },
    { key: KEYS.language, text: 'ES', code: 'LANG' }
  ];
  for (const { key, text, code } of cases) {
    const page = openPage({ storage: FULL_STORE });
    // Written after the start, as another page would: the language core
    // settles the language key on start.
    page.window.localStorage.setItem(key, text);
    const before = page.store();
    page.$('backupExport').click();
    assert.equal(page.$('backupStatus').textContent, 'No se pudo preparar el respaldo: ' + code, key);
    assert.ok(page.$('backupStatus').classList.contains('error'));
    assert.equal(page.downloads.length, 0, key);
    assert.deepEqual(page.store(), before, key);
    assert.deepEqual(pageErrors(page), []);
    page.close();
  }
});

test('a store that cannot be read stops the export with the store\'s own description', () => {
  const page = openPage({
    storage: FULL_STORE,
    storageHook: {
      getItem(key, real) {
        if (key === KEYS.candidates) throw new Error('blocked');
        return real(key);
      }
    }
  });
  page.$('backupExport').click();
  assert.equal(page.$('backupStatus').textContent, 'No se pudo preparar el respaldo: Error');
  assert.equal(page.downloads.length, 0);
  page.close();
});

// ---- Bad files --------------------------------------------------------------------

test('every bad file is rejected whole: a clear message, nothing written, no element made', async () => {
  const page = openPage({ storage: { [KEYS.machine]: FULL_STORE[KEYS.machine] } });
  const before = page.store();
  const elements = page.document.getElementsByTagName('*').length;
  for (const { title, text, code, codeStart } of REJECTED) {
    const status = await choose(page, text);
    if (code) assert.equal(status, ES.rejected + code, title);
    else assert.ok(status.startsWith(ES.rejected + codeStart), title + ': ' + status);
    assert.ok(page.$('backupStatus').classList.contains('error'), title);
    assertIdle(page);
    page.$('backupRestore').click();
    assert.deepEqual(page.store(), before, title);
    assert.equal(page.document.getElementsByTagName('*').length, elements, title);
  }
  assert.equal(page.document.querySelectorAll('img, script:not([src])').length,
    page.document.querySelectorAll('script:not([src])').length);
  assert.notEqual(page.document.title, 'pwned');
  assert.deepEqual(page.confirms, []);
  assert.deepEqual(pageErrors(page), []);
  page.close();
});

test('a rejected file forgets the review before it', async () => {
  const page = openPage();
  await choose(page, backupText({ [KEYS.experiments]: '[]' }));
  assert.equal(page.$('backupRestore').disabled, false);
  await choose(page, backupText({ [KEYS.experiments]: '{}' }));
  assertIdle(page);
  page.$('backupRestore').disabled = false; // even a forced press finds no plan
  page.$('backupRestore').click();
  assert.deepEqual(page.confirms, []);
  assert.equal(page.store()[KEYS.experiments], undefined);
  // Choosing no file at all clears the review and keeps the status line.
  await choose(page, backupText({ [KEYS.experiments]: '[]' }));
  await choose(page, null);
  assertIdle(page);
  assert.equal(page.$('backupStatus').textContent, ES.reviewed);
  page.close();
});

test('the size limit: 10 MB exactly is read, one byte more and 20 MB are refused unread', async () => {
  const page = openPage();
  const body = backupText({ [KEYS.experiments]: '[]' });
  const padded = (size) => body + ' '.repeat(size - Buffer.byteLength(body));
  assert.equal(await choose(page, padded(MAX)), ES.reviewed);
  assert.equal(page.$('backupRestore').disabled, false);

  for (const size of [MAX + 1, 20 * 1024 * 1024]) {
    const file = fileOf(page, padded(size));
    assert.equal(file.size, size);
    assert.equal(await choose(page, file), ES.tooLarge);
    assert.ok(page.$('backupStatus').classList.contains('error'));
    assertIdle(page);
  }
  assert.equal(page.store()[KEYS.experiments], undefined);
  page.close();
});

// ---- Review and restore -----------------------------------------------------------

test('sound files are reviewed section by section; a confirmed restore writes only missing keys, exactly', async () => {
  for (const { title, store, text, lines, restores } of REVIEWED) {
    const page = openPage({ storage: store });
    const before = page.store();
    assert.equal(await choose(page, text), ES.reviewed, title);
    assert.ok(page.$('backupStatus').classList.contains('lab-muted'));
    assert.equal(page.$('backupReview').hidden, false);
    assert.deepEqual(reviewLines(page), lines, title);
    assert.equal(page.$('backupReview').querySelector('p strong').textContent, 'Respaldo revisado');
    assert.equal(page.$('backupRestore').disabled, restores.length === 0, title);
    assert.deepEqual(page.store(), before, title + ': the review wrote nothing');

    page.$('backupRestore').click();
    if (restores.length === 0) {
      assert.deepEqual(page.confirms, [], title);
      page.close();
      continue;
    }
    assert.deepEqual(page.confirms, [confirmText(restores.length)], title);
    const storage = JSON.parse(text).storage;
    const expected = { ...before };
    for (const key of restores) expected[key] = storage[key];
    assert.deepEqual(page.store(), expected, title);
    assert.equal(page.$('backupStatus').textContent, RESTORED);
    assertIdle(page);
    assert.equal(page.$('backupImportFile').value, '');
    assert.equal(reloads(page), 1, title + ': the page reloads');
    assert.deepEqual(pageErrors(page), []);
    page.close();
  }
});

test('cancelling the confirmation keeps the review and writes nothing; OK then restores', async () => {
  let answer = false;
  const page = openPage({ confirm: () => answer });
  await choose(page, backupText(FULL_STORE));
  const before = page.store();
  const lines = reviewLines(page);
  page.$('backupRestore').click();
  assert.deepEqual(page.store(), before);
  assert.deepEqual(reviewLines(page), lines);
  assert.equal(page.$('backupRestore').disabled, false);
  assert.equal(page.$('backupStatus').textContent, ES.reviewed);

  answer = true;
  page.$('backupRestore').click();
  assert.deepEqual(page.store(), { ...FULL_STORE, [KEYS.language]: before[KEYS.language] });
  page.close();
});

test('a write refused at the Nth key, for every N, leaves the store exactly as before', async () => {
  const plan = ORDER.filter((key) => key !== KEYS.language);
  for (let n = 1; n <= plan.length; n += 1) {
    let armed = false;
    let writes = 0;
    const page = openPage({
      storage: { [KEYS.language]: 'es' },
      storageHook: {
        setItem(key, value, real) {
          if (armed && (writes += 1) === n) {
            throw new page.window.DOMException('The quota has been exceeded.', 'QuotaExceededError');
          }
          return real(key, value);
        }
      }
    });
    await choose(page, backupText(FULL_STORE));
    const before = page.store();
    armed = true;
    page.$('backupRestore').click();
    assert.equal(writes, n, 'the restore stops at the refused write');
    assert.deepEqual(page.store(), before, 'N = ' + n);
    assert.equal(page.$('backupStatus').textContent, failedRestore('QuotaExceededError ' + plan[n - 1]));
    assert.ok(page.$('backupStatus').classList.contains('error'));
    assertIdle(page);
    assert.equal(reloads(page), 0);
    assert.deepEqual(pageErrors(page), []);
    page.close();
  }
});

test('the rollback never removes what another page wrote meanwhile', async () => {
  let armed = false;
  let writes = 0;
  const page = openPage({
    storageHook: {
      setItem(key, value, real) {
        if (armed && (writes += 1) === 3) {
          // Another instance replaces the first restored section, then the store fills up.
          real(KEYS.machine, '{"schema":"nemra.ezcad2.machine","name":"otra"}');
          throw new page.window.DOMException('full', 'QuotaExceededError');
        }
        return real(key, value);
      }
    }
  });
  await choose(page, backupText(FULL_STORE));
  const before = page.store();
  armed = true;
  page.$('backupRestore').click();
  assert.deepEqual(page.store(), { ...before, [KEYS.machine]: '{"schema":"nemra.ezcad2.machine","name":"otra"}' });
  page.close();
});

test('a planned section that appears elsewhere stops the restore', async (t) => {
  await t.test('before the confirmation: nothing is asked or written', async () => {
    const page = openPage();
    await choose(page, backupText(FULL_STORE));
    page.window.localStorage.setItem(KEYS.dismissed, '["otra"]');
    const before = page.store();
    page.$('backupRestore').click();
    assert.deepEqual(page.confirms, []);
    assert.deepEqual(page.store(), before);
    assert.equal(page.$('backupStatus').textContent,
      'Los datos cambiaron durante la revisión. Vuelve a seleccionar el archivo.');
    assertIdle(page);
    page.close();
  });

  await t.test('while the confirmation is open: the keys written before it are removed again', async () => {
    let page = null;
    page = openPage({
      confirm() {
        page.window.localStorage.setItem(KEYS.bridge, '[]');
        return true;
      }
    });
    await choose(page, backupText(FULL_STORE));
    const before = page.store();
    page.$('backupRestore').click();
    assert.deepEqual(page.store(), { ...before, [KEYS.bridge]: '[]' });
    assert.equal(page.$('backupStatus').textContent, failedRestore('CHANGED ' + KEYS.bridge));
    assert.equal(reloads(page), 0);
    page.close();
  });
});

test('a full round trip: back up, restore into an empty store, and every panel starts on the data', async () => {
  const source = openPage({ storage: FULL_STORE });
  source.$('backupExport').click();
  const file = await downloadText(source.downloads[0]);
  source.close();

  const target = openPage({ languages: ['en-US'] });
  await choose(target, file);
  target.$('backupRestore').click();
  assert.equal(reloads(target), 1);
  const restored = target.store();
  target.close();
  assert.deepEqual(restored, { ...FULL_STORE, [KEYS.language]: 'en' });

  // The page as it starts again after the reload.
  const page = openPage({ storage: restored });
  assert.equal(page.$('name').value, 'Fibra ' + HOSTILE);
  assert.equal(page.$('expList').querySelectorAll('article').length, 2);
  assert.ok(page.$('expList').textContent.includes('Borde limpio — 良好'));
  assert.equal(page.document.querySelectorAll('img').length, 0);
  assert.notEqual(page.document.title, 'pwned');
  assert.deepEqual(pageErrors(page), []);
  page.close();
});

test('after the restore\'s reload the backup panel says what came back, in view, once', async () => {
  const source = openPage({ storage: FULL_STORE });
  source.$('backupExport').click();
  const file = await downloadText(source.downloads[0]);
  source.close();

  // The store already holds a profile: the restore fills the other sections.
  const target = openPage({ storage: { [KEYS.machine]: FULL_STORE[KEYS.machine] } });
  await choose(target, file);
  target.$('backupRestore').click();
  assert.equal(reloads(target), 1);
  const carried = target.window.history.state;
  const restored = target.store();
  target.close();
  assert.equal(JSON.stringify(carried).includes(HOSTILE), false, 'no text of the file crosses the reload');

  // The page as it starts again: the account, then nothing on a later start.
  for (const [title, state, expected] of [
    ['after the restore', carried, true],
    ['a later reload', null, false],
    ['a state the page did not write', { nemraRestored: [{ key: 'x', count: 'many' }] }, false]
  ]) {
    const page = openPage({ storage: restored, historyState: state });
    const scrolled = [];
    page.window.HTMLElement.prototype.scrollIntoView = function () { scrolled.push(this.id); };
    page.window.dispatchEvent(new page.window.Event('load'));
    if (!expected) {
      assertIdle(page);
      assert.equal(page.$('backupStatus').textContent, '', title);
      page.close();
      continue;
    }
    assert.equal(page.$('backupStatus').textContent,
      'Recuperación completada. Estos apartados vinieron del respaldo; los que ya tenías no cambiaron.');
    assert.ok(page.$('backupStatus').classList.contains('ok'));
    assert.equal(page.$('backupReview').hidden, false);
    const lines = Array.from(page.$('backupReview').querySelectorAll('p, li'), (line) => line.textContent);
    assert.equal(lines[0], 'Datos recuperados');
    // Every section but the profile and the language, which the store held.
    assert.equal(lines.length - 1, Object.keys(FULL_STORE).length - 2);
    assert.ok(!lines.some((line) => /^(Perfil de máquina|Idioma):/.test(line)));
    assert.ok(lines.includes('Pruebas registradas: 2'), lines.join(' | '));
    assert.equal(page.$('backupRestore').disabled, true);
    assert.deepEqual(scrolled, ['backupLab'], 'brought into view again once the page has loaded');
    assert.equal(page.window.history.state, null, 'said once');
    assert.deepEqual(pageErrors(page), []);
    page.close();
  }
});

// ---- Language and gauge -------------------------------------------------------------

test('a language change relabels the fixed texts; a shown review and status keep theirs', async () => {
  const page = openPage();
  await choose(page, backupText(FULL_STORE));
  const lines = reviewLines(page);
  chooseLanguage(page, 'en');
  assert.deepEqual(['backupTitle', 'backupIntro', 'backupExport', 'backupChooseLabel', 'backupRestore']
    .map((id) => page.$(id).textContent), [
    'Backup and restore',
    'Save all module data to one JSON. Review before restoring: existing records are never overwritten.',
    'Download full JSON backup',
    'Choose backup JSON to review',
    'Confirm restore of missing data'
  ]);
  assert.deepEqual(reviewLines(page), lines);
  assert.equal(page.$('backupStatus').textContent, ES.reviewed);

  const counted = REVIEWED.find((entry) => entry.title.startsWith('cards, links'));
  for (const [key, value] of Object.entries(counted.store)) page.window.localStorage.setItem(key, value);
  await choose(page, counted.text);
  assert.deepEqual(reviewLines(page).slice(-4), [
    'Some areas have no data in this backup. Available records can still be preserved.',
    'There are 3 records with incomplete source information. They will be preserved but not treated as verified tests.',
    'You can restore 4 missing areas in this browser. Current data will remain unchanged.',
    'Restoration does not merge histories. For a complete transfer, use a new installation after backing up the current browser.'
  ]);
  assert.equal(reviewLines(page)[2], 'Recorded tests: 3');
  assert.equal(page.$('backupStatus').textContent, 'File reviewed; no data has been changed.');
  page.close();
});

test('the gauge shows the store\'s size as the engine counts it, and the quota', () => {
  const half = 2.5 * 1024 * 1024;
  const cases = [
    // Latin-1 texts count one byte a character, any wider character makes it two.
    { value: 'ñ'.repeat(half), language: 'es', expected: 'Espacio usado en este navegador: 2.5 MB de 5 MB (50 %).' },
    { value: '良'.repeat(half / 2), language: 'es', expected: 'Espacio usado en este navegador: 2.5 MB de 5 MB (50 %).' },
    { value: '良'.repeat(half), language: 'en', expected: 'Storage used in this browser: 5 MB of 5 MB (100%).' }
  ];
  for (const { value, language, expected } of cases) {
    const page = openPage({ storage: { x: value, [KEYS.language]: language } });
    assert.equal(page.$('backupGauge').textContent, expected);
    page.close();
  }
  // A small store in kilobytes, rounded up: 1,028 bytes with the language choice.
  const page = openPage({ storage: { x: 'a'.repeat(1000) } });
  assert.equal(page.$('backupGauge').textContent, 'Espacio usado en este navegador: 2 KB de 5 MB (0 %).');
  chooseLanguage(page, 'en');
  assert.equal(page.$('backupGauge').textContent, 'Storage used in this browser: 2 KB of 5 MB (0%).');
  page.close();
});
