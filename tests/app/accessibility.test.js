'use strict';
// The window as a screen reader meets it: its accessible tree and the events
// that make a screen reader speak, read through the desktop's accessibility
// bus (AT-SPI) of a private session bus this test starts, by a small helper
// on Debian's introspection bindings (tests/app/atspi_probe.py).
//
// WebKitGTK builds the web content's accessible objects as an assistive tool
// asks for them, and signals only changes to objects it has built: the tree
// is walked before any change is listened to, as a screen reader reading
// the page would have done.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const { spawn, execFile, execFileSync } = require('node:child_process');
const { startApp, waitFor, fillFields, hasCommand, awaitHelpers, processesMarkedWith } = require('./harness');

const PROBE = path.join(__dirname, 'atspi_probe.py');
// Debian's interpreter, where python3-gi lives (a PATH may name another).
const PYTHON = '/usr/bin/python3';
const READY = hasCommand('dbus-daemon') && fs.existsSync('/usr/libexec/at-spi-bus-launcher') && (() => {
  try {
    execFileSync(PYTHON, ['-c', "import gi; gi.require_version('Atspi', '2.0')"], { stdio: 'ignore' });
    return true;
  } catch (error) {
    return false;
  }
})();

// The controls a screen reader must be able to name.
const CONTROLS = new Set(['push button', 'toggle button', 'entry', 'spin button', 'combo box', 'check box',
  'radio button', 'password text', 'link', 'menu item']);

const HOWTO = {
  es: [[2, '¿Cómo usar Mi máquina?'], [3, '¿Cómo utilizar las referencias?'], [3, '¿Cómo preparar una cuadrícula?'],
    [3, '¿Cómo registrar una prueba?'], [3, '¿Cómo consultar tu bitácora?'], [3, 'Cómo utilizar la biblioteca'],
    [3, '¿Cómo funciona?']],
  en: [[2, 'How to use My machine'], [3, 'How to use reference settings'], [3, 'How to prepare a test grid'],
    [3, 'How to record a test'], [3, 'How to use your journal'], [3, 'How to use the library'],
    [3, 'How does it work?']]
};
const NUMBER_FIELDS = ['power', 'lensX', 'lensY', 'gridPowerStep', 'gridSpeedStep', 'expPower', 'expSpeed',
  'expFrequency', 'expPulse', 'expHatch', 'expPasses'];

/** A session bus of the test's own; the accessibility bus and its registry
 *  are started by it on the program's first request, and carry its marker. */
async function startSessionBus(base) {
  const marker = 'NEMRA_A11Y_BUS=' + path.basename(base);
  const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'ignore'],
    env: { PATH: process.env.PATH, HOME: base, XDG_RUNTIME_DIR: base, NEMRA_A11Y_BUS: path.basename(base) }
  });
  const address = await new Promise((resolve, reject) => {
    let text = '';
    bus.stdout.on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.trim());
    });
    bus.once('exit', (code) => reject(new Error('dbus-daemon ended: ' + code)));
  });
  return {
    address,
    async stop() {
      if (bus.exitCode === null && bus.signalCode === null) {
        const ended = new Promise((resolve) => bus.once('exit', resolve));
        bus.kill('SIGTERM');
        await ended;
      }
      await awaitHelpers(marker);
    },
    helpers: () => processesMarkedWith(marker)
  };
}

function probe(bus, args) {
  return new Promise((resolve, reject) => {
    execFile(PYTHON, [PROBE, ...args], { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address },
      maxBuffer: 64 * 1024 * 1024, timeout: 60000 }, (error, stdout, stderr) => {
      if (error) reject(new Error(error.message + '\n' + stderr));
      else resolve(JSON.parse(stdout));
    });
  });
}

/** Every node of the tree, each with the roles of its ancestors. */
function flatten(root) {
  const out = [];
  (function visit(node, above) {
    out.push({ ...node, above });
    const here = above.concat([{ role: node.role, xml: node.attributes['xml-roles'] || '' }]);
    for (const child of node.children) visit(child, here);
  })(root, []);
  return out;
}

/** What a screen reader would find wrong, or missing, in `tree` (the
 *  program's accessible tree) for a page in `language`. */
function review(tree, language) {
  assert.ok(tree, 'the program is on the accessibility bus');
  const nodes = flatten(tree);
  const documents = nodes.filter((node) => node.role === 'document web');
  assert.equal(documents.length, 1, 'one web document');
  const page = nodes.filter((node) => node.above.some((a) => a.role === 'document web'));
  const inMain = (node) => node.above.some((a) => a.xml === 'main');
  return {
    unnamed: nodes.filter((node) => CONTROLS.has(node.role) && node.name.trim() === '')
      .map((node) => node.role + ' ' + JSON.stringify(node.attributes)),
    documentLanguage: documents[0].locale,
    otherLanguages: [...new Set(page.map((node) => node.locale).filter((locale) => locale !== language))],
    navigation: page.filter((node) => node.attributes['xml-roles'] === 'navigation').map((node) => node.name),
    banners: page.filter((node) => node.attributes['xml-roles'] === 'banner').map((node) => inMain(node)),
    howto: page.filter((node) => node.role === 'heading' && HOWTO[language].some(([, title]) => title === node.name))
      .map((node) => [Number(node.attributes.level), node.name]),
    numberFields: page.filter((node) => NUMBER_FIELDS.includes(node.attributes.id))
      .map((node) => [node.attributes.id, node.role]),
    notice: nodes.filter((node) => node.role === 'push button' && node.above.some((a) => a.role === 'info bar'))
      .map((node) => node.name)
  };
}

function expected(language) {
  return {
    unnamed: [],
    documentLanguage: language,
    otherLanguages: [],
    navigation: [language === 'es' ? 'Navegación del laboratorio' : 'Lab navigation'],
    banners: [false],
    howto: HOWTO[language],
    numberFields: NUMBER_FIELDS.map((id) => [id, 'spin button']),
    notice: language === 'es' ? ['Abrir carpeta', 'Cerrar aviso'] : ['Open folder', 'Close notice']
  };
}

/** Listens to what would make a screen reader speak; `heard(text)` waits for
 *  an event carrying exactly `text`, then for any repetition of it. */
async function listen(bus) {
  const child = spawn(PYTHON, [PROBE, 'listen'], { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address },
    stdio: ['pipe', 'pipe', 'inherit'] });
  const events = [];
  let ready;
  const isReady = new Promise((resolve) => { ready = resolve; });
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    const message = JSON.parse(line);
    if (message.ready) ready();
    else events.push(message);
  });
  await isReady;
  return {
    events,
    async heard(text) {
      await waitFor(() => events.some((event) => event.text === text), { timeout: 10000, what: 'an event saying ' + text });
      // Whatever else the same change sends comes within the engine's next update.
      await new Promise((resolve) => setTimeout(resolve, 700));
      return events.filter((event) => event.text === text);
    },
    stop() {
      child.stdin.end();
      return new Promise((resolve) => child.once('exit', resolve));
    }
  };
}

test('a screen reader finds every control named, the language, one navigation, a banner, the how-to headings, and hears a save and a language switch; the Help page alike', { skip: !READY && 'needs at-spi2-core, gir1.2-atspi-2.0 and python3-gi' }, async (t) => {
  const base = fs.mkdtempSync(path.join(os.tmpdir(), 'nemra-a11y-'));
  const bus = await startSessionBus(base);
  let app = null;
  let heard = null;
  // The listener and the program end before the bus they stand on.
  t.after(async () => {
    if (heard) await heard.stop();
    if (app) await app.dispose();
    await bus.stop();
    fs.rmSync(base, { recursive: true, force: true });
  });
  // GTK 3 reaches the accessibility bus through its bridge unless told not to.
  app = await startApp({ dbus: false, env: { DBUS_SESSION_BUS_ADDRESS: bus.address, NO_AT_BRIDGE: null, GTK_A11Y: null } });

  assert.deepEqual(review(await probe(bus, ['tree', String(app.pid)]), 'es'), expected('es'));

  heard = await listen(bus);

  // A save through the form's own button, pressed as a person does.
  await fillFields(app, { name: 'Fibra del taller', power: '60' });
  await app.click('#machineForm button[type="submit"]');
  const saved = await heard.heard('Perfil guardado correctamente.');
  assert.equal(saved.length, 1, 'the save is said once: ' + JSON.stringify(heard.events));
  assert.equal(saved[0].source.attributes['container-live'], 'polite');

  // Saved again, it is said again: the same words are a new answer.
  heard.events.length = 0;
  await app.click('#machineForm button[type="submit"]');
  assert.equal((await heard.heard('Perfil guardado correctamente.')).length, 1);

  await app.evaluate(() => {
    const select = document.getElementById('language');
    select.value = 'en';
    select.dispatchEvent(new Event('change', { bubbles: true }));
  });
  const switched = await heard.heard('The page is now in English.');
  assert.equal(switched.length, 1, 'the switch is said once');

  // Everything named in the new language, the window's own notice bar too.
  assert.deepEqual(review(await probe(bus, ['tree', String(app.pid)]), 'en'), expected('en'));

  // The Help page, opened in the language chosen: the same frame.
  await app.navigate('nemra://localhost/ayuda-ezcad2.html');
  assert.deepEqual(review(await probe(bus, ['tree', String(app.pid)]), 'en'),
    { ...expected('en'), navigation: ['Help contents'], howto: [], numberFields: [] });
});
