'use strict';
// The Record store's remaining faults in the real window: an upgrade whose
// earlier copy meets a full disk, a file a newer version wrote, a column this
// version cannot fill, two launches without a session bus, and a close right
// after a save. Each row is checked on disk (sha256 of the files before and
// after, what a copy of the store file alone holds) and on screen, and no
// row accepts a success line for a write that is not there after a restart.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync, spawn } = require('node:child_process');
const { startApp, waitFor, fillFields, textOf, TEST_PROGRAM } = require('./harness');
const { windowsTitled } = require('./window-manager');
const {
  STORE_FILE, isRoot, storeFolder, sha256, filesUnder, sql, seedEarlierCopy, removeStore, everything,
  saveProfile, saveTest, mount, unmount, fillDisk
} = require('./store-rows');

const { KEYS } = require('../fixtures/backup-files');
const WARNING = /(GLib|GLib-GObject|GLib-GIO|Gtk|Gdk|WebKit)[\w-]*-(WARNING|CRITICAL) \*\*/;

/** The program's warnings, without the machine's missing locale (no fault of the program's). */
function warnings(output) {
  return output.split('\n').filter((line) => WARNING.test(line) && !/Locale not supported by C library/.test(line));
}

async function testSaved(app) {
  await waitFor(async () => (await textOf(app, 'expStatus')).startsWith('Prueba guardada.'), { what: 'the test saved' });
}

async function testRefused(app, code) {
  const pattern = new RegExp('^No se pudo guardar\\. .*\\[STORAGE_WRITE: ' + code + '\\]$');
  await waitFor(async () => pattern.test(await textOf(app, 'expStatus')), { what: 'the save refused with ' + code });
}

async function observations(app) {
  const text = await app.evaluate((key) => NemraStorageBackend.getItem(key), KEYS.experiments);
  return text ? JSON.parse(text).map((record) => record.observation) : [];
}

test('an earlier copy only, on a full disk: read as it is, every save refused, moved in once there is room', { skip: !isRoot && 'needs root to mount a small disk' }, async (t) => {
  for (const row of [{ name: 'no byte free', leave: 0 }, { name: '24 KiB free', leave: 24 * 1024 }]) {
    await t.test(row.name, async (st) => {
      const app = await startApp();
      st.after(() => {
        unmount(app);
        return app.dispose();
      });
      await app.close();
      mount(['-t', 'tmpfs', '-o', 'size=24m', 'tmpfs', app.dirs.data]);
      // Records the page itself wrote, then kept only in the engine's
      // storage, as an earlier version of the program kept them.
      await app.launch();
      await saveProfile(app);
      await waitFor(async () => (await textOf(app, 'status')).startsWith('Perfil guardado correctamente.'), { what: 'profile' });
      for (const observation of ['antes 1', 'antes 2']) {
        await saveTest(app, observation);
        await testSaved(app);
      }
      const seeded = await everything(app);
      await app.close();
      removeStore(app);
      seedEarlierCopy(app, seeded);
      const filler = fillDisk(app.dirs.data, row.leave);
      const before = filesUnder(storeFolder(app));

      await app.launch();
      assert.match(await textOf(app, 'backupStore'),
        /^No se pudieron pasar tus registros al archivo del programa \(DiskFullError\)\. .*no se guardará nada hasta que pasen/);
      assert.equal(await textOf(app, 'status'), 'Perfil recuperado.');
      assert.deepEqual(await everything(app), seeded, 'the earlier copy read as it is');
      await saveTest(app, 'sin espacio');
      await testRefused(app, 'DiskFullError');
      await fillFields(app, { name: 'Otro nombre' });
      await app.click('#machineForm button[type="submit"]');
      await waitFor(async () => /\[STORAGE_WRITE: DiskFullError\]$/.test(await textOf(app, 'status')),
        { what: 'the profile save refused' });
      await app.close();
      assert.deepEqual(warnings(app.output), []);

      const after = filesUnder(storeFolder(app));
      for (const [name, digest] of Object.entries(before)) assert.equal(after[name], digest, name + ' unchanged');
      assert.deepEqual(Object.keys(after).filter((name) => name.startsWith(STORE_FILE)), [],
        'no store file left by the failed open');

      // With room again the earlier copy moves in, and a save is kept.
      fs.rmSync(filler);
      await app.launch();
      assert.match(await textOf(app, 'backupStore'), /^Tus registros \(\d+ apartados\) pasaron del almacenamiento del motor web/);
      assert.deepEqual(await everything(app), seeded);
      await saveTest(app, 'con espacio');
      await testSaved(app);
      await app.restart();
      const kept = await observations(app);
      const earlier = JSON.parse(seeded[KEYS.experiments]).map((record) => record.observation);
      assert.deepEqual(kept.filter((observation) => observation !== 'con espacio'), earlier);
      assert.ok(kept.includes('con espacio'), 'the save after the move-in kept');
      assert.deepEqual(filesUnder(path.join(storeFolder(app), 'localstorage')),
        Object.fromEntries(Object.entries(before).filter(([name]) => name.startsWith('localstorage')).map(([name, digest]) =>
          [path.relative('localstorage', name), digest])), 'the earlier copy still untouched');
    });
  }
});

test('a file this version cannot write is read, named on the backup panel, and left as it was', async (t) => {
  const rows = [
    {
      name: 'a newer format',
      change: "PRAGMA user_version=99; UPDATE meta SET value='0.9.0' WHERE name='written-by'; CREATE TABLE later(x);",
      note: 'El archivo de registros lo escribió una versión más nueva del programa (Lab Nemra 0.9.0, formato 99): ' +
        'puedes consultar tus datos, pero esta versión no guardará nada en él. Abre el programa con la versión 0.9.0 o posterior.'
    },
    {
      name: 'a column it cannot fill',
      change: 'CREATE TABLE r2(key TEXT PRIMARY KEY NOT NULL, value BLOB NOT NULL, written_at TEXT NOT NULL,' +
        " checksum BLOB NOT NULL) WITHOUT ROWID; INSERT INTO r2 SELECT key, value, written_at, x'01' FROM records;" +
        ' DROP TABLE records; ALTER TABLE r2 RENAME TO records;',
      note: 'El archivo de registros tiene una forma que esta versión no conoce (checksum): puedes consultar tus datos, ' +
        'pero esta versión no guardará nada en él.'
    }
  ];
  for (const row of rows) {
    await t.test(row.name, async (st) => {
      const app = await startApp();
      st.after(() => app.dispose());
      await saveTest(app, 'guardada antes');
      await testSaved(app);
      await app.close();
      const file = path.join(storeFolder(app), STORE_FILE);
      sql(file, row.change);
      const before = sha256(file);

      await app.launch();
      assert.equal(await textOf(app, 'backupStore'), row.note);
      assert.deepEqual(await observations(app), ['guardada antes'], 'what it holds is shown');
      await saveTest(app, 'no debe guardarse');
      await testRefused(app, 'NewerStoreError');
      await app.close();
      assert.equal(sha256(file), before, 'not a byte written');
      assert.ok(!fs.existsSync(file + '-wal') || fs.statSync(file + '-wal').size === 0);
    });
  }
});

test('without a session bus a second launch finds the data folder locked, says so and ends', async (t) => {
  const app = await startApp({ dbus: false });
  t.after(() => app.dispose());
  const env = { ...app.programEnvironment() };
  delete env.NEMRA_TEST_SOCKET;
  assert.equal(env.DBUS_SESSION_BUS_ADDRESS, undefined, 'no session bus');
  const second = spawn(TEST_PROGRAM, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  second.stdout.on('data', (chunk) => { output += chunk; });
  second.stderr.on('data', (chunk) => { output += chunk; });
  const ended = new Promise((resolve) => second.once('exit', (code, signal) => resolve({ code, signal })));
  const [dialog] = await waitFor(async () => {
    const found = await windowsTitled(app.display, 'Lab Nemra ya está abierto');
    return found.length ? found : null;
  }, { what: 'the second launch\'s notice', timeout: 20000 });
  assert.equal((await windowsTitled(app.display, 'Lab Nemra · EZCAD2')).length, 1, 'no second window');
  execFileSync('xdotool', ['windowfocus', '--sync', String(dialog), 'key', '--clearmodifiers', 'Return'],
    { env: { ...process.env, DISPLAY: app.display } });
  assert.deepEqual(await ended, { code: 0, signal: null });
  assert.deepEqual(warnings(output), []);
  assert.ok(fs.existsSync(path.join(storeFolder(app), 'instance.lock')));

  // The first window still writes, and what it wrote is there after a restart.
  await saveTest(app, 'después del segundo inicio');
  await testSaved(app);
  await app.restart();
  assert.deepEqual(await observations(app), ['después del segundo inicio']);
});

test('closing right after a save leaves every record in the store file itself', async (t) => {
  const app = await startApp();
  t.after(() => app.dispose());
  await saveTest(app, 'justo antes de cerrar');
  await testSaved(app);
  const saved = Date.now();
  await app.close();
  assert.ok(Date.now() - saved < 2000, 'closed within two seconds of the save, before the idle fold');
  const file = path.join(storeFolder(app), STORE_FILE);
  assert.ok(!fs.existsSync(file + '-wal') || fs.statSync(file + '-wal').size === 0, 'no log content left');
  // A copy of the file alone, as a user would copy it.
  const copy = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'nemra-copy-')), STORE_FILE);
  fs.copyFileSync(file, copy);
  const text = sql(copy, "SELECT CAST(value AS TEXT) FROM records WHERE key = '" + KEYS.experiments + "'");
  fs.rmSync(path.dirname(copy), { recursive: true });
  assert.match(text, /justo antes de cerrar/);
  assert.deepEqual(warnings(app.output), []);
  await app.launch();
  assert.deepEqual(await observations(app), ['justo antes de cerrar']);
});

test('damage the quick check cannot see is found by the full check after an unclean end, and set aside as at open', async (t) => {
  const app = await startApp();
  t.after(() => app.dispose());
  await saveTest(app, 'antes del daño');
  await testSaved(app);
  await app.close();
  const folder = storeFolder(app);
  const file = path.join(folder, STORE_FILE);
  // An index whose entries no longer match its table: the quick check at
  // open does not compare them, the full check does.
  sql(file, 'CREATE INDEX later_idx ON records(written_at);');
  sql(file, "PRAGMA writable_schema=ON; UPDATE sqlite_schema SET sql='CREATE INDEX later_idx ON records(value)'" +
    " WHERE name='later_idx';");
  // A log that still holds writes, as an end that never closed the store leaves it.
  execFileSync('sqlite3', [file, '.dbconfig no_ckpt_on_close on', 'CREATE TABLE later(x); INSERT INTO later VALUES(1);'],
    { stdio: 'pipe' });
  assert.ok(fs.statSync(file + '-wal').size > 0);
  const damaged = sha256(file);

  await app.launch();
  const note = await waitFor(async () => {
    const text = await textOf(app, 'backupStore');
    return text.startsWith('El archivo de registros estaba dañado') ? text : null;
  }, { what: 'the notice after the full check', timeout: 30000 });
  const aside = fs.readdirSync(folder).filter((name) => name.startsWith(STORE_FILE + '.damaged-') && !/-(wal|shm)$/.test(name));
  assert.equal(aside.length, 1);
  const asideFile = path.join(folder, aside[0]);
  assert.ok(note.startsWith('El archivo de registros estaba dañado (DamagedStoreError) y se apartó sin modificarlo: ' +
    asideFile + '.'), note);
  assert.equal(sha256(asideFile), damaged, 'nothing folded into the damaged file');
  assert.deepEqual(await observations(app), [], 'a new store');
  await saveTest(app, 'en el archivo nuevo');
  await testSaved(app);
  await app.restart();
  assert.deepEqual(await observations(app), ['en el archivo nuevo']);
  assert.equal(sha256(asideFile), damaged);
});
