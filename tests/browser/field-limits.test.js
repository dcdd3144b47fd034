'use strict';
// The length limit of every text field of the Lab page, against a paste or a
// drop that does not fit. The events here are the page's own (a synthetic
// paste inserts nothing by itself), so what lands in a field is what the
// page's rule put there; the real paste is in tests/app/field-limits.test.js.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startBrowser } = require('./harness');

let browser;
test.before(async () => { browser = await startBrowser(); });
test.after(async () => { if (browser) await browser.close(); });

const LIMITS = {
  name: 80,
  model: 120,
  version: 80,
  notes: 2000,
  reviewNotes: 2000,
  expMaterial: 120,
  expGoal: 160,
  expObservation: 3000,
  libraryQuery: 150,
  bridgeQuestion: 4000,
  bridgePrompt: 16000,
  bridgeAnswer: 30000
};

// Runs in the page: sets the field, selects [start, end), sends `kind`
// ("paste" or "drop") carrying `text`, and reports what the field holds.
function deliver({ id, value, start, end, text, kind }) {
  const field = document.getElementById(id);
  field.value = value;
  field.setSelectionRange(start, end);
  const inputs = [];
  const listener = (event) => inputs.push(event.inputType);
  field.addEventListener('input', listener);
  const transfer = new DataTransfer();
  transfer.setData('text/plain', text);
  const event = kind === 'paste'
    ? new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true, cancelable: true })
    : new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true });
  const sent = field.dispatchEvent(event);
  field.removeEventListener('input', listener);
  return { value: field.value, caret: field.selectionStart, inputs, leftToEngine: sent };
}

test('every text field has its limit, and a paste or drop beyond it is cut to the room left', async () => {
  const { page, problems } = await browser.openLab();
  const limits = await page.evaluate(() => Object.fromEntries(
    Array.from(document.querySelectorAll('input, textarea'))
      .filter((field) => field.maxLength >= 0)
      .map((field) => [field.id, field.maxLength])));
  assert.deepEqual(limits, LIMITS);

  for (const [id, limit] of Object.entries(LIMITS)) {
    for (const kind of ['paste', 'drop']) {
      // "ab" with "b" selected: the text replaces the selection, so the
      // room is the limit less the one character kept.
      const text = 'x'.repeat(limit + 10);
      const cut = await page.evaluate(deliver, { id, value: 'ab', start: 1, end: 2, text, kind });
      assert.deepEqual(cut, { value: 'a' + 'x'.repeat(limit - 1), caret: limit, inputs: ['insertFromPaste'],
        leftToEngine: false }, id + ' ' + kind);
      const fits = await page.evaluate(deliver, { id, value: 'ab', start: 1, end: 2, text: 'x'.repeat(limit - 1), kind });
      assert.deepEqual(fits, { value: 'ab', caret: 1, inputs: [], leftToEngine: true }, id + ' ' + kind + ' that fits');
    }
  }
  assert.deepEqual(problems, []);
});

test('the cut counts a line break as one character, keeps surrogate pairs whole and respects an over-long program write', async () => {
  const { page, problems } = await browser.openLab();
  const cases = [
    { name: 'CR LF, CR and LF become line feeds in a text area', id: 'bridgeQuestion', value: '', start: 0, end: 0,
      text: 'a\r\nb\rc\n' + 'd'.repeat(4000), expected: 'a\nb\nc\n' + 'd'.repeat(3994) },
    { name: 'and spaces in a single-line field', id: 'expMaterial', value: '', start: 0, end: 0,
      text: 'acero\r\n304\ninoxidable ' + 'x'.repeat(120), expected: ('acero 304 inoxidable ' + 'x'.repeat(120)).slice(0, 120) },
    { name: 'a pair that would be split is left out whole', id: 'bridgeQuestion', value: 'q'.repeat(3998), start: 3998, end: 3998,
      text: 'a😀b', expected: 'q'.repeat(3998) + 'a' },
    { name: 'inserted at the caret, the text after it kept', id: 'bridgeAnswer', value: 'inicio fin', start: 7, end: 7,
      text: 'y'.repeat(40000), expected: 'inicio ' + 'y'.repeat(30000 - 10) + 'fin' },
    { name: 'a query the program wrote beyond the limit takes nothing more', id: 'bridgePrompt', value: 'p'.repeat(16005),
      start: 16005, end: 16005, text: 'más', expected: 'p'.repeat(16005) }
  ];
  for (const entry of cases) {
    const result = await page.evaluate(deliver, { ...entry, kind: 'paste' });
    assert.equal(result.value, entry.expected, entry.name);
    assert.equal(result.leftToEngine, false, entry.name);
  }
  assert.deepEqual(problems, []);
});
