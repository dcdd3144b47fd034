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
const EXIT_TIMEOUT_MS = SETTLE_LIMIT_MS + 9000;

// Page side: `count` writes of a ~2.4 MB document, each a whole new text
// with its write number last; returns what the page's own store then holds.
function writeBurst([key, count]) {
  const records = Array.from({ length: 6000 }, (_, i) => ({ id: 'r' + i, notes: 'x'.repeat(380) }));
  for (let mark = 0; mark < count; mark += 1) {
    localStorage.setItem(key, JSON.stringify(records.concat({ mark })));
  }
  const text = localStorage.getItem(key);
  return { length: text.length, mark: JSON.parse(text).pop().mark };
}

function storedBurst(key) {
  const text = localStorage.getItem(key);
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
    await app.evaluate((key) => localStorage.removeItem(key), KEY);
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
  await app.evaluate((key) => localStorage.setItem(key, 'before the hang'), KEY);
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
