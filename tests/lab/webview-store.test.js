'use strict';
// The page's store backend on Windows: the program's store reached through
// WebView2's synchronous host-object proxy, which answers every call with
// JSON text. The fake below answers as the host's store calls do; the page
// must move its engine copy in, keep text exactly, and throw a failure under
// the name the host gives it.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { JSDOM, VirtualConsole } = require('jsdom');

const PAGES = process.env.NEMRA_PAGES_DIR || path.join(__dirname, '..', '..', 'build', 'pages');
const LANGUAGE = 'nemra.ezcad2.language.v1';
const EXPERIMENTS = 'nemra.ezcad2.experiments.v1';

function fakeHost() {
  const values = new Map();
  const calls = [];
  const host = { values, calls, version: 0, movedIn: false, refuse: null };
  const reply = (value) => JSON.stringify({ value });
  function write(name, change) {
    if (host.refuse) return JSON.stringify({ error: host.refuse, detail: 'refused by the test' });
    change();
    host.version += 1;
    return reply(null);
  }
  host.object = {
    get: (key) => { calls.push(['get', key]); return reply(values.has(key) ? values.get(key) : null); },
    set: (key, text) => {
      calls.push(['set', key, text]);
      return write('set', () => values.set(key, text));
    },
    remove: (key) => write('remove', () => values.delete(key)),
    keys: () => reply([...values.keys()].sort()),
    version: () => reply(host.version),
    usage: () => reply({ bytes: 1, free: 2 }),
    state: () => reply({ state: 'ready', error: '', detail: '', movedTo: '', movedIn: host.movedIn }),
    setMany: (json) => write('setMany', () => JSON.parse(json).forEach(([k, v]) => values.set(k, v))),
    moveIn: (json) => {
      calls.push(['moveIn', json]);
      return write('moveIn', () => {
        JSON.parse(json).forEach(([k, v]) => values.set(k, v));
        host.movedIn = true;
      });
    }
  };
  return host;
}

function openWithHost(host, storage) {
  const errors = [];
  const virtualConsole = new VirtualConsole();
  virtualConsole.on('jsdomError', (error) => errors.push(error));
  const dom = new JSDOM(fs.readFileSync(path.join(PAGES, 'index.html'), 'utf8'), {
    url: 'http://localhost/index.html',
    runScripts: 'dangerously',
    pretendToBeVisual: true,
    virtualConsole,
    beforeParse(window) {
      for (const [key, value] of Object.entries(storage)) window.localStorage.setItem(key, value);
      // jsdom has no encoder; WebView2's engine has its own.
      window.TextEncoder = TextEncoder;
      window.TextDecoder = TextDecoder;
      window.scrollTo = () => {};
      window.HTMLElement.prototype.scrollIntoView = function () {};
      window.chrome = { webview: { hostObjects: { sync: { NemraRecordStore: host.object } } } };
    }
  });
  return { window: dom.window, errors, close: () => dom.window.close() };
}

test('the page uses the WebView2 store, moving its engine copy in as exact text', () => {
  const host = fakeHost();
  const page = openWithHost(host, { [LANGUAGE]: 'en', [EXPERIMENTS]: '[]' });
  try {
    assert.deepEqual(page.errors, []);
    const store = page.window.NemraStorageBackend;
    assert.equal(store.status().kind, 'native');
    assert.equal(store.status().moveIn.outcome, 'copied');
    const moved = host.calls.find((call) => call[0] === 'moveIn');
    assert.deepEqual(new Map(JSON.parse(moved[1])), new Map([[LANGUAGE, 'en'], [EXPERIMENTS, '[]']]));

    const text = '[{"nota":"ñ × 😀 \\"80 %\\"\\n"}]';
    store.setItem(EXPERIMENTS, text);
    assert.equal(host.values.get(EXPERIMENTS), text);
    // Someone else writes: the page reads the store again, not its copy.
    host.values.set(EXPERIMENTS, text + ' ');
    host.version += 1;
    assert.equal(store.getItem(EXPERIMENTS), text + ' ');
    assert.equal(store.getItem('absent'), null);
    assert.equal(JSON.stringify(store.usage()), '{"bytes":1,"quota":null,"free":2}');
  } finally {
    page.close();
  }
});

test('a failed write throws under the name the host gives and changes nothing', () => {
  const host = fakeHost();
  host.movedIn = true;
  host.values.set(EXPERIMENTS, '[]');
  const page = openWithHost(host, {});
  try {
    const store = page.window.NemraStorageBackend;
    assert.equal(store.status().kind, 'native');
    host.refuse = 'DiskFullError';
    assert.throws(() => store.setItem(EXPERIMENTS, '[1]'), (error) => error.name === 'DiskFullError');
    assert.throws(() => store.writeAll([[EXPERIMENTS, '[2]']]), (error) => error.name === 'DiskFullError');
    host.refuse = null;
    assert.equal(store.getItem(EXPERIMENTS), '[]');
    assert.equal(host.values.get(EXPERIMENTS), '[]');
  } finally {
    page.close();
  }
});
