'use strict';
// What a new user meets in the real window, in Spanish and in English: a
// first start greeted without an error, a notice that names where each
// download went, the native dialogs and the file chooser in the page's
// language whatever the desktop's, and feedback where the user is looking
// after a reuse from the library. Each case also leaves a picture of the
// window (NEMRA_PICTURES=folder keeps them) that was looked at by eye.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startApp, waitFor, fillFields, textOf, saveWindowPicture } = require('./harness');

const TITLE = 'Lab Nemra · EZCAD2';
const MACHINE_KEY = 'nemra.ezcad2.machine.v1';

/** The window's picture, or with { screen: true } the whole screen (a
 *  dialog placed without a window manager may lie beyond the window). */
async function picture(app, name, { screen = false } = {}) {
  const folder = process.env.NEMRA_PICTURES;
  if (!folder) return;
  fs.mkdirSync(folder, { recursive: true });
  if (screen) {
    await app.screenshot(path.join(folder, name + '.png'));
    return;
  }
  const raw = path.join(app.base, name + '-raw.png');
  await app.screenshot(raw);
  await saveWindowPicture(app, raw, path.join(folder, name + '.png'));
}

function until(app, id, expected) {
  return waitFor(async () => (await textOf(app, id)) === expected, { what: id + ' = ' + expected });
}

function chooseLanguage(app, language) {
  return fillFields(app, { language });
}

/** The machine panel's status line, its style and whether a retry stands. */
function machineStatus(app) {
  return app.evaluate(() => {
    const retry = document.getElementById('machineRetryProfile');
    const status = document.getElementById('status');
    return { text: status.textContent, kind: status.className, retry: Boolean(retry && !retry.hidden) };
  });
}

test('a first start greets with a neutral note; only a stored profile that cannot be read offers the retry', async (t) => {
  const app = await startApp();
  t.after(() => app.dispose());
  assert.deepEqual(await machineStatus(app),
    { text: 'No hay perfil guardado en esta computadora.', kind: 'lab-muted', retry: false });
  await app.evaluate(() => document.getElementById('status').scrollIntoView({ block: 'center' }));
  await picture(app, 'first-start');

  await fillFields(app, { name: 'Fibra 30 W', power: '30' });
  await app.click('#machineForm button[type="submit"]');
  assert.deepEqual(await machineStatus(app), { text: 'Perfil guardado correctamente.', kind: 'ok', retry: false });

  // A stored profile that cannot be read: the error and the retry; the save
  // that replaces it takes the retry away.
  await app.evaluate((key) => NemraStorageBackend.setItem(key, '{"schema":"nemra.ezcad2.machine",'), MACHINE_KEY);
  await app.restart();
  const broken = await machineStatus(app);
  assert.match(broken.text, /^El perfil guardado no tiene el formato esperado\. No se ha modificado\. \[PROFILE_PARSE: /);
  assert.equal(broken.kind, 'error');
  assert.equal(broken.retry, true);
  await app.evaluate(() => document.getElementById('status').scrollIntoView({ block: 'center' }));
  await picture(app, 'unreadable-profile');
  await app.click('#machineForm button[type="submit"]');
  assert.deepEqual(await machineStatus(app), { text: 'Perfil guardado correctamente.', kind: 'ok', retry: false });
});

test('every download ends with a notice naming its file and folder, in the page\'s language; a failure says so', async (t) => {
  const app = await startApp();
  t.after(() => app.dispose());
  const folder = app.downloadsDir;
  assert.deepEqual(await app.notices(), [], 'no notice before a download');

  const saved = [
    ['es', 'nemra-mi-maquina.json', 'Descarga guardada como «nemra-mi-maquina.json» en la carpeta ' + folder + '.', 'Abrir carpeta'],
    ['es', 'nemra-mi-maquina (1).json', 'Descarga guardada como «nemra-mi-maquina (1).json» en la carpeta ' + folder + '.', 'Abrir carpeta'],
    ['en', 'nemra-my-machine.json', 'Download saved as “nemra-my-machine.json” in the folder ' + folder + '.', 'Open folder']
  ];
  for (const [language, file, text, button] of saved) {
    await chooseLanguage(app, language);
    await app.click('#exportBtn');
    await app.waitForDownload(file);
    const notices = await waitFor(async () => {
      const shown = await app.notices();
      return shown.length === 1 && shown[0].text === text && shown;
    }, { what: 'the notice for ' + file });
    assert.equal(notices[0].type, 'info');
    assert.deepEqual(notices[0].buttons, [button]);
  }
  await picture(app, 'download-notice');

  // The notice follows a language switch; its button opens the folder
  // through the desktop's handler for folders.
  await chooseLanguage(app, 'es');
  const spanish = 'Descarga guardada como «nemra-my-machine.json» en la carpeta ' + folder + '.';
  await waitFor(async () => (await app.notices())[0].text === spanish, { what: 'the notice in Spanish' });
  await app.pressNotice('Abrir carpeta');
  await waitFor(() => app.recordedUrls().length === 1, { what: 'the folder opened' });
  // GIO hands a local folder to the handler as its path.
  assert.deepEqual(app.recordedUrls(), [folder]);

  // A download folder that cannot be made (a file stands in its place).
  fs.renameSync(folder, folder + '.kept');
  fs.writeFileSync(folder, 'not a folder');
  await app.click('#exportBtn');
  const failed = await waitFor(async () => {
    const shown = await app.notices();
    return shown.length === 1 && shown[0].type === 'error' && shown;
  }, { what: 'the failure notice' });
  assert.match(failed[0].text, new RegExp('^No se pudo guardar la descarga «nemra-mi-maquina\\.json» en la carpeta ' +
    folder.replace(/[.*+?^${}()|[\]\\]/g, '\\$&') + '\\. \\[DOWNLOAD: .+\\]$'));
  assert.deepEqual(failed[0].buttons, [], 'nothing to open');
  await picture(app, 'download-failed');
  // The window's height is the same with the notice: the page gives up the room.
  assert.equal((await app.window()).height, 600);
});

test('the window, its dialogs and the file chooser speak the page\'s language, not the desktop\'s', async (t) => {
  // An English desktop: the page starts in English and is switched to Spanish.
  const app = await startApp({ env: { LANG: 'en_US.UTF-8' } });
  t.after(() => app.dispose());
  assert.equal((await app.window()).title, TITLE);

  const cases = [
    ['en', ['Cancel', 'OK'], 'Choose backup…', ['Cancel', 'Open']],
    ['es', ['Cancelar', 'Aceptar'], 'Elegir respaldo…', ['Cancelar', 'Abrir']]
  ];
  for (const [language, dialogButtons, chooserTitle, chooserButtons] of cases) {
    await chooseLanguage(app, language);
    assert.equal(await app.evaluate(() => document.documentElement.lang), language);

    await app.evaluate(() => {
      document.getElementById('appTestAsk')?.remove();
      const button = document.createElement('button');
      button.id = 'appTestAsk';
      button.type = 'button';
      button.textContent = '?';
      button.addEventListener('click', () => { window.__answer = window.confirm('¿Seguro?'); });
      document.body.append(button);
    });
    await app.click('#appTestAsk', { wait: false });
    const dialog = await app.waitForDialog();
    assert.deepEqual([dialog.title, dialog.buttons], [TITLE, dialogButtons], language);
    if (language === 'es') await picture(app, 'confirm-es');
    await app.answer('ok');
    assert.equal(await waitFor(() => app.evaluate(() => window.__answer), { what: 'the answer' }), true);

    await app.click('#backupImportFile', { wait: false });
    const choosers = await waitFor(async () => {
      const open = await app.channel.command('choosers');
      return open.length > 0 && open;
    }, { what: 'the file chooser' });
    assert.deepEqual([choosers[0].title, choosers[0].buttons, choosers[0].modal], [chooserTitle, chooserButtons, true],
      language);
    if (language === 'es') await picture(app, 'chooser-es', { screen: true });
    await app.channel.command('choose', '');
    await waitFor(async () => (await app.channel.command('choosers')).length === 0, { what: 'the chooser to close' });
  }
});

test('a reuse from the library says so at the form, where the user is brought, and the count stays', async (t) => {
  const app = await startApp();
  t.after(() => app.dispose());
  await fillFields(app, { expMaterial: 'Latón', expGoal: 'mark', expPower: '35', expSpeed: '900' });
  await app.click('#expForm button[type="submit"]');
  await waitFor(async () => (await textOf(app, 'expStatus')).startsWith('Prueba guardada.'), { what: 'test saved' });
  await app.click('#libraryRefresh');
  await until(app, 'librarySummary', 'Registros: 1 / 1');
  await app.click('#libraryList [data-lib-reuse]');
  const seen = await waitFor(() => app.evaluate(() => {
    const note = document.getElementById('expStaged');
    const box = note.getBoundingClientRect();
    return !note.hidden && { text: note.textContent, inView: box.top >= 0 && box.bottom <= window.innerHeight };
  }), { what: 'the note at the form' });
  assert.deepEqual(seen, { text: 'Parámetros enviados a Mis pruebas. Revisa los campos antes de utilizarlos.', inView: true });
  assert.equal(await textOf(app, 'librarySummary'),
    'Registros: 1 / 1 · Parámetros enviados a Mis pruebas. Revisa los campos antes de utilizarlos.');
  await picture(app, 'reuse-at-form');
});
