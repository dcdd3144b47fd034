'use strict';
// The machine and experiment forms in a real engine: the built-in constraint
// bounds that block a save, real downloads in both languages, the real
// OK / Cancel dialog of a delete, and dates in both locales.
process.env.TZ = 'UTC'; // inherited by the browser, so dates read the same on every machine

const test = require('node:test');
const assert = require('node:assert/strict');
const { startBrowser, downloadFrom, PLAIN_PAGE } = require('./harness');

const MACHINE_KEY = 'nemra.ezcad2.machine.v1';
const LOG_KEY = 'nemra.ezcad2.experiments.v1';

let browser;
test.before(async () => { browser = await startBrowser(); });
test.after(async () => { await browser.close(); });

async function openLab(storage = {}, options = {}) {
  const opened = await browser.openLab(storage, options);
  await opened.page.locator('#expList > *').first().waitFor();
  return opened;
}

function stored(page, key) {
  return page.evaluate((name) => window.localStorage.getItem(name), key);
}

function activeId(page) {
  return page.evaluate(() => document.activeElement && document.activeElement.id);
}

async function chooseLanguage(page, language) {
  await page.selectOption('#language', language);
  await page.waitForFunction((lang) => document.documentElement.lang === lang, language);
}

/** Clicks and returns the download it starts, with its name and text. */
async function download(page, selector) {
  const started = await downloadFrom(page, selector);
  return { name: started.name, url: started.url, text: started.bytes.toString('utf8') };
}

test('machine bounds: power and lens values outside the form limits block save and export', async () => {
  const { page, problems } = await openLab();
  let downloads = 0;
  page.on('download', () => { downloads += 1; });
  const cases = [
    ['power', '0.05', false], ['power', '0.1', true], ['power', '10000', true], ['power', '10001', false],
    ['lensX', '0.5', false], ['lensX', '1', true], ['lensX', '2000', true], ['lensX', '2001', false],
    ['lensY', '0.5', false], ['lensY', '2001', false], ['lensY', '2000', true]
  ];
  for (const [id, value, accepted] of cases) {
    const label = id + ' ' + value;
    await page.evaluate((key) => window.localStorage.removeItem(key), MACHINE_KEY);
    await page.fill('#' + id, value);
    await page.click('#machineForm button[type="submit"]');
    if (accepted) {
      assert.equal(JSON.parse(await stored(page, MACHINE_KEY))[id], Number(value), label);
      assert.equal(await page.textContent('#status'), 'Perfil guardado correctamente.', label);
      const before = downloads;
      const exported = await download(page, '#exportBtn');
      assert.equal(JSON.parse(exported.text)[id], Number(value), label);
      assert.equal(downloads, before + 1, label);
    } else {
      assert.equal(await stored(page, MACHINE_KEY), null, label + ': nothing written');
      assert.equal(await activeId(page), id, label + ': the hint points at the field');
      await page.evaluate(() => { document.getElementById('status').textContent = ''; });
      const before = downloads;
      await page.click('#exportBtn');
      assert.equal(await activeId(page), id, label + ': export points at the field too');
      assert.equal(await page.textContent('#status'), '', label + ': no message');
      assert.equal(downloads, before, label + ': no download');
    }
    await page.fill('#' + id, '');
  }
  assert.deepEqual(problems, []);
});

test('experiment bounds: a field outside its constraint blocks the save at that field', async () => {
  const { page, problems } = await openLab();
  const cases = [
    ['expPower', '-0.1', false], ['expPower', '0', true], ['expPower', '100', true], ['expPower', '100.1', false],
    ['expSpeed', '0', false], ['expSpeed', '0.001', true], ['expHatch', '0', false], ['expHatch', '0.001', true],
    ['expPasses', '0', false], ['expPasses', '1.5', false], ['expPasses', '100000', true], ['expPasses', '100001', false]
  ];
  const count = async () => JSON.parse((await stored(page, LOG_KEY)) || '[]').length;
  for (const [id, value, accepted] of cases) {
    const label = id + ' ' + value;
    const before = await count();
    await page.fill('#' + id, value);
    await page.click('#expForm button[type="submit"]');
    if (accepted) {
      assert.equal(await count(), before + 1, label);
      const log = JSON.parse(await stored(page, LOG_KEY));
      const member = { expPower: 'power_percent', expSpeed: 'speed_mm_s', expHatch: 'hatch_mm', expPasses: 'passes' }[id];
      assert.equal(log[log.length - 1][member], Number(value), label);
      assert.equal(await page.inputValue('#' + id), '', label + ': form reset');
    } else {
      assert.equal(await count(), before, label + ': nothing written');
      assert.equal(await activeId(page), id, label + ': the hint points at the field');
      assert.equal(await page.inputValue('#' + id), value, label + ': the value stays for correction');
      await page.fill('#' + id, '');
    }
  }
  assert.deepEqual(problems, []);
});

test('the silent constraint check shows nothing; the save points at the first failing field', async () => {
  const { page, problems } = await openLab();
  await page.fill('#expPasses', '0');
  await page.fill('#expPower', '101');
  await page.focus('#expMaterial');
  assert.equal(await page.evaluate(() => document.getElementById('expForm').checkValidity()), false);
  assert.equal(await activeId(page), 'expMaterial', 'the silent check moves nothing');
  await page.click('#expForm button[type="submit"]');
  assert.equal(await activeId(page), 'expPower', 'the first failing field in form order');
  assert.equal(await stored(page, LOG_KEY), null);
  assert.deepEqual(problems, []);
});

test('downloads carry their names and documents in both languages', async () => {
  const original = '{"schema":"nemra.ezcad2.machine","schema_version":1,"power":" 60"}';
  const log = [{ id: 'a', created_at: '2024-03-05T17:04:09.000Z', material: 'latón', power_percent: 40 }];
  const { page, context, problems } = await openLab({ [MACHINE_KEY]: original, [LOG_KEY]: JSON.stringify(log) });
  await page.fill('#name', '  Fibra 30  ');
  await page.selectOption('#source', 'fiber');

  const files = {};
  for (const language of ['es', 'en']) {
    await chooseLanguage(page, language);
    files[language] = {
      machine: await download(page, '#exportBtn'),
      backup: await download(page, '#machineBackupOriginal'),
      journal: await download(page, '#expExport')
    };
  }
  assert.deepEqual([files.es.machine.name, files.es.backup.name, files.es.journal.name],
    ['nemra-mi-maquina.json', 'nemra-perfil-original-respaldo.json', 'nemra-bitacora-ezcad2.json']);
  assert.deepEqual([files.en.machine.name, files.en.backup.name, files.en.journal.name],
    ['nemra-my-machine.json', 'nemra-perfil-original-respaldo.json', 'nemra-ezcad2-journal.json']);
  assert.equal(await page.textContent('#expStatus'), 'Journal ready to download.');

  for (const language of ['es', 'en']) {
    const { machine, backup, journal } = files[language];
    const profile = JSON.parse(machine.text);
    assert.equal(machine.text, JSON.stringify(profile, null, 2));
    assert.equal(profile.name, 'Fibra 30');
    assert.equal(profile.source, 'fiber');
    assert.equal(profile.power, null);
    assert.equal(backup.text, original, 'the stored text, unchanged');
    const exported = JSON.parse(journal.text);
    assert.equal(journal.text, JSON.stringify(exported, null, 2));
    assert.equal(exported.schema, 'nemra.ezcad2.journal');
    assert.deepEqual(exported.records, log);
  }
  assert.equal(await stored(page, MACHINE_KEY), original, 'exports never save');

  // The temporary address is released shortly after the download starts.
  // The Lab page may not fetch (its policy allows no connections), so a
  // page of the same origin without that policy looks.
  const url = files.en.machine.url;
  const plain = await context.newPage();
  await plain.goto(browser.origin + PLAIN_PAGE);
  const kept = await page.evaluate(() => URL.createObjectURL(new Blob(['sigue'])));
  assert.equal(await plain.evaluate(async (address) => (await fetch(address)).text(), kept), 'sigue',
    'the plain page can read an address the Lab page still holds');
  await plain.waitForFunction(async (address) => {
    try { await fetch(address); return false; } catch (error) { return true; }
  }, url, { polling: 200 });
  assert.deepEqual(problems, []);
});

test('delete answers the real dialog: Cancel keeps the test, OK deletes it', async () => {
  const log = [
    { id: 'keep', created_at: '2024-01-01T00:00:00.000Z', material: 'uno' },
    { id: 'gone', created_at: '2024-01-02T00:00:00.000Z', material: 'dos' }
  ];
  const { page, problems } = await openLab({ [LOG_KEY]: JSON.stringify(log) });
  const messages = [];
  page.once('dialog', (dialog) => { messages.push(dialog.message()); dialog.dismiss(); });
  await page.click('#expList .lab-entry >> nth=0 >> button');
  assert.equal(await stored(page, LOG_KEY), JSON.stringify(log));
  assert.equal(await page.locator('#expList .lab-entry').count(), 2);

  page.once('dialog', (dialog) => { messages.push(dialog.message()); dialog.accept(); });
  await page.click('#expList .lab-entry >> nth=0 >> button');
  await page.waitForFunction(() => document.querySelectorAll('#expList .lab-entry').length === 1);
  assert.deepEqual(JSON.parse(await stored(page, LOG_KEY)), [log[0]]);
  assert.equal(await page.textContent('#expStatus'), 'Prueba eliminada.');
  assert.deepEqual(messages, ['¿Eliminar esta prueba definitivamente?', '¿Eliminar esta prueba definitivamente?']);
  assert.deepEqual(problems, []);
});

test('journal dates follow the page language, not the browser locale', async () => {
  const log = [{ id: 'a', created_at: '2024-03-05T17:04:09.000Z', material: 'acero' }];
  const { page, problems } = await openLab({ [LOG_KEY]: JSON.stringify(log) }, { locale: 'en-US' });
  const dateLine = async () => (await page.textContent('#expList .lab-entry strong')).replace(/\s/g, ' ');
  await chooseLanguage(page, 'es');
  assert.equal(await dateLine(), '5/3/2024, 5:04:09 p.m.');
  await chooseLanguage(page, 'en');
  assert.equal(await dateLine(), '3/5/2024, 5:04:09 PM');
  assert.deepEqual(problems, []);
});
