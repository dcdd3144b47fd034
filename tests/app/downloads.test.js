'use strict';
// Exports in the real window: a page's blob download lands in the user's
// download folder under the page's name, and never replaces a file.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startApp, LAB_URL } = require('./harness');

// A button that exports through the pages' shared download helper, the way
// every module's export button does.
function placeExportButton(app, name, text) {
  return app.evaluate((fileName, body) => {
    document.getElementById('appTestExport')?.remove();
    const button = document.createElement('button');
    button.id = 'appTestExport';
    button.type = 'button';
    button.textContent = 'Exportar';
    button.style.cssText = 'position:fixed;top:8px;left:8px;z-index:2147483647;padding:12px';
    button.addEventListener('click', () => {
      window.__exportAccepted = NemraLab.offerDownload(body, fileName, 'application/json');
    });
    document.body.append(button);
    return '#appTestExport';
  }, name, text);
}

test('an export lands in the download folder and a second one gets " (1)"', async (t) => {
  const app = await startApp();
  t.after(() => app.dispose());
  await app.evaluate(() => { window.__stillHere = true; });
  assert.equal(fs.existsSync(app.downloadsDir), false, 'the program creates the folder itself');

  const first = JSON.stringify({ schema: 'nemra.ezcad2.machine', schema_version: 1, name: 'Fibra 30 W' }, null, 2);
  await app.click(await placeExportButton(app, 'nemra-mi-maquina.json', first));
  assert.equal(await app.evaluate(() => window.__exportAccepted), true);
  assert.equal(await app.waitForDownload('nemra-mi-maquina.json'), first);

  const second = JSON.stringify({ schema: 'nemra.ezcad2.machine', schema_version: 1, name: 'Fibra 50 W' }, null, 2);
  await app.click(await placeExportButton(app, 'nemra-mi-maquina.json', second));
  assert.equal(await app.waitForDownload('nemra-mi-maquina (1).json'), second);

  // The first file is untouched and nothing else was left behind.
  assert.equal(fs.readFileSync(path.join(app.downloadsDir, 'nemra-mi-maquina.json'), 'utf8'), first);
  assert.deepEqual(app.downloads(), ['nemra-mi-maquina (1).json', 'nemra-mi-maquina.json']);
  // The export did not take the window away from the page (and its unsaved form).
  assert.equal(await app.evaluate(() => window.__stillHere === true && location.href), LAB_URL);
});

test('a file the user already has of that name is never overwritten', async (t) => {
  const app = await startApp();
  t.after(() => app.dispose());
  fs.mkdirSync(app.downloadsDir, { recursive: true });
  const mine = path.join(app.downloadsDir, 'lab-nemra-ezcad2-respaldo-completo.json');
  fs.writeFileSync(mine, 'respaldo anterior del usuario');

  const backup = '{"schema":"nemra.ezcad2.full-backup"}';
  await app.click(await placeExportButton(app, 'lab-nemra-ezcad2-respaldo-completo.json', backup));
  assert.equal(await app.waitForDownload('lab-nemra-ezcad2-respaldo-completo (1).json'), backup);
  assert.equal(fs.readFileSync(mine, 'utf8'), 'respaldo anterior del usuario');
});

test('a name longer than the file system allows is shortened, never lost', async (t) => {
  const app = await startApp();
  t.after(() => app.dispose());

  // 255 bytes is the longest name the download folder's file system takes.
  const tooLong = 'nemra-' + 'ñ'.repeat(150) + '.json';  // 311 bytes
  await app.click(await placeExportButton(app, tooLong, '{"uno":1}'));
  const shortened = 'nemra-' + 'ñ'.repeat(122) + '.json';  // 255 bytes, no character cut in half
  assert.equal(await app.waitForDownload(shortened), '{"uno":1}');

  const atTheLimit = 'x'.repeat(250) + '.json';
  await app.click(await placeExportButton(app, atTheLimit, '{"dos":2}'));
  assert.equal(await app.waitForDownload(atTheLimit), '{"dos":2}');
  await app.click(await placeExportButton(app, atTheLimit, '{"tres":3}'));
  assert.equal(await app.waitForDownload('x'.repeat(246) + ' (1).json'), '{"tres":3}');
  assert.deepEqual(app.downloads(), [shortened, 'x'.repeat(246) + ' (1).json', atTheLimit].sort());
});
