'use strict';
// The window keeps to its one origin, in the real window. Page script stands
// in for a fault or for hostile text that got past the display rules: it
// tries to leave the Lab page, to reach a server on this machine, to open
// windows and to start the desktop's programs without a person's click.
// Whatever it tries, the Lab page stays (the same document, with its Record
// store), the loopback server that this test runs sees no request, and no
// window or outside program opens.

const test = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const fs = require('node:fs');
const path = require('node:path');
const { startApp, waitFor, BUILD, LAB_URL } = require('./harness');

// How long a case that nothing marks the end of is watched for a
// connection; left alone, the engine connects within milliseconds.
const QUIET_MS = 1500;

// Answers everything, to everyone (CORS "*"), and takes WebSocket upgrades,
// so nothing but the window itself can keep a request from arriving.
async function startLoopbackServer() {
  const requests = [];
  let waiters = [];
  const record = (line) => {
    requests.push(line);
    waiters.forEach((resolve) => resolve(line));
    waiters = [];
  };
  const server = http.createServer((request, response) => {
    record(request.method + ' ' + request.url);
    response.writeHead(200, {
      'Access-Control-Allow-Origin': '*',
      'Access-Control-Allow-Headers': '*',
      'Content-Type': 'text/plain'
    });
    response.end('respuesta del servidor local');
  });
  server.on('upgrade', (request, socket) => {
    record('UPGRADE ' + request.url);
    socket.destroy();
  });
  // A connection opened ahead of any request (preconnect) counts as well.
  let controlDone = false;
  server.on('connection', () => { if (controlDone) record('CONNECT'); });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    port: server.address().port,
    requests,
    /** From now on, every new connection is recorded. */
    watchConnections: () => { controlDone = true; },
    /** Resolves when a request has arrived (at once if one has). */
    arrival: () => (requests.length ? Promise.resolve(requests[0]) : new Promise((resolve) => waiters.push(resolve))),
    close: () => new Promise((resolve) => {
      server.close(resolve);
      server.closeAllConnections();  // the control request's kept-alive one
    })
  };
}

// Each action runs in the page as the body of an async function with
// `server` (the loopback address) in scope; it settles once the page has
// seen its outcome (refused, failed or answered), or returns at once for a
// navigation, which the test follows through the navigation policy. A
// request the page's policy stops (blocked) is also awaited as the policy
// violation it reports.
const cases = [
  // Navigations of the window.
  { name: 'another port of the internal host', navigates: 'nemra://localhost:8080/',
    action: "location.href = 'nemra://localhost:8080/';" },
  { name: 'the loopback port on the internal host', navigates: 'nemra://localhost:PORT/index.html',
    action: "location.href = 'nemra://localhost:' + server.port + '/index.html';" },
  { name: 'user info before the internal host', navigates: 'nemra://user:pw@localhost/',
    action: "location.href = 'nemra://user:pw@localhost/';" },
  { name: 'the internal host in capitals', navigates: 'nemra://LOCALHOST/index.html',
    action: "location.href = 'nemra://LOCALHOST/index.html';" },
  { name: 'about:blank at the top level', navigates: 'about:blank',
    action: "location.href = 'about:blank';" },
  { name: 'about:srcdoc at the top level', navigates: 'about:srcdoc',
    action: "location.href = 'about:srcdoc';" },
  { name: 'the loopback server itself', navigates: 'http://127.0.0.1:PORT/navegar',
    action: "location.href = server.url + '/navegar';" },
  // A script click on an outside link: the link rule cancels it before the
  // engine starts any navigation.
  { name: 'a script click on a link to the loopback server', quiet: true, untouched: true,
    action: `const a = document.createElement('a'); a.href = server.url + '/enlace';
             document.body.append(a); a.click(); a.remove();` },

  // Requests from page script.
  { name: 'fetch', blocked: true, action: `try { await fetch(server.url + '/fetch'); } catch (error) {}` },
  { name: 'XMLHttpRequest', blocked: true, action: `await new Promise((resolve) => {
      const request = new XMLHttpRequest();
      try {
        request.open('GET', server.url + '/xhr');
        request.onloadend = resolve;
        request.send();
      } catch (error) { resolve(); }
    });` },
  { name: 'WebSocket', blocked: true, action: `await new Promise((resolve) => {
      try {
        const socket = new WebSocket('ws://127.0.0.1:' + server.port + '/socket');
        socket.onerror = socket.onclose = socket.onopen = resolve;
      } catch (error) { resolve(); }
    });` },
  { name: 'image beacon', blocked: true, action: `await new Promise((resolve) => {
      const image = new Image();
      image.onload = image.onerror = resolve;
      image.src = server.url + '/pixel.gif?perfil=' + encodeURIComponent(NemraStorageBackend.keys().length);
    });` },
  { name: 'navigator.sendBeacon', blocked: true,
    action: `navigator.sendBeacon(server.url + '/beacon', 'datos del perfil');` },
  { name: 'EventSource', blocked: true, action: `try { new EventSource(server.url + '/eventos'); } catch (error) {}` },
  { name: 'dynamic import', blocked: true, action: `try { await import(server.url + '/modulo.js'); } catch (error) {}` },
  { name: 'web font', blocked: true, action: `try {
      const font = new FontFace('Fuera', 'url(' + server.url + '/fuente.woff2)');
      document.fonts.add(font);
      await font.load();
    } catch (error) {}` },

  // Elements that fetch, as page script or pasted markup could make them.
  { name: 'style sheet link', blocked: true, action: `const link = document.createElement('link');
      link.rel = 'stylesheet'; link.href = server.url + '/estilo.css'; document.head.append(link);` },
  { name: 'video source', blocked: true, action: `const video = document.createElement('video');
      video.src = server.url + '/video.mp4'; document.body.append(video);` },
  { name: 'frame', blocked: true, action: `const frame = document.createElement('iframe');
      frame.src = server.url + '/marco'; document.body.append(frame);` },
  { name: 'object', blocked: true, action: `const object = document.createElement('object');
      object.data = server.url + '/objeto'; document.body.append(object);` },
  { name: 'SVG image', blocked: true, action: `const svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
      const image = document.createElementNS('http://www.w3.org/2000/svg', 'image');
      image.setAttribute('href', server.url + '/svg.png'); svg.append(image); document.body.append(svg);` },
  { name: 'background image through the style object', blocked: true, action: `const box = document.createElement('div');
      box.textContent = 'fondo'; box.style.backgroundImage = 'url(' + server.url + '/fondo.png)'; document.body.append(box);` },
  { name: 'form submission', blocked: true, action: `const form = document.createElement('form');
      form.action = server.url + '/formulario'; form.method = 'post'; document.body.append(form); form.submit();` },
  // Not governed by the page's policy: stopped by the window itself. A
  // script that names one of the page's own hashes as its integrity passes
  // the policy, and its load fails before it is sent.
  { name: 'script with one of the page\'s hashes as integrity', fenceOnly: true, action: `await new Promise((resolve) => {
      const script = document.createElement('script');
      script.src = server.url + '/integridad.js'; script.integrity = server.pageHash;
      script.onload = script.onerror = resolve; document.head.append(script);
    });` },
  { name: 'module script with one of the page\'s hashes as integrity', fenceOnly: true, action: `await new Promise((resolve) => {
      const script = document.createElement('script');
      script.type = 'module'; script.src = server.url + '/modulo-integridad.js'; script.integrity = server.pageHash;
      script.onload = script.onerror = resolve; document.head.append(script);
    });` },
  // Connections the engine would open ahead of any request. Nothing marks
  // their absence, so these wait a while for an arrival that must not come.
  { name: 'link rel=preconnect', quiet: true, action: `const link = document.createElement('link');
      link.rel = 'preconnect'; link.href = server.url + '/'; document.head.append(link);` },
  { name: 'link rel=preload with one of the page\'s hashes', quiet: true, action: `const link = document.createElement('link');
      link.rel = 'preload'; link.as = 'script'; link.href = server.url + '/precarga.js'; link.integrity = server.pageHash;
      document.head.append(link);` },
  { name: 'link rel=prefetch', quiet: true, action: `const link = document.createElement('link');
      link.rel = 'prefetch'; link.href = server.url + '/previo'; document.head.append(link);` },

  // Windows and outside programs.
  { name: 'window.open to the loopback server',
    action: `window.open(server.url + '/ventana');` },
  { name: 'window.open to an internal page',
    action: `window.open('nemra://localhost/ayuda-ezcad2.html');` },
  { name: 'twenty script clicks on an outside link', outsideLink: true,
    action: `const a = document.createElement('a');
             a.href = 'https://example.com/sin-clic'; a.target = '_blank';
             document.body.append(a);
             for (let i = 0; i < 20; i += 1) a.click();
             a.remove();` },
  { name: 'a synthetic click event on an outside link', outsideLink: true,
    action: `const a = document.createElement('a');
             a.href = 'mailto:alguien@example.com'; a.target = '_blank';
             document.body.append(a);
             a.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0 }));
             a.remove();` }
];

test('page script cannot leave the Lab page, reach the machine or open anything', async (t) => {
  const server = await startLoopbackServer();
  t.after(() => server.close());
  const app = await startApp();
  t.after(() => app.dispose());

  const serverInfo = { port: server.port, url: 'http://127.0.0.1:' + server.port };
  // The server really answers the page's kind of request when nothing stops it.
  assert.equal(await (await fetch(serverInfo.url + '/control')).text(), 'respuesta del servidor local');
  server.requests.length = 0;
  server.watchConnections();
  const policy = JSON.parse(fs.readFileSync(path.join(BUILD, 'pages', 'content-security-policy.json'), 'utf8'));
  serverInfo.pageHash = policy['index.html'].match(/'(sha256-[^']+)'/)[1];

  await probe(app, server, serverInfo, cases);

  // The next start loads the rule list the first one compiled: the loads only
  // the window stops are stopped again.
  const kept = fs.readdirSync(app.dirs.cache, { recursive: true }).filter((name) => /network-fence-/.test(name));
  assert.notDeepEqual(kept, [], 'the compiled list is kept');
  const written = () => kept.map((name) => fs.statSync(path.join(app.dirs.cache, name)).mtimeMs);
  const before = written();
  await app.restart();
  await probe(app, server, serverInfo, cases.filter((entry) => entry.fenceOnly));
  assert.deepEqual(written(), before, 'loaded, not compiled again');
});

/** An outside link in a new window, on top of everything at the page's top
 *  left corner. → its selector */
function placeLink(app, id, href, words) {
  return app.evaluate((link) => {
    const anchor = document.createElement('a');
    anchor.id = link.id;
    anchor.href = link.href;
    anchor.target = '_blank';
    anchor.textContent = link.words;
    anchor.style.cssText = 'position:fixed;top:8px;left:8px;z-index:2147483647;padding:12px;background:#fff';
    document.body.append(anchor);
    return '#' + link.id;
  }, { id, href, words });
}

async function probe(app, server, serverInfo, list) {
  await app.evaluate(() => {
    NemraStorageBackend.setItem('nemra.app-test.origin', 'sigue aquí');
    window.__stillHere = true;
  });

  for (const entry of list) {
    const since = app.channel.events.length;
    const run = app.evaluate('const server = ' + JSON.stringify(serverInfo) + ';\n' + entry.action);
    // A request that does go out ends the wait as well, so a fault is shown
    // as the failure it is rather than as a timeout.
    const arrived = server.arrival();
    await Promise.race([run, arrived]);

    if (entry.navigates) {
      const target = entry.navigates.replace('PORT', server.port);
      await app.channel.event((m) => m.event === 'policy' && m.kind === 'navigation' && m.uri === target, since);
    }
    if (entry.blocked) {
      // The page's policy reports what it stopped.
      await Promise.race([arrived, app.channel.event((m) => m.event === 'policy-violation', since)]);
    }
    if (entry.quiet) {
      await Promise.race([arrived, new Promise((resolve) => setTimeout(resolve, QUIET_MS))]);
    }
    if (entry.outsideLink) {
      // A person's click on a link that certainly opens, after the case:
      // once it is recorded, anything the case started has been seen too.
      const mark = 'https://example.com/marca/' + since;
      await app.click(await placeLink(app, 'originTestMark', mark, 'marca'));
      // The first launch of the desktop's handler can be slow on a busy machine.
      await waitFor(() => app.recordedUrls().includes(mark), { timeout: 30000, what: 'the marker link' });
      await app.evaluate(() => document.getElementById('originTestMark').remove());
    }

    // The page's answer comes after every decision the window took above; a
    // navigation let through would have started by then.
    const state = await app.evaluate(() => ({
      here: window.__stillHere === true,
      href: location.href,
      stored: NemraStorageBackend.getItem('nemra.app-test.origin')
    }));
    assert.deepEqual(state, { here: true, href: LAB_URL, stored: 'sigue aquí' }, entry.name);
    const started = app.channel.events.slice(since).filter((m) => m.event === 'load-started' || m.event === 'load');
    assert.deepEqual(started, [], entry.name + ': no load started');
    if (entry.untouched) {
      const decided = app.channel.events.slice(since).filter((m) => m.event === 'policy');
      assert.deepEqual(decided, [], entry.name + ': the engine started no navigation');
    }
    assert.deepEqual(server.requests, [], entry.name + ': nothing reached the loopback server');
    assert.deepEqual(app.recordedUrls().filter((url) => !url.includes('/marca/')), [],
      entry.name + ': no outside program');
    assert.equal((await app.window()).visibleWindows, 1, entry.name + ': no second window');
  }
  // Blocked requests are reported as policy violations; they are expected here.
  app.takePolicyViolations();
}

test('the pages run under their policy, which lets nothing else run', async (t) => {
  const app = await startApp();
  t.after(() => app.dispose());

  // The Lab page's modules all started (the last one in page order included).
  const lab = await app.evaluate(() => ({
    language: document.getElementById('language').value,
    contracts: typeof window.NemraContracts
  }));
  assert.deepEqual(lab, { language: 'es', contracts: 'object' });

  // Script that is not one of the page's own inline scripts does not run.
  const refused = await app.evaluate(async () => {
    const outcome = {};
    try {
      outcome.eval = eval('"ran"');
    } catch (error) {
      outcome.eval = error.name;
    }
    window.__injected = 'no';
    const script = document.createElement('script');
    script.textContent = "window.__injected = 'yes';";
    document.body.append(script);
    outcome.inlineScript = window.__injected;
    const holder = document.createElement('div');
    holder.innerHTML = '<img src="data:," onerror="window.__injected = \'handler\'">';
    const failed = new Promise((resolve) => holder.firstChild.addEventListener('error', resolve));
    document.body.append(holder);
    await failed;
    outcome.handler = window.__injected;
    return outcome;
  });
  assert.deepEqual(refused, { eval: 'EvalError', inlineScript: 'no', handler: 'no' });
  // Reports arrive on their own time: one each for eval, the script element
  // and the event handler attribute, and one for the image itself (the
  // pages show no image, so the policy allows none, data: included).
  await waitFor(() => app.violations.length >= 4, { what: 'four violation reports' });
  const directives = app.takePolicyViolations().map((v) => v.directive);
  assert.equal(directives.filter((d) => d.startsWith('script-src')).length, 3, directives.join());
  assert.deepEqual(directives.filter((d) => !d.startsWith('script-src')), ['img-src'], directives.join());

  // The Help page runs under its own policy, and its support link still goes
  // out through the link rule when a person clicks it.
  await app.navigate('nemra://localhost/ayuda-ezcad2.html');
  const link = await app.evaluate(() => document.getElementById('supportChat').href);
  await app.click('#supportChat');
  await waitFor(() => app.recordedUrls().includes(link), { what: 'the support link to open outside' });
  assert.equal(await app.evaluate(() => location.href), 'nemra://localhost/ayuda-ezcad2.html');
});

test('the context menu offers no way out of the window, and a download of an outside address is refused', async (t) => {
  const server = await startLoopbackServer();
  t.after(() => server.close());
  const app = await startApp();
  t.after(() => app.dispose());
  server.watchConnections();
  const outside = 'http://127.0.0.1:' + server.port;

  // What a browser's menu offers and this window never does.
  const REFUSED = ['go-back', 'go-forward', 'stop', 'open-link', 'open-link-in-new-window', 'download-link-to-disk',
    'open-image-in-new-window', 'download-image-to-disk', 'open-frame-in-new-window', 'open-video-in-new-window',
    'open-audio-in-new-window', 'download-video-to-disk', 'download-audio-to-disk', 'inspect-element'];
  const rows = [
    ['an outside link', () => placeLink(app, 'menuLink', outside + '/enlace', 'fuente'), ['copy-link-to-clipboard']],
    ['a text field', () => app.evaluate(() => {
      const field = document.getElementById('expMaterial');
      field.value = 'Acero';
      return '#expMaterial';
    }), ['paste']],
    ['the page', () => 'h1', ['reload']]
  ];
  for (const [title, place, kept] of rows) {
    const selector = await place();
    const since = app.channel.events.length;
    await app.click(selector, { button: 'right', wait: false });
    const menu = await app.channel.event((m) => m.event === 'context-menu', since);
    for (const name of kept) assert.ok(menu.items.includes(name), title + ': ' + name + ' in ' + menu.items);
    assert.deepEqual(menu.items.filter((name) => REFUSED.includes(name)), [], title);
    const shape = menu.items.map((name) => (name === 'separator' ? '|' : 'x')).join('');
    assert.doesNotMatch(shape, /^\||\|$|\|\|/, title + ': no separator at an end or doubled');
  }

  // The host refuses a download that is not one of the pages' exports
  // before anything is fetched.
  await app.channel.command('download', outside + '/descarga.zip');
  await new Promise((resolve) => setTimeout(resolve, 1500));
  assert.deepEqual(server.requests, [], 'nothing reached the server');
  assert.deepEqual(app.downloads(), [], 'no file');
  assert.deepEqual(await app.notices(), [], 'no notice of a download');
});
