'use strict';
// Ending the program never loses a write the page saw succeed. The page
// makes a burst of whole-document writes of a large record (as a restore or
// a quick series of saves does), the program is ended at once, by the window
// manager's close or by a logout's SIGTERM, and the restarted program must
// find the last write. A hung web engine may delay the end, never prevent it.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startApp, waitFor } = require('./harness');
const { closeLikeWindowManager, windowsTitled } = require('./window-manager');

const TITLE = 'Lab Nemra · EZCAD2';
const KEY = 'nemra.app-test.burst';
const WRITES = 40;
// The program's own limit for waiting on the engine, and room around it.
const SETTLE_LIMIT_MS = 10000;
const EXIT_TIMEOUT_MS = (SETTLE_LIMIT_MS + 9000) * (Number(process.env.NEMRA_APP_SLOWDOWN) || 1);

// Page side: `count` writes of a ~2.4 MB document, each a whole new text
// with its write number last; returns what the page's own store then holds.
function writeBurst([key, count]) {
  const records = Array.from({ length: 6000 }, (_, i) => ({ id: 'r' + i, notes: 'x'.repeat(380) }));
  for (let mark = 0; mark < count; mark += 1) {
    NemraStorageBackend.setItem(key, JSON.stringify(records.concat({ mark })));
  }
  const text = NemraStorageBackend.getItem(key);
  return { length: text.length, mark: JSON.parse(text).pop().mark };
}

function storedBurst(key) {
  const text = NemraStorageBackend.getItem(key);
  return text === null ? null : { length: text.length, mark: JSON.parse(text).pop().mark };
}

// The engine's network process of this run (it keeps the Record store).
function networkProcessOf(app) {
  const marker = 'NEMRA_TEST_SOCKET=' + path.join(app.base, 'control.sock');
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const command = fs.readFileSync(path.join('/proc', entry, 'cmdline'), 'latin1');
      const environ = fs.readFileSync(path.join('/proc', entry, 'environ'), 'latin1');
      if (command.includes('WebKitNetworkProcess') && environ.split('\0').includes(marker)) return Number(entry);
    } catch (error) {
      // gone meanwhile, or not ours
    }
  }
  return null;
}

const ENDINGS = [
  {
    name: 'the window manager\'s close',
    end: async (app) => {
      assert.equal(await closeLikeWindowManager(app.display, TITLE), 1, 'one window to close');
    }
  },
  {
    name: 'SIGTERM, as a session logout sends',
    end: async (app) => process.kill(app.pid, 'SIGTERM')
  }
];

test('the last of a burst of large writes survives ending the program at once', async (t) => {
  const app = await startApp();
  t.after(() => app.dispose());
  for (const ending of ENDINGS) {
    const written = await app.evaluate(writeBurst, [KEY, WRITES]);
    assert.equal(written.mark, WRITES - 1, ending.name + ': the page saw its last write');
    await ending.end(app);
    const status = await app.waitForExit(EXIT_TIMEOUT_MS);
    assert.deepEqual(status, { code: 0, signal: null }, ending.name + ': ended like a normal close');
    await app.launch();
    assert.deepEqual(await app.evaluate(storedBurst, KEY), written, ending.name + ': the last write was kept');
    await app.evaluate((key) => NemraStorageBackend.removeItem(key), KEY);
  }
});

test('a hung engine hides the window at once and delays the end only for a while', async (t) => {
  const app = await startApp();
  let stopped = null;
  t.after(async () => {
    if (stopped) {
      try {
        process.kill(stopped, 'SIGCONT');
      } catch (error) {
        // ended already
      }
    }
    await app.dispose();
  });
  await app.evaluate((key) => NemraStorageBackend.setItem(key, 'before the hang'), KEY);
  stopped = await waitFor(() => networkProcessOf(app), { what: 'the network process' });
  process.kill(stopped, 'SIGSTOP');

  const asked = Date.now();
  await closeLikeWindowManager(app.display, TITLE);
  await waitFor(async () => (await windowsTitled(app.display, TITLE)).length === 0,
    { timeout: 2000, what: 'the window to leave the screen' });
  assert.equal(app.child.exitCode, null, 'still waiting for the engine while the window is gone');

  const status = await app.waitForExit(EXIT_TIMEOUT_MS);
  const took = Date.now() - asked;
  assert.deepEqual(status, { code: 0, signal: null });
  assert.ok(took >= SETTLE_LIMIT_MS - 500, 'waited for the engine (' + took + ' ms)');
  assert.ok(took < SETTLE_LIMIT_MS + 5000, 'then ended anyway (' + took + ' ms)');
});

// GLib and GTK report a misuse of their objects on the program's output; a
// close must leave none, whatever is open when it comes.
const WARNING = /^\(?[\w-]*(?::\d+)?\)?:? ?(GLib|GLib-GObject|GLib-GIO|Gtk|Gdk|GdkPixbuf|Pango|WebKit)[\w-]*-(WARNING|CRITICAL) \*\*/m;

test('no close leaves a GLib or GTK warning, whatever is open when it comes', async (t) => {
  const app = await startApp({ env: { LANG: 'C.UTF-8' } });
  t.after(() => app.dispose());
  const endings = [
    { name: 'the window manager\'s close', end: async () => closeLikeWindowManager(app.display, TITLE) },
    { name: 'SIGTERM', end: async () => process.kill(app.pid, 'SIGTERM') },
    { name: 'SIGHUP', end: async () => process.kill(app.pid, 'SIGHUP') },
    { name: 'SIGINT', end: async () => process.kill(app.pid, 'SIGINT') },
    {
      name: 'SIGTERM while a confirmation is open',
      end: async () => {
        // The page waits on the dialog, and so does this evaluation's reply.
        app.evaluate(() => window.confirm('¿Seguro?')).catch(() => {});
        await app.waitForDialog();
        // GTK leaves a close of the window to the modal dialog's answer; a
        // logout does not wait for it.
        process.kill(app.pid, 'SIGTERM');
      }
    },
    {
      name: 'SIGTERM while the file chooser is open',
      end: async () => {
        await app.click('#backupImportFile', { wait: false });
        await waitFor(async () => (await app.channel.command('choosers')).length > 0, { what: 'the file chooser' });
        process.kill(app.pid, 'SIGTERM');
      }
    },
    {
      name: 'a close while a tooltip is shown',
      end: async () => {
        await app.evaluate(() => { document.body.title = 'Sugerencia'; });
        const box = await app.window();
        await app.clickAt(Math.round(box.width / 2), Math.round(box.height / 2));
        await closeLikeWindowManager(app.display, TITLE);
      }
    }
  ];
  for (const ending of endings) {
    await ending.end();
    const status = await app.waitForExit(EXIT_TIMEOUT_MS);
    assert.deepEqual(status, { code: 0, signal: null }, ending.name);
    assert.doesNotMatch(app.output, WARNING, ending.name);
    await app.launch();
  }
});

// With the program's own store a write is on disk when it returns: a burst
// of large and small writes ended at once loses nothing, trial after trial.
test('bursts of large and small writes ended by a close or SIGTERM lose nothing, 20 times each', async (t) => {
  const app = await startApp();
  t.after(() => app.dispose());
  const endings = [
    ['close', async () => closeLikeWindowManager(app.display, TITLE)],
    ['SIGTERM', async () => process.kill(app.pid, 'SIGTERM')]
  ];
  for (const [name, end] of endings) {
    for (let trial = 0; trial < 20; trial += 1) {
      const written = await app.evaluate(([key, trialNumber]) => {
        const records = Array.from({ length: 6000 }, (_, i) => ({ id: 'r' + i, notes: 'x'.repeat(380) }));
        for (let mark = 0; mark < 5; mark += 1) NemraStorageBackend.setItem(key, JSON.stringify(records.concat({ mark, trialNumber })));
        for (const small of ['a', 'b', 'c']) NemraStorageBackend.setItem(key + '.' + small, small + trialNumber);
        return { tail: NemraStorageBackend.getItem(key).slice(-40), small: ['a', 'b', 'c'].map((s) => NemraStorageBackend.getItem(key + '.' + s)) };
      }, [KEY, trial]);
      await end();
      assert.deepEqual(await app.waitForExit(EXIT_TIMEOUT_MS), { code: 0, signal: null });
      await app.launch();
      const kept = await app.evaluate((key) => ({
        tail: NemraStorageBackend.getItem(key).slice(-40),
        small: ['a', 'b', 'c'].map((s) => NemraStorageBackend.getItem(key + '.' + s))
      }), KEY);
      assert.deepEqual(kept, written, name + ', trial ' + (trial + 1));
    }
  }
});
