'use strict';
// The shared page plumbing: number form, store reads that never repair, and
// writes that report failure without losing the stored text.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage } = require('./harness');

// Objects made inside the page belong to its realm; compare them as plain data.
const plain = (value) => JSON.parse(JSON.stringify(value));

test('numbers are written in their shortest decimal form, never with an exponent', () => {
  const page = openPage();
  const { formatNumber } = page.window.NemraLab;
  const cases = [
    [80, '80'], [1.5, '1.5'], [0.1 + 0.2, '0.30000000000000004'], [-0, '0'], [0, '0'],
    [1e21, '1000000000000000000000'], [1.5e21, '1500000000000000000000'], [1e-7, '0.0000001'],
    [-2.5e-8, '-0.000000025'], [123456789.125, '123456789.125'], [NaN, 'NaN'], ['1.50', '1.50']
  ];
  for (const [value, expected] of cases) assert.equal(formatNumber(value), expected, String(value));
  page.close();
});

test('reading a document reports absence, a document or an unreadable text, and never writes', () => {
  const stored = { 'k.ok': '{"a":1}', 'k.empty': '', 'k.bad': '{"a":' };
  const page = openPage({ storage: stored });
  const { readJson } = page.window.NemraLab.store;
  assert.equal(readJson('k.none').state, 'absent');
  assert.equal(readJson('k.empty').state, 'absent');
  assert.deepEqual(plain(readJson('k.ok').value), { a: 1 });
  const bad = readJson('k.bad');
  assert.equal(bad.state, 'unreadable');
  assert.equal(bad.code, 'JSON_PARSE');
  assert.equal(bad.text, '{"a":');
  const snapshot = page.store();
  for (const key of Object.keys(stored)) assert.equal(snapshot[key], stored[key]);
  page.close();
});

test('a storage that refuses reads and writes is reported by name and keeps the old text', () => {
  const quota = (window) => new window.DOMException('full', 'QuotaExceededError');
  let pageWindow = null;
  const page = openPage({
    storage: { 'k.doc': 'old' },
    storageHook: {
      getItem: (key, real) => { if (key === 'k.locked') throw new Error('locked'); return real(key); },
      setItem: (key, value, real) => { if (key === 'k.doc') throw quota(pageWindow); return real(key, value); }
    }
  });
  pageWindow = page.window;
  const { store } = page.window.NemraLab;
  assert.deepEqual(plain(store.writeText('k.doc', 'new')), { ok: false, name: 'QuotaExceededError' });
  assert.equal(store.readText('k.doc').text, 'old');
  assert.deepEqual(plain(store.readJson('k.locked')), { state: 'unreadable', code: 'STORAGE_READ', detail: 'Error', text: null });
  page.close();
});

test('exact decimals add, halve, round half up and print without binary noise', () => {
  const page = openPage();
  const d = page.window.NemraLab.decimal;
  const read = (text) => d.read(text);
  const cases = [
    [d.add(read('12.3'), d.negate(read('0.1'))), '12.2'],
    [d.add(read('12.3'), read('0.1')), '12.4'],
    [d.round(read('9.99995'), 4), '10'],
    [d.round(read('0.00005'), 4), '0.0001'],
    [d.round(read('-0.00005'), 4), '0'],
    [d.round(read('-1.23456'), 4), '-1.2346'],
    [d.half(read('0.625')), '0.3125'],
    [d.round(d.half(read('0.00001')), 5), '0.00001'],
    [read('1e-7'), '0.0000001'],
    [read(' 5 '), '5']
  ];
  for (const [value, expected] of cases) assert.equal(d.format(value), expected);
  for (const text of ['', 'abc', '0x10', '1e400', 'Infinity', '1,5']) assert.equal(d.read(text), null, text);
  assert.equal(d.compare(read('100'), read('100.0000')), 0);
  assert.equal(d.compare(read('99.9999'), read('100')), -1);
  page.close();
});
