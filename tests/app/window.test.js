'use strict';
// The real window: what it is, which pages it serves from the compiled set,
// and that it never leaves its own origin.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startApp, LAB_URL } = require('./harness');

test('the window opens on the Lab page, served from the compiled set', async (t) => {
  const app = await startApp();
  t.after(() => app.dispose());

  const window = await app.window();
  assert.equal(window.title, 'Lab Nemra · EZCAD2');
  assert.equal(window.width, 800);
  assert.equal(window.height, 600);
  assert.equal(window.resizable, true);
  assert.equal(window.decorated, true);
  assert.deepEqual(window.iconSizes, [16, 24, 32, 48, 64, 256]);
  assert.equal(window.uri, LAB_URL);

  const page = await app.evaluate(() => ({
    title: document.title,
    origin: location.origin,
    language: navigator.language,
    secure: window.isSecureContext,
    uuid: typeof crypto.randomUUID === 'function' ? crypto.randomUUID() : null,
    storage: (() => {
      NemraStorageBackend.setItem('nemra.app-test.probe', 'ok');
      return NemraStorageBackend.getItem('nemra.app-test.probe');
    })()
  }));
  assert.equal(page.title, 'Lab Nemra · EZCAD2');
  assert.equal(page.origin, 'nemra://localhost');
  // LANG=es_MX.UTF-8 in the harness: the pages see the system language.
  assert.equal(page.language, 'es-MX');
  // Registered secure: the modules' record ids come from crypto.randomUUID.
  assert.equal(page.secure, true);
  assert.match(page.uuid, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  assert.equal(page.storage, 'ok');
});

test('every name under the internal origin is answered: help page, second name, fallback', async (t) => {
  const app = await startApp();
  t.after(() => app.dispose());

  // As real navigations of the window (page script may not fetch: the
  // pages' policy allows no connections, not even to their own origin). The
  // answers are compared byte for byte with the assembled pages in the
  // page-set GoogleTest.
  const names = {
    '/': 'lab',
    '/index.html': 'lab',
    '/lab-nemra-ezcad2_catalogo_marca_corregido.html': 'lab',
    '/lab-nemra-ezcad2.html': 'lab',
    '/no-such-page': 'lab',
    '/ayuda-ezcad2': 'help',
    '/ayuda-ezcad2.html': 'help'
  };
  for (const [name, expected] of Object.entries(names)) {
    const url = 'nemra://localhost' + name;
    assert.equal(await app.navigate(url), url, name);
    const page = await app.evaluate(() => ({
      type: document.contentType,
      charset: document.characterSet,
      kind: document.getElementById('machineForm') ? 'lab' : document.getElementById('supportChat') ? 'help' : '?',
      title: document.title
    }));
    assert.equal(page.kind, expected, name);
    assert.equal(page.type, 'text/html', name);
    assert.equal(page.charset, 'UTF-8', name);
    if (expected === 'lab') assert.equal(page.title, 'Lab Nemra · EZCAD2', name);
    else assert.match(page.title, /Ayuda/, name);
  }
});

test('the window stays on its own origin and other hosts get no pages', async (t) => {
  const app = await startApp();
  t.after(() => app.dispose());

  await app.evaluate(() => { window.__stillHere = true; });
  for (const outside of ['https://example.invalid/', 'http://localhost/index.html', 'nemra://elsewhere/index.html']) {
    const since = app.channel.events.length;
    await app.evaluate((url) => { location.href = url; }, outside);
    await app.channel.event((m) => m.event === 'policy' && m.uri === outside, since);
    // The decision is taken within the policy call, and the page's reply below
    // comes after it; a navigation let through would have started by then.
    assert.equal(await app.evaluate(() => window.__stillHere === true && location.href), LAB_URL);
    assert.equal(app.channel.events.slice(since).some((m) => m.event === 'load-started'), false, outside);
  }

  // A page link to a new window is refused: no second window, the page stays.
  await app.evaluate(() => {
    const link = document.createElement('a');
    link.id = 'appTestNewWindow';
    link.href = 'nemra://localhost/ayuda-ezcad2';
    link.target = '_blank';
    link.textContent = 'Ayuda';
    link.style.cssText = 'position:fixed;top:8px;left:8px;z-index:2147483647;padding:8px;background:#fff';
    document.body.append(link);
  });
  const since = app.channel.events.length;
  await app.click('#appTestNewWindow');
  await app.channel.event((m) => m.event === 'policy' && m.kind === 'new-window', since);
  const shown = await app.window();
  assert.equal(shown.uri, LAB_URL);
  assert.equal(shown.visibleWindows, 1);
  assert.equal(await app.evaluate(() => window.__stillHere === true), true);
});
