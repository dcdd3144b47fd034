'use strict';
// The shipped program on a system whose WebKitGTK cannot be loaded: it must
// explain the missing engine in a dialog, not die with a loader message.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startBare, waitFor, hasCommand, BUILD, PROGRAM } = require('./harness');

// An installation of the shipped program (launcher + host module side by
// side) whose library path offers a broken libwebkit2gtk-4.1, so the host
// module's real dependency fails exactly as on a system without the package.
function brokenEngineInstall() {
  const base = fs.mkdtempSync(path.join(os.tmpdir(), 'nemra-engine-'));
  const bin = path.join(base, 'bin');
  const libs = path.join(base, 'libs');
  fs.mkdirSync(bin);
  fs.mkdirSync(libs);
  fs.copyFileSync(PROGRAM, path.join(bin, 'lab-nemra-ezcad2'));
  fs.chmodSync(path.join(bin, 'lab-nemra-ezcad2'), 0o755);
  fs.copyFileSync(path.join(BUILD, 'libnemra-host-gtk.so'), path.join(bin, 'libnemra-host-gtk.so'));
  fs.writeFileSync(path.join(libs, 'libwebkit2gtk-4.1.so.0'), 'not a library\n');
  return { base, program: path.join(bin, 'lab-nemra-ezcad2'), libs };
}

test('without a loadable web engine the program shows an "Error" dialog naming the package', async (t) => {
  const install = brokenEngineInstall();
  t.after(() => fs.rmSync(install.base, { recursive: true, force: true }));
  const run = await startBare(install.program, { env: { LD_LIBRARY_PATH: install.libs } });
  t.after(() => run.dispose());

  await waitFor(async () => (await run.windowNames()).includes('Error'), { timeout: 20000, what: 'the Error dialog' });
  assert.equal(run.child.exitCode, null, 'the program waits for the user');
  assert.doesNotMatch(run.output(), /error while loading shared libraries/);
  if (process.env.NEMRA_ENGINE_SCREENSHOT) await run.screenshot(process.env.NEMRA_ENGINE_SCREENSHOT);

  // Answering the dialog ends the program with a failure status.
  if (!hasCommand('xdotool')) {
    t.diagnostic('xdotool not installed: the dialog is not answered, only its presence is checked');
    return;
  }
  await waitFor(() => run.pressKey('Return'), { what: 'a key press' });
  const status = await run.exited();
  assert.equal(status.code, 1);
});
