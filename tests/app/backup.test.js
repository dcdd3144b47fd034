'use strict';
// The backup in the real window: data saved through the panels is backed up
// as a real download, the program starts again on an empty store, the file
// is chosen in GTK's own file chooser (a damaged copy first, then the same
// file mended), the restore is confirmed in the native dialog, the page
// really reloads, the backup panel, in view, says what came back, and every
// panel shows the data.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startApp, waitFor, fillFields: fill, textOf, saveWindowPicture, LAB_URL } = require('./harness');
const { execFileSync } = require('node:child_process');
const { QUOTA_RESTORE } = require('../fixtures/backup-files');

const FILE_NAME = 'lab-nemra-ezcad2-respaldo-completo.json';
const DATA_FOLDER = 'vav.ozudivid.aviva2';
const KEYS = [
  'nemra.ezcad2.machine.v1', 'nemra.ezcad2.language.v1', 'nemra.ezcad2.experiments.v1',
  'nemra.ezcad2.grid.results.v1', 'nemra.ezcad2.bridge.v1', 'nemra.ezcad2.candidates.v1',
  'nemra.ezcad2.dismissed-hypotheses.v1', 'nemra.ezcad2.experiment-links.v1', 'nemra.ezcad2.experiment-evidence.v1'
];
const PROFILE = { name: 'Fibra <b>del</b> taller', source: 'mopa', power: '60', lensX: '110', lensY: '110' };
const TEST_FORM = { expMaterial: 'Acero inoxidable', expGoal: 'mark text', expPower: '40', expSpeed: '800' };

function until(app, id, expected) {
  return waitFor(async () => (await textOf(app, id)) === expected, { what: id + ' = ' + expected });
}

function stored(app) {
  return app.evaluate((keys) => Object.fromEntries(keys.map((key) => [key, NemraStorageBackend.getItem(key)])), KEYS);
}

/** Opens the page's file chooser with a real click; resolves with the GTK dialogs open. */
async function openChooser(app) {
  await app.click('#backupImportFile', { wait: false });
  return waitFor(async () => {
    const open = await app.channel.command('choosers');
    return open.length > 0 && open;
  }, { what: 'the file chooser' });
}

async function saveEverything(app) {
  await fill(app, PROFILE);
  await app.click('#machineForm button[type="submit"]');
  await until(app, 'status', 'Perfil guardado correctamente.');

  await fill(app, TEST_FORM);
  await app.click('#gridGenerate');
  await app.click('#gridOutput [data-cell]');
  await fill(app, { reviewRating: 'good', reviewNotes: 'Borde <i>limpio</i>' });
  await app.click('#reviewSave');
  await until(app, 'reviewStatus', 'Resultado guardado en esta computadora.');

  await fill(app, { expObservation: 'Contraste bueno' });
  await app.click('#expForm button[type="submit"]');
  await waitFor(async () => (await textOf(app, 'expStatus')).startsWith('Prueba guardada.'), { what: 'test saved' });
}

test('save, back up, start on an empty store, restore through GTK\'s file chooser, and see every panel', async (t) => {
  const app = await startApp();
  t.after(() => app.dispose());

  await saveEverything(app);
  const saved = await stored(app);
  for (const key of KEYS.slice(0, 4)) assert.ok(saved[key], key + ' saved');

  await app.click('#backupExport');
  const file = path.join(app.downloadsDir, FILE_NAME);
  const backup = JSON.parse(await app.waitForDownload(FILE_NAME));
  const expectedStorage = Object.fromEntries(KEYS.filter((key) => saved[key] !== null).map((key) => [key, saved[key]]));
  assert.deepEqual(backup.storage, expectedStorage, 'every stored text exactly');
  assert.equal(await textOf(app, 'backupStatus'), 'Respaldo preparado. Conserva el archivo en un lugar seguro.');

  // A new installation: the same program on an empty store.
  await app.close();
  fs.rmSync(path.join(app.dirs.data, DATA_FOLDER), { recursive: true, force: true });
  await app.launch();
  const empty = await stored(app);
  assert.deepEqual(Object.keys(empty).filter((key) => empty[key] !== null), ['nemra.ezcad2.language.v1']);

  // The chooser is GTK's own, modal; cancelling it changes nothing.
  const choosers = await openChooser(app);
  assert.equal(choosers.length, 1);
  assert.equal(choosers[0].modal, true);
  await app.channel.command('choose', '');
  await waitFor(async () => (await app.channel.command('choosers')).length === 0, { what: 'the chooser to close' });
  assert.equal(await textOf(app, 'backupStatus'), '');
  assert.equal(await app.evaluate(() => document.getElementById('backupRestore').disabled), true);

  // A damaged file is rejected; mended, the same file chosen again is reviewed
  // (the engine sends no change for a chooser that still holds that file).
  const good = fs.readFileSync(file);
  fs.writeFileSync(file, good.subarray(0, 200));
  await openChooser(app);
  await app.channel.command('choose', file);
  await waitFor(async () => (await textOf(app, 'backupStatus')).startsWith('Respaldo no aceptado: SyntaxError'),
    { what: 'the damaged file rejected' });
  fs.writeFileSync(file, good);
  await openChooser(app);
  await app.channel.command('choose', file);
  await until(app, 'backupStatus', 'Archivo revisado; ningún dato se ha modificado.');
  assert.match(await textOf(app, 'backupReview'),
    /Puedes recuperar 4 apartados que aún no existen en esta computadora\. Los datos actuales permanecerán intactos\./);

  const since = app.channel.events.length;
  await app.click('#backupRestore', { wait: false });
  const dialog = await app.waitForDialog();
  assert.equal(dialog.text, '¿Recuperar 4 apartados vacíos? No se reemplazará ninguno existente.');
  await app.answer('ok');
  await app.channel.event((m) => m.event === 'load-started', since);
  await app.waitForLoad(LAB_URL, since);

  // The reloaded page says at the backup panel what came back, and shows it.
  await until(app, 'backupStatus',
    'Recuperación completada. Estos apartados vinieron del respaldo; los que ya tenías no cambiaron.');
  const account = await app.evaluate(() => {
    const box = document.getElementById('backupLab').getBoundingClientRect();
    return {
      lines: Array.from(document.querySelectorAll('#backupReview p, #backupReview li'), (line) => line.textContent),
      top: Math.round(box.top),
      // Scrolled to its top edge, which may fall a fraction of a pixel above the view.
      inView: box.top > -1 && box.top < window.innerHeight / 2
    };
  });
  assert.deepEqual(account.lines, ['Datos recuperados', 'Perfil de máquina: 1', 'Pruebas registradas: 1',
    'Resultados de cuadrículas: 1', 'Clasificación de pruebas: 1']);
  assert.ok(account.inView, 'the backup panel stands at the top of the window (top ' + account.top + ')');
  if (process.env.NEMRA_PICTURES) {
    const raw = path.join(app.base, 'restored-raw.png');
    await app.screenshot(raw);
    await saveWindowPicture(app, raw, path.join(process.env.NEMRA_PICTURES, 'restored.png'));
  }

  assert.deepEqual(await stored(app), saved);
  await until(app, 'status', 'Perfil recuperado.');
  assert.deepEqual(await app.evaluate((ids) => ids.map((id) => document.getElementById(id).value),
    Object.keys(PROFILE)), Object.values(PROFILE));
  const cards = await app.evaluate(() => Array.from(document.querySelectorAll('#expList .lab-entry'),
    (card) => card.textContent));
  assert.equal(cards.length, 1);
  assert.match(cards[0], /Observación: Contraste bueno/);
  // The library lists the test and the rated cell.
  assert.equal(await textOf(app, 'librarySummary'), 'Registros: 2 / 2');
  // Grid results come back when the same grid is generated again.
  await fill(app, TEST_FORM);
  await app.click('#gridGenerate');
  await until(app, 'reviewSummary', 'Celdas registradas: 1/9');
  assert.equal(await app.evaluate(() => document.querySelectorAll('b, i').length), 0);
});

const isRoot = typeof process.getuid === 'function' && process.getuid() === 0;

// The program's store writes a restore in one transaction: a full disk
// refuses all of it, and there is nothing to roll back (a roll-back would
// need room on that disk too).
test('a full disk refusing a restore leaves the store exactly as before', { skip: !isRoot && 'needs root to mount a small disk' }, async (t) => {
  const app = await startApp();
  t.after(async () => {
    try {
      execFileSync('umount', ['-l', app.dirs.data], { stdio: 'pipe' });
    } catch (error) {
      // not mounted
    }
    await app.dispose();
  });
  await app.close();
  execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=16m', 'tmpfs', app.dirs.data]);
  await app.launch();
  await fill(app, PROFILE);
  await app.click('#machineForm button[type="submit"]');
  await waitFor(async () => (await textOf(app, 'status')).startsWith('Perfil guardado correctamente.'), { what: 'saved' });
  const file = path.join(app.base, 'respaldo.json');
  fs.writeFileSync(file, QUOTA_RESTORE);
  await openChooser(app);
  await app.channel.command('choose', file);
  await until(app, 'backupStatus', 'Archivo revisado; ningún dato se ha modificado.');
  const everything = () => app.evaluate(() => {
    const out = {};
    for (const key of NemraStorageBackend.keys()) out[key] = NemraStorageBackend.getItem(key);
    return out;
  });
  const before = await everything();
  // Every write so far folded into the file, so that a new one needs room.
  const log = path.join(app.dirs.data, DATA_FOLDER, 'records.sqlite3-wal');
  await waitFor(() => fs.statSync(log).size === 0, { what: 'the log folded into the file' });
  const filler = path.join(app.dirs.data, 'filler');
  const fd = fs.openSync(filler, 'w');
  try {
    for (let size = 1 << 20; size >= 512; size >>= 1) {
      const chunk = Buffer.alloc(size, 7);
      try {
        for (;;) fs.writeSync(fd, chunk);
      } catch (error) {
        if (error.code !== 'ENOSPC') throw error;
      }
    }
  } finally {
    fs.closeSync(fd);
  }

  await app.click('#backupRestore', { wait: false });
  await app.waitForDialog();
  await app.answer('ok');
  await waitFor(async () => (await textOf(app, 'backupStatus')).startsWith('Error de recuperación'),
    { what: 'the restore to fail' });
  assert.equal(await textOf(app, 'backupStatus'), 'Error de recuperación: DiskFullError. ' +
    'Se intentó revertir la operación; revisa antes de continuar.');
  assert.deepEqual(await everything(), before, 'every entry as it was');
  fs.rmSync(filler);
  await app.restart();
  assert.deepEqual(await everything(), before, 'and so it stays on disk');
});


// A pipe (or a device, or a folder) never ends as a file does: the window
// refuses it before the engine or the page reads anything, the page says so,
// and the program still ends at once.
test('a pipe chosen as a backup is refused unread, and a close does not wait on it', async (t) => {
  const app = await startApp();
  t.after(() => app.dispose());
  const pipe = path.join(app.base, 'respaldo.json');
  execFileSync('mkfifo', [pipe]);
  await openChooser(app);
  await app.channel.command('choose', pipe);
  await until(app, 'backupStatus', 'Respaldo no aceptado: NOT_A_FILE');
  assert.equal(await app.evaluate(() => document.getElementById('backupRestore').disabled), true);
  const asked = Date.now();
  await app.close();
  assert.ok(Date.now() - asked < 5000, 'closed in ' + (Date.now() - asked) + ' ms');
});
