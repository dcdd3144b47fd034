'use strict';
// Runs the real program (its test build, lab-nemra-ezcad2-test) in a real
// window under a private Xvfb, with HOME, the XDG folders and the download
// folder inside a temporary directory, so no test ever touches the user's own
// data. The test build connects back over a Unix socket and accepts a few
// commands (see shell/platform/gtk/test_probe.h); this file wraps them.
//
//   const app = await startApp();            // Lab page loaded (LANG=es_MX.UTF-8)
//   t.after(() => app.dispose());            // ends everything, removes HOME
//   await app.evaluate((id) => document.getElementById(id).value, 'expPower');
//   await app.click('#someButton', { modifiers: ['ctrl'] });  // real click, waits for it
//   await app.click('#deleteButton', { wait: false });        // when it opens a dialog
//   await app.waitForDialog(); await app.answer('ok');
//   await app.notices(); await app.pressNotice('Abrir carpeta');  // the download notice
//   await app.navigate('nemra://localhost/ayuda-ezcad2');
//   await app.waitForDownload('nemra-mi-maquina.json');       // → file text
//   app.recordedUrls();                      // what the default handler was given
//   app.takePolicyViolations();              // violations the test provoked on purpose
//   await app.restart();                     // same HOME, same Record store
//   await app.close();                       // like a user closing the window
//   await app.waitForExit();                 // after the window manager or a signal ended it
//
// Every wait is on state (a message, a file, a condition), never a sleep.
// The pages are served with their Content-Security-Policy; a violation that
// a test does not take with takePolicyViolations() fails it at dispose(),
// so a module that would break under the policy shows in every test.

const { spawn, execFile, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');

const ROOT = path.resolve(__dirname, '..', '..');
const BUILD = process.env.NEMRA_BUILD_DIR || path.join(ROOT, 'build');
const TEST_PROGRAM = path.join(BUILD, 'lab-nemra-ezcad2-test');
const PROGRAM = path.join(BUILD, 'lab-nemra-ezcad2');
const LAB_URL = 'nemra://localhost/index.html';
const DOWNLOAD_FOLDER_NAME = 'Descargas';
// NEMRA_APP_WRAPPER (e.g. "valgrind --log-file=/tmp/vg.%p") runs the program
// under a tool; such runs are slow, so every wait then gets NEMRA_APP_SLOWDOWN
// times longer.
const WRAPPER = (process.env.NEMRA_APP_WRAPPER || '').split(' ').filter(Boolean);
const SLOWDOWN = Number(process.env.NEMRA_APP_SLOWDOWN) || 1;
const START_TIMEOUT_MS = 30000 * SLOWDOWN;
const COMMAND_TIMEOUT_MS = 15000 * SLOWDOWN;

// ---- small waiting helpers --------------------------------------------------

function withTimeout(promise, ms, what) {
  let timer;
  const timeout = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error('timed out after ' + ms + ' ms: ' + what)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

/** Polls `check` (sync or async) until it returns a truthy value. */
async function waitFor(check, { timeout = 10000, interval = 50, what = 'condition' } = {}) {
  const deadline = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await check();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) {
      throw new Error('timed out waiting for ' + what + (last instanceof Error ? ': ' + last.message : ''));
    }
    await new Promise((resolve) => setTimeout(resolve, interval));
  }
}

function exitOf(child) {
  if (child.exitCode !== null || child.signalCode !== null) {
    return Promise.resolve({ code: child.exitCode, signal: child.signalCode });
  }
  return new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch (error) {
    return false;
  }
}

// ---- Xvfb -------------------------------------------------------------------

/** Starts Xvfb on a free display (it picks one and reports it on a pipe). */
async function startXvfb() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1024x768x24', '-nolisten', 'tcp', '-noreset'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe']
  });
  let stderr = '';
  xvfb.stderr.on('data', (chunk) => { stderr += chunk; });
  const number = await withTimeout(new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.trim());
    });
    xvfb.once('exit', () => reject(new Error('Xvfb ended early: ' + stderr)));
  }), 10000, 'Xvfb display number');
  return {
    display: ':' + number,
    async stop() {
      if (xvfb.exitCode === null && xvfb.signalCode === null) xvfb.kill('SIGTERM');
      await exitOf(xvfb);
    }
  };
}

// ---- the temporary user -----------------------------------------------------

/** Creates HOME with XDG folders, a named download folder and a default
 *  handler for outside addresses and folders that only records what it was
 *  given. */
function makeHome(base) {
  const home = path.join(base, 'home');
  const dirs = {
    home,
    data: path.join(home, '.local', 'share'),
    config: path.join(home, '.config'),
    cache: path.join(home, '.cache'),
    runtime: path.join(base, 'runtime'),
    downloads: path.join(home, DOWNLOAD_FOLDER_NAME),
    recordedUrls: path.join(base, 'opened-urls.txt')
  };
  for (const dir of [dirs.data, dirs.config, dirs.cache]) fs.mkdirSync(dir, { recursive: true });
  fs.mkdirSync(dirs.runtime, { recursive: true, mode: 0o700 });
  // The download folder itself is not created: the program must make it.
  fs.writeFileSync(path.join(dirs.config, 'user-dirs.dirs'),
    'XDG_DOWNLOAD_DIR="$HOME/' + DOWNLOAD_FOLDER_NAME + '"\n');

  const recorder = path.join(base, 'record-url');
  fs.writeFileSync(recorder, '#!/bin/sh\nprintf \'%s\\n\' "$1" >> ' + JSON.stringify(dirs.recordedUrls) + '\n',
    { mode: 0o755 });
  const applications = path.join(dirs.data, 'applications');
  fs.mkdirSync(applications, { recursive: true });
  const types = ['http', 'https', 'mailto', 'tel'].map((s) => 'x-scheme-handler/' + s).concat('inode/directory');
  fs.writeFileSync(path.join(applications, 'nemra-test-recorder.desktop'), [
    '[Desktop Entry]', 'Type=Application', 'Name=Recorder', 'Exec=' + recorder + ' %u', 'NoDisplay=true',
    'MimeType=' + types.map((type) => type + ';').join(''), ''
  ].join('\n'));
  const defaults = '[Default Applications]\n' +
    types.map((type) => type + '=nemra-test-recorder.desktop\n').join('');
  fs.writeFileSync(path.join(dirs.config, 'mimeapps.list'), defaults);
  fs.writeFileSync(path.join(applications, 'mimeapps.list'), defaults);
  return dirs;
}

function environmentFor(dirs, display, extra) {
  const env = {
    PATH: process.env.PATH || '/usr/bin:/bin',
    DISPLAY: display,
    HOME: dirs.home,
    XDG_DATA_HOME: dirs.data,
    XDG_CONFIG_HOME: dirs.config,
    XDG_CACHE_HOME: dirs.cache,
    XDG_RUNTIME_DIR: dirs.runtime,
    XDG_DATA_DIRS: '/usr/local/share:/usr/share',
    XDG_CONFIG_DIRS: '/etc/xdg',
    LANG: 'es_MX.UTF-8'
  };
  for (const [key, value] of Object.entries(extra || {})) {
    if (value === undefined || value === null) delete env[key];
    else env[key] = String(value);
  }
  return env;
}

/** Processes whose environment carries `marker` (NAME=value): the program's
 *  own helper processes (web, network), which outlive it for a moment. */
function processesMarkedWith(marker) {
  const found = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry) || Number(entry) === process.pid) continue;
    try {
      const environ = fs.readFileSync(path.join('/proc', entry, 'environ'), 'latin1');
      if (environ.split('\0').includes(marker)) found.push(Number(entry));
    } catch (error) {
      // gone already, or not ours to read
    }
  }
  return found;
}

/** Waits for the helpers started under `marker` to end; ends stragglers by PID. */
async function awaitHelpers(marker) {
  try {
    await waitFor(() => processesMarkedWith(marker).length === 0, { timeout: 10000, what: 'helper processes' });
  } catch (error) {
    for (const pid of processesMarkedWith(marker)) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch (ignored) {
        // ended meanwhile
      }
    }
  }
}

function hasCommand(name) {
  return (process.env.PATH || '').split(':').some((dir) => {
    try {
      fs.accessSync(path.join(dir, name), fs.constants.X_OK);
      return true;
    } catch (error) {
      return false;
    }
  });
}

// ---- the control channel ----------------------------------------------------

class Channel {
  constructor(socket, onEvent = () => {}) {
    this.socket = socket;
    this.onEvent = onEvent;
    this.nextId = 1;
    this.pending = new Map();
    this.events = [];
    this.waiters = [];
    this.closed = false;
    let buffer = '';
    socket.setEncoding('utf8');
    socket.on('data', (chunk) => {
      buffer += chunk;
      let end;
      while ((end = buffer.indexOf('\n')) >= 0) {
        const line = buffer.slice(0, end);
        buffer = buffer.slice(end + 1);
        if (line) this.receive(JSON.parse(line));
      }
    });
    const hangUp = () => {
      this.closed = true;
      for (const { reject } of this.pending.values()) reject(new Error('the program closed its control channel'));
      this.pending.clear();
    };
    socket.on('close', hangUp);
    socket.on('error', hangUp);
  }

  receive(message) {
    if (message.event) {
      this.events.push(message);
      this.onEvent(message);
      this.waiters = this.waiters.filter((waiter) => !waiter(message));
      return;
    }
    const request = this.pending.get(message.id);
    if (!request) return;
    this.pending.delete(message.id);
    if (message.ok) request.resolve(message.value);
    else request.reject(new Error(message.error));
  }

  /** Sends one command; resolves with its value. */
  command(op, argument = '', timeout = COMMAND_TIMEOUT_MS) {
    if (this.closed) return Promise.reject(new Error('the control channel is closed'));
    const id = this.nextId++;
    const reply = new Promise((resolve, reject) => this.pending.set(id, { resolve, reject }));
    this.socket.write(id + ' ' + op + ' ' + Buffer.from(String(argument), 'utf8').toString('base64') + '\n');
    return withTimeout(reply, timeout, op);
  }

  /** Resolves with the first event (past or future, after `since`) that `match` accepts. */
  event(match, since = 0, timeout = START_TIMEOUT_MS) {
    const seen = this.events.slice(since).find(match);
    if (seen) return Promise.resolve(seen);
    const arrival = new Promise((resolve) => {
      this.waiters.push((message) => {
        if (!match(message)) return false;
        resolve(message);
        return true;
      });
    });
    return withTimeout(arrival, timeout, 'program event');
  }

  end() {
    this.socket.destroy();
  }
}

// ---- one running program ----------------------------------------------------

function serialise(fn, args) {
  if (typeof fn === 'string') return fn;
  return 'return await (' + fn.toString() + ')(...' + JSON.stringify(args) + ');';
}

/**
 * Starts the test build of the program in a fresh temporary user, under its
 * own Xvfb, and waits until the Lab page has loaded.
 *   options.env        extra environment (null removes a variable), e.g. { LANG: 'en_US.UTF-8' }
 *   options.dbus       run inside dbus-run-session (default: when available)
 *   options.waitForLab false to return as soon as the program connects
 * Resolves with the app object documented at the top of this file.
 */
async function startApp(options = {}) {
  if (!fs.existsSync(TEST_PROGRAM)) throw new Error('build the test program first: ' + TEST_PROGRAM);
  const base = fs.mkdtempSync(path.join(os.tmpdir(), 'nemra-app-'));
  const dirs = makeHome(base);
  const xvfb = await startXvfb();
  const useDbus = options.dbus !== undefined ? options.dbus : hasCommand('dbus-run-session');
  const socketPath = path.join(base, 'control.sock');
  const server = net.createServer();
  await new Promise((resolve) => server.listen(socketPath, resolve));
  let launches = 0;

  const app = {
    base,
    dirs,
    display: xvfb.display,
    downloadsDir: dirs.downloads,
    channel: null,
    child: null,
    pid: null,
    logFile: null,
    violations: [],

    /** What the current (or last) run of the program wrote to stdout and stderr. */
    get output() {
      try {
        return this.logFile ? fs.readFileSync(this.logFile, 'utf8') : '';
      } catch (error) {
        return '';
      }
    },

    /** Launches (or relaunches) the program with the same HOME. */
    async launch(launchOptions = {}) {
      const connected = new Promise((resolve) => server.once('connection', resolve));
      const env = environmentFor(dirs, xvfb.display, { ...options.env, ...launchOptions.env,
        NEMRA_TEST_SOCKET: socketPath });
      const program = WRAPPER.concat(TEST_PROGRAM);
      const command = useDbus ? ['dbus-run-session', '--'].concat(program) : program;
      // Output goes to a file, not a pipe: helpers that the session bus
      // starts (the accessibility bus) may outlive the program and would keep
      // a pipe, and with it this test process, open.
      this.logFile = path.join(base, 'program-' + (++launches) + '.log');
      const log = fs.openSync(this.logFile, 'w');
      this.child = spawn(command[0], command.slice(1), { env, stdio: ['ignore', log, log] });
      fs.closeSync(log);
      const ended = exitOf(this.child).then((status) => {
        throw new Error('the program ended before connecting: ' + JSON.stringify(status) + '\n' + this.output);
      });
      const socket = await withTimeout(Promise.race([connected, ended]), START_TIMEOUT_MS, 'program start');
      ended.catch(() => {});
      this.channel = new Channel(socket, (message) => {
        if (message.event === 'policy-violation') this.violations.push(message.violation);
      });
      const hello = await this.channel.event((m) => m.event === 'hello');
      this.pid = hello.pid;
      if (launchOptions.waitForLab !== false && options.waitForLab !== false) await this.waitForLab();
      return this;
    },

    /** Waits for a finished load of `url` (default the Lab page) and a complete document. */
    async waitForLoad(url = LAB_URL, since = 0) {
      await this.channel.event((m) => m.event === 'load' && m.uri === url, since);
      await waitFor(() => this.evaluate(() => document.readyState === 'complete'), { what: 'complete document' });
    },

    waitForLab() {
      return this.waitForLoad(LAB_URL);
    },

    /** Navigates the window as a page link would and waits for the page. */
    async navigate(url) {
      const since = this.channel.events.length;
      await this.channel.command('load', url);
      await this.channel.event((m) => m.event === 'load', since);
      await waitFor(() => this.evaluate(() => document.readyState === 'complete'), { what: 'complete document' });
      return this.evaluate(() => location.href);
    },

    /** Runs `fn(...args)` in the page (main world, awaited) and returns its JSON value.
     *  `fn` may also be a function body given as a string. The reply waits
     *  for the page: while a script dialog is open, it comes after the answer. */
    evaluate(fn, ...args) {
      return this.channel.command('eval', serialise(fn, args));
    },

    /** A real button click (GDK events through WebKit) at view coordinates.
     *  Resolves once the page has received the button release, so whatever
     *  the click does in the page has run (or the document was replaced).
     *  With { wait: false } it returns at once: needed when the click opens a
     *  dialog, since the page is blocked until the dialog is answered.
     *  Nothing is run in the page while the click is under way: a script run
     *  from outside between press and release takes the page's user
     *  activation away, and the click would no longer count as a person's. */
    async clickAt(x, y, { modifiers = [], button = 'left', wait = true } = {}) {
      const mods = modifiers.concat(button === 'left' ? [] : [button]);
      const command = x + ' ' + y + (mods.length ? ' ' + mods.join(',') : '');
      if (!wait) return this.channel.command('click', command);
      const since = this.channel.events.length;
      await this.channel.command('click', command);
      await this.channel.event((m) => m.event === 'mouseup', since, COMMAND_TIMEOUT_MS);
    },

    /** Scrolls `selector` into view and clicks the middle of it. */
    async click(selector, clickOptions = {}) {
      const point = await this.evaluate((css) => {
        const element = document.querySelector(css);
        if (!element) return null;
        element.scrollIntoView({ block: 'center', inline: 'center' });
        const box = element.getBoundingClientRect();
        return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };
      }, selector);
      if (!point) throw new Error('no element matches ' + selector);
      return this.clickAt(point.x, point.y, clickOptions);
    },

    /** Open message dialogs: [{ title, text, secondary, modal }], newest first. */
    dialogs() {
      return this.channel.command('dialogs');
    },

    /** Waits for a message dialog and returns it. */
    waitForDialog() {
      return waitFor(async () => (await this.dialogs())[0], { what: 'a dialog' });
    },

    /** Answers the newest dialog with 'ok' or 'cancel'. */
    answer(response) {
      return this.channel.command('answer', response);
    },

    /** The window's shown notice bars: [{ type, text, buttons, height }]. */
    notices() {
      return this.channel.command('notices');
    },

    /** Presses the button labelled `label` of a shown notice. */
    pressNotice(label) {
      return this.channel.command('notice-button', label);
    },

    /** { title, width, height, uri, resizable, decorated, iconSizes } */
    window() {
      return this.channel.command('window');
    },

    /** Lines handed to the recording default handler, in order. */
    recordedUrls() {
      try {
        return fs.readFileSync(dirs.recordedUrls, 'utf8').split('\n').filter(Boolean);
      } catch (error) {
        return [];
      }
    },

    /** The Content-Security-Policy violations reported since the last call
     *  ([{ directive, blocked, sample, uri }]); they no longer fail the test. */
    takePolicyViolations() {
      return this.violations.splice(0);
    },

    /** Names of the files in the download folder, sorted. */
    downloads() {
      try {
        return fs.readdirSync(dirs.downloads).sort();
      } catch (error) {
        return [];
      }
    },

    /** Waits until the download folder holds `name` with its final content. */
    waitForDownload(name) {
      const file = path.join(dirs.downloads, name);
      return waitFor(() => {
        const partial = this.downloads().some((entry) => entry.startsWith(name) && entry !== name);
        if (partial && !fs.existsSync(file)) return false;
        const text = fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : '';
        return text.length > 0 && text;
      }, { what: 'download ' + name });
    },

    /** Screenshot of the whole X screen (ImageMagick's import). */
    screenshot(file) {
      return new Promise((resolve, reject) => {
        execFile('import', ['-window', 'root', file], { env: { ...process.env, DISPLAY: xvfb.display } },
          (error) => (error ? reject(error) : resolve(file)));
      });
    },

    /** Closes the window as the user would and waits for the program to end. */
    async close() {
      if (!this.child) return null;
      const status = exitOf(this.child);
      await this.channel.command('close').catch(() => {});
      const result = await withTimeout(status, COMMAND_TIMEOUT_MS, 'program exit');
      this.channel.end();
      this.child = null;
      return result;
    },

    /** Waits for the program to end after something outside the control
     *  channel asked it to (the window manager, a signal); returns its status. */
    async waitForExit(timeout = COMMAND_TIMEOUT_MS) {
      if (!this.child) return null;
      const result = await withTimeout(exitOf(this.child), timeout, 'program exit');
      if (this.channel) this.channel.end();
      this.child = null;
      return result;
    },

    /** Ends the program without asking (SIGTERM to the processes we started). */
    async kill() {
      if (!this.child) return;
      const status = exitOf(this.child);
      // The program itself first: dbus-run-session then ends its bus cleanly.
      if (this.pid && alive(this.pid)) process.kill(this.pid, 'SIGTERM');
      else this.child.kill('SIGTERM');
      await withTimeout(status, COMMAND_TIMEOUT_MS, 'program end').catch(() => {
        if (this.child) this.child.kill('SIGKILL');
      });
      if (this.channel) this.channel.end();
      this.child = null;
    },

    /** A power cut: SIGKILL to the program and every process of its run
     *  (web engine, network process, session bus), with no chance to finish
     *  anything. Resolves once they are all gone. */
    async powerCut() {
      if (!this.child) return;
      const status = exitOf(this.child);
      const marker = 'NEMRA_TEST_SOCKET=' + socketPath;
      for (const pid of processesMarkedWith(marker).concat(this.child.pid)) {
        try {
          process.kill(pid, 'SIGKILL');
        } catch (error) {
          // gone already
        }
      }
      await withTimeout(status, COMMAND_TIMEOUT_MS, 'program end');
      await awaitHelpers(marker);
      if (this.channel) this.channel.end();
      this.child = null;
    },

    /** The environment the running program was started with (its session
     *  bus address included), read from /proc. */
    programEnvironment() {
      const text = fs.readFileSync(path.join('/proc', String(this.pid), 'environ'), 'latin1');
      return Object.fromEntries(text.split('\0').filter(Boolean).map((entry) => {
        const at = entry.indexOf('=');
        return [entry.slice(0, at), entry.slice(at + 1)];
      }));
    },

    /** Closes the window normally and starts the program again on the same HOME. */
    async restart(launchOptions = {}) {
      await this.close();
      return this.launch(launchOptions);
    },

    /** Ends the program (closing its window when it still answers, else by
     *  SIGTERM), waits for its helper processes, ends Xvfb and removes the
     *  temporary user. Then throws if a policy violation went untaken. */
    async dispose({ keep = false } = {}) {
      if (this.child && this.channel && !this.channel.closed) {
        await withTimeout(this.close(), 5000, 'closing the window').catch(() => {});
      }
      await this.kill();
      await awaitHelpers('NEMRA_TEST_SOCKET=' + socketPath);
      await new Promise((resolve) => server.close(resolve));
      await xvfb.stop();
      if (!keep) fs.rmSync(base, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
      const unexpected = this.takePolicyViolations();
      if (unexpected.length) {
        throw new Error('the page broke its Content-Security-Policy: ' + JSON.stringify(unexpected));
      }
    }
  };

  try {
    await app.launch();
  } catch (error) {
    await app.dispose({ keep: true }).catch(() => {});
    throw error;
  }
  return app;
}

/**
 * Runs a program that is not expected to connect (e.g. the shipped build in
 * a broken installation) under its own Xvfb and temporary user.
 * Returns { child, display, dirs, output(), windowNames(), windowClasses(), screenshot(file), dispose() }.
 */
async function startBare(program, { env = {}, cwd } = {}) {
  const base = fs.mkdtempSync(path.join(os.tmpdir(), 'nemra-bare-'));
  const dirs = makeHome(base);
  const xvfb = await startXvfb();
  const marker = 'NEMRA_TEST_RUN=' + path.basename(base);
  env = { ...env, NEMRA_TEST_RUN: path.basename(base) };
  const logFile = path.join(base, 'program.log');
  const log = fs.openSync(logFile, 'w');
  const child = spawn(program, [], { env: environmentFor(dirs, xvfb.display, env), cwd, stdio: ['ignore', log, log] });
  fs.closeSync(log);
  const output = () => {
    try {
      return fs.readFileSync(logFile, 'utf8');
    } catch (error) {
      return '';
    }
  };
  const xenv = { ...process.env, DISPLAY: xvfb.display };
  return {
    child,
    base,
    dirs,
    display: xvfb.display,
    output,
    exited: () => exitOf(child),
    /** Names of the X windows that have one. */
    windowNames() {
      return new Promise((resolve) => {
        execFile('xwininfo', ['-root', '-tree'], { env: xenv }, (error, stdout) => {
          if (error) return resolve([]);
          resolve(Array.from(stdout.matchAll(/0x[0-9a-f]+ "([^"]*)"/g), (match) => match[1]));
        });
      });
    },
    /** The instance names (WM_CLASS) of the X windows that have one. */
    windowClasses() {
      return new Promise((resolve) => {
        execFile('xwininfo', ['-root', '-tree'], { env: xenv }, (error, stdout) => {
          if (error) return resolve([]);
          resolve(Array.from(stdout.matchAll(/\("([^"]*)" "[^"]*"\)/g), (match) => match[1]));
        });
      });
    },
    screenshot(file) {
      return new Promise((resolve, reject) => {
        execFile('import', ['-window', 'root', file], { env: xenv }, (error) => (error ? reject(error) : resolve(file)));
      });
    },
    /** Presses a key in the focused window through XTest, when xdotool is installed. */
    pressKey(key) {
      if (!hasCommand('xdotool')) return Promise.resolve(false);
      return new Promise((resolve) => {
        execFile('xdotool', ['key', key], { env: xenv }, (error) => resolve(!error));
      });
    },
    async dispose() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      await exitOf(child);
      await awaitHelpers(marker);
      await xvfb.stop();
      fs.rmSync(base, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
    }
  };
}

/** Types `values` ({ id: text }) into the page's fields as a person would
 *  leave them: the value set, then input and change sent. */
function fillFields(app, values) {
  return app.evaluate((entries) => {
    for (const [id, value] of entries) {
      const element = document.getElementById(id);
      element.value = value;
      element.dispatchEvent(new Event('input', { bubbles: true }));
      element.dispatchEvent(new Event('change', { bubbles: true }));
    }
    return true;
  }, Object.entries(values));
}

/** Writes the window's picture, cropped to the window, from a screenshot
 *  of the whole screen (`raw`) to `target`. */
async function saveWindowPicture(app, raw, target) {
  fs.mkdirSync(path.dirname(target), { recursive: true });
  const { width, height } = await app.window();
  execFileSync('convert', [raw, '-crop', width + 'x' + height + '+0+0', '+repage', '-strip', target]);
}

/** The text an element of the page shows. */
function textOf(app, id) {
  return app.evaluate((elementId) => document.getElementById(elementId).textContent, id);
}

module.exports = {
  startApp, startBare, waitFor, hasCommand, processesMarkedWith, fillFields, textOf, saveWindowPicture, ROOT, BUILD, PROGRAM, TEST_PROGRAM, LAB_URL,
  // lower-level pieces, for the start-up benchmark
  startXvfb, makeHome, environmentFor, awaitHelpers
};
