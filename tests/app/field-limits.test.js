'use strict';
// Text-field limits in the real window: a real paste (the X clipboard held
// by xclip, Ctrl+V pressed through XTest) beyond a field's limit keeps the
// first characters that fit and the page keeps answering, even for a 10 MiB
// answer; typing at the limit adds nothing.

const test = require('node:test');
const assert = require('node:assert/strict');
const { spawn, execFile, execFileSync } = require('node:child_process');
const { startApp, waitFor, hasCommand } = require('./harness');

const missing = ['xclip', 'xdotool'].filter((name) => !hasCommand(name));

/** Offers `text` on the CLIPBOARD selection of the app's display until the
 *  returned owner is ended. */
async function offerOnClipboard(app, text) {
  const env = { ...process.env, DISPLAY: app.display };
  const owner = spawn('xclip', ['-selection', 'clipboard', '-i'], { env, stdio: ['pipe', 'ignore', 'ignore'] });
  owner.stdin.end(text);
  await waitFor(() => new Promise((resolve) => {
    execFile('xclip', ['-selection', 'clipboard', '-o', '-t', 'TARGETS'], { env, timeout: 5000 },
      (error, stdout) => resolve(!error && /UTF8_STRING/.test(stdout)));
  }), { what: 'xclip to hold the clipboard' });
  return owner;
}

function press(app, keys) {
  execFileSync('xdotool', ['key', '--delay', '20', ...keys], { env: { ...process.env, DISPLAY: app.display } });
}

function fieldValue(app, id) {
  return app.evaluate((fieldId) => document.getElementById(fieldId).value, id);
}

/** Pastes `text` into the field `id` with Ctrl+V (after Ctrl+A when
 *  `replaceAll`); returns the field's value and how long the page took. */
async function paste(app, id, text, { replaceAll = false } = {}) {
  const owner = await offerOnClipboard(app, text);
  try {
    const before = await fieldValue(app, id);
    await app.click('#' + id);
    const started = Date.now();
    press(app, replaceAll ? ['ctrl+a', 'ctrl+v'] : ['ctrl+v']);
    const value = await waitFor(async () => {
      const now = await fieldValue(app, id);
      return now !== before && now;
    }, { timeout: 60000, interval: 20, what: 'the paste into ' + id });
    return { value, ms: Date.now() - started };
  } finally {
    owner.kill();
  }
}

test('a paste beyond a field\'s limit keeps what fits, at once; typing at the limit adds nothing',
  { skip: missing.length > 0 && missing.join(', ') + ' not installed' }, async (t) => {
    const app = await startApp();
    t.after(() => app.dispose());

    // 10 MiB of an answer in lines ending in CR LF: WebKit alone takes
    // seconds over it (tens of seconds on one line) before it cuts.
    const line = 'La IA respondió con hipótesis y un bloque JSON — línea larga\r\n';
    const huge = line.repeat(Math.ceil((10 * 1024 * 1024) / line.length));
    const answerCut = huge.slice(0, 31000).replace(/\r\n/g, '\n').slice(0, 30000);

    // An analysis on show: an edit of the answer must hide it.
    await app.evaluate(() => {
      document.getElementById('bridgeAnswer').value = 'respuesta anterior';
      document.getElementById('bridgeAnalyze').click();
      return true;
    });
    const answer = await paste(app, 'bridgeAnswer', huge, { replaceAll: true });
    assert.equal(answer.value.length, 30000);
    assert.ok(answer.value === answerCut, 'the answer is the first 30,000 characters of the paste');
    assert.ok(answer.ms < 5000, 'the page answered after ' + answer.ms + ' ms');
    assert.equal(await app.evaluate(() => document.getElementById('bridgeAnalysis').hidden), true);

    // At the limit, typed keys add nothing; once one character is gone, one more fits.
    await app.click('#bridgeAnswer');
    press(app, ['ctrl+End', 'z', 'z', 'BackSpace', 'z']);
    const typed = await waitFor(async () => {
      const now = await fieldValue(app, 'bridgeAnswer');
      return now.endsWith('z') && now;
    }, { what: 'the typed keys' });
    assert.ok(typed === answerCut.slice(0, 29999) + 'z', 'typing at the limit went beyond it');

    const question = await paste(app, 'bridgeQuestion', '¿Por qué? '.repeat(600));
    assert.equal(question.value, '¿Por qué? '.repeat(600).slice(0, 4000));

    // The prepared query, written by the program, replaced by a paste.
    await app.click('#bridgeMake');
    const query = await paste(app, 'bridgePrompt', 'consulta editada '.repeat(1200), { replaceAll: true });
    assert.equal(query.value, 'consulta editada '.repeat(1200).slice(0, 16000));
  });
