'use strict';
// The program's own Record store in the real window: the one-time move from
// the engine's storage, a power cut right after a save, a second launch, and
// the faults of the disk under it (full, read-only, a damaged file), each
// followed by a restart to see what is really on disk.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { startApp, waitFor, fillFields, textOf, TEST_PROGRAM } = require('./harness');
const { windowsTitled } = require('./window-manager');
const {
  STORE_FILE, isRoot, storeFolder, sha256, filesUnder, seedEarlierCopy, removeStore, everything,
  saveProfile, saveTest, mount, unmount, fillDisk
} = require('./store-rows');

const { KEYS } = require('../fixtures/backup-files');

test('the first start with the program\'s store moves the engine\'s copy in, byte for byte, and leaves it as it was', async (t) => {
  const app = await startApp();
  t.after(() => app.dispose());
  const seeded = {
    [KEYS.machine]: JSON.stringify({ schema: 'nemra.ezcad2.machine', name: 'Fibra — “norte”', source: 'mopa' }),
    [KEYS.language]: 'es',
    [KEYS.experiments]: JSON.stringify([{ id: 'a1', created_at: '2026-05-12T10:00:00.000Z', material: 'Acero → 304 😀' }]),
    [KEYS.gridResults]: '[]',
    [KEYS.bridge]: '[]',
    [KEYS.links]: JSON.stringify([{ experiment_id: 'a1', note: 'Ω' }])
  };
  await app.close();
  removeStore(app);
  seedEarlierCopy(app, seeded);
  const earlier = filesUnder(path.join(storeFolder(app), 'localstorage'));

  await app.launch();
  const after = await app.evaluate((keys) => ({
    kind: NemraStorageBackend.status().kind,
    native: Object.fromEntries(keys.map((key) => [key, NemraStorageBackend.getItem(key)])),
    note: document.getElementById('backupStore').textContent
  }), Object.keys(seeded));
  assert.equal(after.kind, 'native');
  assert.deepEqual(after.native, seeded, 'every key byte for byte');
  assert.match(after.note, /^Tus registros \(6 apartados\) pasaron del almacenamiento del motor web/);
  assert.equal(await textOf(app, 'status'), 'Perfil recuperado.');
  await app.close();
  assert.deepEqual(filesUnder(path.join(storeFolder(app), 'localstorage')), earlier, 'the earlier copy untouched, byte for byte');

  // Moved once: a later change of the engine's copy is never taken in again.
  seedEarlierCopy(app, { [KEYS.language]: 'en' });
  await app.launch();
  assert.equal(await app.evaluate((key) => NemraStorageBackend.getItem(key), KEYS.language), 'es');
  assert.equal(await app.evaluate(() => document.getElementById('backupStore').hidden), true);
  // The gauge names the file's size and the disk's free space, the latter in
  // the unit a person reads at a glance.
  const free = fs.statfsSync(storeFolder(app));
  const gib = (free.bavail * free.bsize) / 2 ** 30;
  const gauge = await textOf(app, 'backupGauge');
  assert.match(gauge, /^Tus registros ocupan \d+\u00A0KB; quedan \d+(\.\d+)?\u00A0(GB|MB) libres en el disco\.$/);
  assert.equal(gauge.endsWith('\u00A0GB libres en el disco.'), gib >= 1, gauge);
});

test('a power cut right after a save\'s success line loses nothing, 30 times over', async (t) => {
  const app = await startApp();
  t.after(() => app.dispose());
  const TRIALS = 30;
  for (let trial = 1; trial <= TRIALS; trial += 1) {
    await saveTest(app, 'corte ' + trial);
    await waitFor(async () => (await textOf(app, 'expStatus')).startsWith('Prueba guardada. Registros antes: ' +
      (trial - 1) + ' · después: ' + trial + '.'), { what: 'save ' + trial });
    await app.powerCut();
    await app.launch();
    const log = await app.evaluate((key) => JSON.parse(NemraStorageBackend.getItem(key)), KEYS.experiments);
    assert.equal(log.length, trial, 'trial ' + trial);
    assert.equal(log.filter((record) => record.observation === 'corte ' + trial).length, 1);
  }
});

test('a second launch brings the running window to the front and ends', async (t) => {
  const app = await startApp();
  t.after(() => app.dispose());
  const env = { ...app.programEnvironment() };
  delete env.NEMRA_TEST_SOCKET;
  const since = app.channel.events.length;
  const second = spawn(TEST_PROGRAM, [], { env, stdio: 'ignore' });
  const status = await new Promise((resolve) => second.once('exit', (code, signal) => resolve({ code, signal })));
  assert.deepEqual(status, { code: 0, signal: null });
  await app.channel.event((m) => m.event === 'activate', since, 10000);
  assert.equal((await windowsTitled(app.display, 'Lab Nemra · EZCAD2')).length, 1, 'still one window');
  assert.equal(await app.evaluate(() => document.readyState), 'complete', 'the first window still answers');
});

// ---- Faults of the disk -----------------------------------------------------------


/** A small tmpfs as the data home; `unmount` removes it. */
function smallDisk(app, size) {
  mount(['-t', 'tmpfs', '-o', 'size=' + size, 'tmpfs', app.dirs.data]);
}

async function profileSaved(app) {
  await saveProfile(app);
  // On a small disk the line goes on to warn that little room is left.
  await waitFor(async () => (await textOf(app, 'status')).startsWith('Perfil guardado correctamente.'),
    { what: 'profile saved' });
}

test('faults of the disk: every failed write says so, and nothing stored is lost or changed', { skip: !isRoot && 'needs root to mount a small disk' }, async (t) => {
  const rows = [
    {
      name: 'disk full during the work',
      async fault(app) { return { filler: fillDisk(app.dirs.data) }; },
      restartUnder: false
    },
    {
      name: 'disk full before the start',
      async fault(app) {
        // The engine's earlier copy, as an earlier version of the program left it.
        await app.close();
        seedEarlierCopy(app, { 'nemra.ezcad2.language.v1': 'es' });
        const earlier = filesUnder(path.join(storeFolder(app), 'localstorage'));
        const filler = fillDisk(app.dirs.data);
        await app.launch();
        assert.match(await textOf(app, 'backupGauge'), /solo quedan .* libres en el disco/);
        return { filler, earlier };
      },
      restartUnder: false
    },
    {
      name: 'a read-only data folder',
      async fault(app) {
        await app.close();
        // The engine's helper processes end a moment after the window and
        // may still hold a file of the folder open for writing.
        await waitFor(() => {
          try {
            mount(['-o', 'remount,ro', app.dirs.data]);
            return true;
          } catch (error) {
            if (!/busy/.test(String(error.stderr || error.message))) throw error;
            return false;
          }
        }, { timeout: 10000, what: 'the data folder made read-only' });
        await app.launch();
        assert.match(await textOf(app, 'backupStore'), /^El archivo de registros no admite cambios \(ReadOnlyError\)/);
        assert.equal(await textOf(app, 'status'), 'Perfil recuperado.', 'what is stored is still shown');
        return { readOnly: true };
      }
    }
  ];
  for (const row of rows) {
    await t.test(row.name, async (st) => {
      const app = await startApp();
      st.after(() => {
        unmount(app);
        return app.dispose();
      });
      await app.close();
      smallDisk(app, '24m');
      await app.launch();
      await profileSaved(app);
      const before = await everything(app);

      const made = await row.fault(app);
      await saveTest(app, 'sin espacio');
      await waitFor(async () => /^No se pudo guardar\. .*\[STORAGE_WRITE: (DiskFullError|ReadOnlyError)\]$/
        .test(await textOf(app, 'expStatus')), { what: 'the save to fail' });
      await fillFields(app, { name: 'Otro nombre' });
      await app.click('#machineForm button[type="submit"]');
      await waitFor(async () => /\[STORAGE_WRITE: (DiskFullError|ReadOnlyError)\]$/.test(await textOf(app, 'status')),
        { what: 'the profile save to fail' });

      await app.close();
      if (made.earlier) {
        assert.deepEqual(filesUnder(path.join(storeFolder(app), 'localstorage')), made.earlier,
          'the engine\'s earlier copy neither deleted nor rewritten');
      }
      if (made.filler) fs.rmSync(made.filler);
      if (made.readOnly) mount(['-o', 'remount,rw', app.dirs.data]);
      await app.launch();
      assert.deepEqual(await everything(app), before, 'the store as it was before the fault');
    });
  }
});

test('a damaged store file is set aside unchanged and named on the page', async (t) => {
  const damages = [
    { name: 'its header overwritten', engineCopy: JSON.stringify([{ id: 'old1', created_at: '2025-01-01T00:00:00.000Z' }]), damage: (file) => { const fd = fs.openSync(file, 'r+'); fs.writeSync(fd, Buffer.alloc(100, 0x41), 0, 100, 0); fs.closeSync(fd); } },
    { name: 'truncated to half', damage: (file) => fs.truncateSync(file, Math.floor(fs.statSync(file).size / 2)) },
    { name: 'empty', damage: (file) => fs.truncateSync(file, 0) },
    { name: 'a folder in its place', damage: (file) => { fs.rmSync(file); fs.mkdirSync(file); fs.writeFileSync(path.join(file, 'x'), 'x'); } }
  ];
  for (const row of damages) {
    await t.test(row.name, async (st) => {
      const app = await startApp();
      st.after(() => app.dispose());
      await profileSaved(app);
      // Enough records that the file spans many pages.
      await app.evaluate((key) => NemraStorageBackend.setItem(key, JSON.stringify(Array.from({ length: 400 },
        (_, i) => ({ id: 'r' + i, created_at: '2026-01-01T00:00:00.000Z', notes: 'ñ'.repeat(200) })))), KEYS.experiments);
      // Once the program has folded its log into the file, the file alone
      // holds everything: damage to it cannot hide behind the log.
      const file = path.join(storeFolder(app), STORE_FILE);
      await waitFor(() => fs.statSync(file + '-wal').size === 0, { what: 'the log folded into the file' });
      await app.close();
      // The engine's earlier copy, as an earlier version of the program left it.
      if (row.engineCopy) seedEarlierCopy(app, { [KEYS.experiments]: row.engineCopy });
      row.damage(file);
      const damaged = fs.statSync(file).isDirectory() ? null : sha256(file);

      await app.launch();
      const note = await textOf(app, 'backupStore');
      const moved = fs.readdirSync(storeFolder(app)).filter((name) => name.startsWith(STORE_FILE + '.damaged-'));
      assert.equal(moved.filter((name) => !name.endsWith('-wal') && !name.endsWith('-shm')).length, 1, 'set aside once');
      const aside = path.join(storeFolder(app), moved.find((name) => !name.endsWith('-wal') && !name.endsWith('-shm')));
      assert.ok(note.startsWith('El archivo de registros estaba dañado (DamagedStoreError) y se apartó sin modificarlo: ' +
        aside + '.'), note);
      if (damaged) assert.equal(sha256(aside), damaged, 'the damaged file unchanged');
      assert.equal(await textOf(app, 'status'), 'No hay perfil guardado en esta computadora.');

      if (row.engineCopy) {
        // The engine's earlier copy, from before the first move-in, can fill
        // the new store's empty sections; the damaged file stays as it was.
        assert.equal(await textOf(app, 'backupEngineRestore'), 'Recuperar la copia anterior del motor web (1 apartado)');
        const since = app.channel.events.length;
        await app.click('#backupEngineRestore', { wait: false });
        const dialog = await app.waitForDialog();
        assert.match(dialog.text, /^¿Recuperar 1 apartado de la copia anterior del motor web\?/);
        await app.answer('ok');
        await app.waitForLoad(undefined, since);
        assert.equal(await app.evaluate((key) => NemraStorageBackend.getItem(key), KEYS.experiments), row.engineCopy);
        assert.equal(await app.evaluate(() => document.getElementById('backupEngineRestore').hidden), true);
      }

      // The new store takes writes, and the damaged file is never written to.
      await profileSaved(app);
      await app.restart();
      assert.equal(await textOf(app, 'status'), 'Perfil recuperado.');
      if (damaged) assert.equal(sha256(aside), damaged);
    });
  }
});

// ---- Past the engine's quota ----------------------------------------------------------

test('20,000 tests and 20,000 rated cells in wide text are kept, read back after a restart, backed up and restored', async (t) => {
  const { generateStore, seedInPage, digestInPage, digestOf } = require('../../bench/store');
  const store = generateStore({ variant: 'wide', scale: 10, tests: 20000, cells: 20000, exchanges: 100 });
  const app = await startApp();
  t.after(() => app.dispose());
  const seeded = await app.evaluate(seedInPage, store);
  assert.deepEqual(seeded.failed, []);
  await app.restart();
  assert.deepEqual(await app.evaluate(digestInPage), digestOf(store), 'unchanged after a restart');
  assert.equal(await textOf(app, 'status'), 'Perfil recuperado.');

  const FILE_NAME = 'lab-nemra-ezcad2-respaldo-completo.json';
  await app.click('#backupExport');
  // A file this large arrives in pieces: whole once it reads as JSON.
  const backup = await waitFor(() => {
    try {
      return JSON.parse(fs.readFileSync(path.join(app.downloadsDir, FILE_NAME), 'utf8'));
    } catch (error) {
      return null;
    }
  }, { what: 'the whole backup', timeout: 60000 });
  assert.equal(backup.schema, 'nemra.ezcad2.full-backup');

  // A new start on an empty store, then the backup chosen in GTK's chooser.
  await app.evaluate(() => NemraStorageBackend.keys().forEach((key) => NemraStorageBackend.removeItem(key)));
  await app.restart();
  await app.click('#backupImportFile', { wait: false });
  await waitFor(async () => (await app.channel.command('choosers')).length > 0, { what: 'the file chooser' });
  await app.channel.command('choose', path.join(app.downloadsDir, FILE_NAME));
  await waitFor(async () => (await textOf(app, 'backupStatus')) === 'Archivo revisado; ningún dato se ha modificado.',
    { what: 'the review', timeout: 60000 });
  const since = app.channel.events.length;
  await app.click('#backupRestore', { wait: false });
  await app.waitForDialog();
  await app.answer('ok');
  await app.waitForLoad(undefined, since);
  assert.deepEqual(await app.evaluate(digestInPage), digestOf(store), 'restored byte for byte');
});
