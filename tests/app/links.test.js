'use strict';
// The link rule in the real window: which clicks reach the desktop's default
// program (a recording handler registered in the temporary user) and which
// stay with the web view.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { startApp, waitFor, hasCommand, processesMarkedWith, LAB_URL } = require('./harness');

// Places one visible anchor at the top of the page and returns its selector.
function placeAnchor(app, { href, target }) {
  return app.evaluate((link) => {
    const anchor = document.createElement('a');
    anchor.id = 'appTestLink';
    document.getElementById('appTestLink')?.remove();
    anchor.setAttribute('href', link.href);
    if (link.target) anchor.target = link.target;
    // A child element, so the anchor is found on the event path, not as the target.
    const label = document.createElement('span');
    label.textContent = 'enlace de prueba';
    anchor.append(label);
    anchor.style.cssText = 'position:fixed;top:8px;left:8px;z-index:2147483647;padding:12px;background:#fff';
    document.body.append(anchor);
    return '#appTestLink span';
  }, { href, target });
}

test('outside links go to the default program and the window stays on its page', async (t) => {
  const app = await startApp();
  t.after(() => app.dispose());
  await app.evaluate(() => { window.__stillHere = true; });

  const cases = [
    { name: 'https in a new window', href: 'https://example.com/ruta?q=láser#x', target: '_blank', opens: true },
    { name: 'target compared without case', href: 'https://example.com/upper', target: '_BLANK', opens: true },
    { name: 'mailto in a new window', href: 'mailto:soporte@example.com', target: '_blank', opens: true },
    { name: 'tel in a new window', href: 'tel:+525512345678', target: '_blank', opens: true },
    { name: 'tel written in groups', href: 'tel:+52 55 1234 5678', target: '_blank', opens: true },
    { name: 'relative link resolved against the page', href: '/ayuda-ezcad2', target: '_blank', opens: false },
    { name: 'Ctrl on an http link', href: 'http://example.com/ctrl', modifiers: ['ctrl'], opens: true },
    { name: 'Shift on an https link', href: 'https://example.com/shift', modifiers: ['shift'], opens: true },
    { name: 'Alt held', href: 'https://example.com/alt', target: '_blank', modifiers: ['alt'], opens: false },
    { name: 'middle button', href: 'https://example.com/middle', target: '_blank', button: 'middle', opens: false },
    { name: 'middle button, no target', href: 'https://example.com/middle-plain', button: 'middle', opens: false },
    { name: 'Alt without a target', href: 'http://example.com/alt-plain', modifiers: ['alt'], opens: false },
    { name: 'Meta held', href: 'https://example.com/meta', target: '_blank', modifiers: ['meta'], opens: false },
    { name: 'a plain click on an outside link without a target', href: 'https://example.com/plain', opens: false },
    { name: 'other scheme', href: 'ftp://example.com/file', target: '_blank', opens: false },
    { name: 'javascript address', href: 'javascript:void(0)', target: '_blank', opens: false }
  ];

  let sentinel = 0;
  for (const entry of cases) {
    const selector = await placeAnchor(app, entry);
    const expected = await app.evaluate((css) => document.querySelector(css).closest('a').href, selector);
    const since = app.channel.events.length;
    await app.click(selector, { modifiers: entry.modifiers || [], button: entry.button || 'left' });

    // A link that certainly opens, clicked after the case: once it is
    // recorded, the case's own launch (started earlier) has been seen too.
    sentinel += 1;
    const mark = 'https://example.com/sentinel/' + sentinel;
    await app.click(await placeAnchor(app, { href: mark, target: '_blank' }));
    await waitFor(() => app.recordedUrls().includes(mark), { what: 'sentinel ' + sentinel });

    assert.equal(app.recordedUrls().includes(expected), entry.opens, entry.name + ' (' + expected + ')');
    // An outside link the rule does not open is not left to the engine
    // either: no navigation, no new window, nothing that reaches the host.
    if (/^(https?|mailto|tel):/.test(expected)) {
      const reached = app.channel.events.slice(since).filter((m) => m.event === 'policy' && m.uri === expected);
      assert.deepEqual(reached, [], entry.name + ': the engine started on it');
    }
    assert.equal(await app.evaluate(() => window.__stillHere === true && location.href), LAB_URL, entry.name);
  }
  // Each accepted address was handed over exactly once, as the absolute URL.
  const opened = app.recordedUrls().filter((url) => !url.includes('/sentinel/'));
  assert.deepEqual(opened, [
    'https://example.com/ruta?q=l%C3%A1ser#x',
    'https://example.com/upper',
    'mailto:soporte@example.com',
    'tel:+525512345678',
    'tel:+52 55 1234 5678',
    'http://example.com/ctrl',
    'https://example.com/shift'
  ]);
  assert.equal((await app.window()).visibleWindows, 1);
});

test('a click the page has already cancelled is left alone', async (t) => {
  const app = await startApp();
  t.after(() => app.dispose());

  const selector = await placeAnchor(app, { href: 'https://example.com/cancelled', target: '_blank' });
  await app.evaluate(() => {
    document.getElementById('appTestLink').addEventListener('click', (event) => event.preventDefault());
  });
  await app.click(selector);
  const mark = 'https://example.com/after-cancelled';
  await app.click(await placeAnchor(app, { href: mark, target: '_blank' }));
  await waitFor(() => app.recordedUrls().includes(mark), { what: 'the later link' });
  assert.deepEqual(app.recordedUrls(), [mark]);
});

test('one click of a person opens its link once, whatever the page adds to it', async (t) => {
  const app = await startApp();
  t.after(() => app.dispose());

  const selector = await placeAnchor(app, { href: 'https://example.com/una-vez', target: '_blank' });
  // The page answers the click by clicking the link itself, again and again.
  await app.evaluate(() => {
    const anchor = document.getElementById('appTestLink');
    anchor.addEventListener('click', () => {
      for (let i = 0; i < 20; i += 1) anchor.click();
      anchor.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0 }));
    }, { once: true });
  });
  await app.click(selector);
  const mark = 'https://example.com/despues';
  await app.click(await placeAnchor(app, { href: mark, target: '_blank' }));
  await waitFor(() => app.recordedUrls().includes(mark), { what: 'the later link' });
  assert.deepEqual(app.recordedUrls(), ['https://example.com/una-vez', mark]);
});

test('page scripts cannot reach the open channel themselves', async (t) => {
  const app = await startApp();
  t.after(() => app.dispose());
  // The rule lives in its own script world: the page sees no message handler.
  const reachable = await app.evaluate(() => Boolean(window.webkit && window.webkit.messageHandlers &&
    window.webkit.messageHandlers.nemraOpen));
  assert.equal(reachable, false);
});

test('an address the desktop refuses or cannot open is said on the page that asked', async (t) => {
  const app = await startApp();
  t.after(() => app.dispose());

  // The catalog shows a reference with its source link once a profile is saved.
  await app.evaluate(() => {
    document.getElementById('source').value = 'mopa';
    document.getElementById('power').value = '30';
    document.getElementById('machineForm').requestSubmit();
    // Page script stands in for a link beyond the length the desktop takes.
    document.querySelector('#matResult a').href = 'https://example.com/' + 'a'.repeat(1 << 20);
    return true;
  });
  await app.click('#matResult a');
  const catalogLine = await waitFor(() => app.evaluate(() => {
    const line = document.querySelector('#matResult p.error');
    return line && { text: line.textContent, last: line === document.getElementById('matResult').lastElementChild };
  }), { what: 'the catalog to say the source did not open' });
  assert.deepEqual(catalogLine, { text: 'No se pudo abrir la fuente en tu navegador. [OPEN: refused]', last: true });

  // The Help page's support link, when the desktop has no program for it:
  // the recorder is gone and nothing else on the system takes "tel:".
  await app.navigate('nemra://localhost/ayuda-ezcad2.html');
  fs.rmSync(path.join(app.base, 'record-url'));
  await app.evaluate(() => { document.getElementById('supportChat').href = 'tel:+520000000000'; return true; });
  await app.click('#supportChat');
  const helpLine = () => app.evaluate(() => document.getElementById('supportStatus').textContent);
  const spanish = await waitFor(helpLine, { what: 'the Help page to say the link did not open' });
  assert.match(spanish, /^No se pudo abrir el enlace en tu programa predeterminado\. \[OPEN: .+\]$/);
  await app.evaluate(() => {
    const select = document.getElementById('lang');
    select.value = 'en';
    select.dispatchEvent(new Event('change', { bubbles: true }));
    return true;
  });
  assert.match(await helpLine(), /^The link could not be opened in your default program\. \[OPEN: .+\]$/);
  assert.deepEqual(app.recordedUrls(), []);
});

// The engine must not look a host up for a link it does not open: traced
// at the system calls of every process of the run, a refused click leaves
// no name-server connection and no read of the resolver's files.
test('a refused outside link is never looked up', { skip: !hasCommand('strace') && 'needs strace' }, async (t) => {
  const app = await startApp();
  t.after(() => app.dispose());
  const marker = 'NEMRA_TEST_SOCKET=' + path.join(app.base, 'control.sock');
  const pids = processesMarkedWith(marker);
  const trace = path.join(app.base, 'trace.txt');
  const tracer = spawn('strace', ['-f', '-qq', '-e', 'trace=connect,sendto,openat', '-o', trace,
    ...pids.flatMap((pid) => ['-p', String(pid)])], { stdio: 'ignore' });
  t.after(() => tracer.kill('SIGINT'));
  await waitFor(() => fs.existsSync(trace) && fs.statSync(trace).size > 0, { what: 'the tracer attached' });

  const refused = [
    { href: 'https://nemra-refused-middle.example/', target: '_blank', button: 'middle' },
    { href: 'https://nemra-refused-alt.example/', target: '_blank', modifiers: ['alt'] },
    { href: 'ftp://nemra-refused-ftp.example/', target: '_blank' }
  ];
  for (const entry of refused) {
    const selector = await placeAnchor(app, entry);
    await app.evaluate((css) => document.querySelector(css).closest('a').dispatchEvent(
      new MouseEvent('mouseover', { bubbles: true })), selector);
    await app.click(selector, { modifiers: entry.modifiers || [], button: entry.button || 'left' });
  }
  // A link that opens, after them: once it is recorded, every refused click
  // before it has been dealt with.
  const mark = 'https://example.com/after-refused';
  await app.click(await placeAnchor(app, { href: mark, target: '_blank' }));
  await waitFor(() => app.recordedUrls().includes(mark), { what: 'the later link' });
  tracer.kill('SIGINT');
  await new Promise((resolve) => tracer.once('exit', resolve));

  const lines = fs.readFileSync(trace, 'utf8').split('\n');
  const lookups = lines.filter((line) => /htons\(53\)|resolv\.conf|nsswitch\.conf|"\/etc\/hosts"|nemra-refused/.test(line));
  assert.deepEqual(lookups, []);
  assert.deepEqual(app.recordedUrls(), [mark]);
});
