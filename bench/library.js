'use strict';
// The library on a full Record store (bench/store.js: 3,000 tests, 2,000
// rated cells, 100 exchanges, WebKit's quota nearly full), in Chromium and in
// the real window: a keystroke in the search field until the list is drawn,
// a change of each choice, and the module's start (labels and first
// rendering). Goals: 100 ms per keystroke, 50 ms added to the page start.
//
// Each figure is taken in the page by the same function in both engines:
// "script" is the handler plus a forced layout of the list, "drawn" runs on
// to the first task after the next frame, so the new list has been painted.
// The start in Chromium is also taken where it really happens, between two
// marks placed around the module's script as the page loads ("cold"); in the
// real window, whose pages are compiled in, the module's script is run again
// on the loaded page, as is done in Chromium too for comparison. Beside the
// wall-clock figures, the CPU time of the page's process per step, which the
// load of a shared machine does not stretch.
//
//   node bench/library.js [--runs N] [--variant latin1|wide] [--only chromium|window]
// Needs the pages and, for the window, the test program (cmake --build build).

const fs = require('node:fs');
const path = require('node:path');
const { generateStore, seedInPage, storeBytes, KEYS } = require('./store');

const ROOT = path.resolve(__dirname, '..');
const WORD = 'acero inoxidable';
const LIBRARY_SCRIPT_START = '/* Library:';

function parseArguments(argv) {
  const options = { runs: 5, variant: 'latin1', only: null };
  for (let i = 0; i < argv.length; i += 1) {
    if (argv[i] === '--runs') options.runs = Math.max(1, Number(argv[++i]) || 5);
    else if (argv[i] === '--variant') options.variant = argv[++i];
    else if (argv[i] === '--only') options.only = argv[++i];
    else throw new Error('unknown argument ' + argv[i]);
  }
  return options;
}

// ---- CPU time of the page ---------------------------------------------------------
// The machine is shared, and wall-clock figures stretch with its load; the
// CPU time that the page's own process spends does not. Summed over the
// content processes started under this one (Chromium's renderers, WebKit's
// web processes), read from /proc before and after a batch of steps.

const TICK_MS = 10; // USER_HZ is 100 on Linux

function processTable() {
  const table = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    let stat;
    try {
      stat = fs.readFileSync('/proc/' + name + '/stat', 'utf8');
    } catch (error) {
      continue;
    }
    const close = stat.lastIndexOf(')');
    const fields = stat.slice(close + 2).split(' ');
    table.set(Number(name), {
      comm: stat.slice(stat.indexOf('(') + 1, close),
      ppid: Number(fields[1]),
      ticks: Number(fields[11]) + Number(fields[12])
    });
  }
  return table;
}

function isContentProcess(pid, entry) {
  if (entry.comm.startsWith('WebKitWebProces')) return true;
  try {
    return fs.readFileSync('/proc/' + pid + '/cmdline', 'utf8').includes('--type=renderer');
  } catch (error) {
    return false;
  }
}

function contentCpuMs() {
  const table = processTable();
  const mine = new Set([process.pid]);
  let grew = true;
  while (grew) {
    grew = false;
    for (const [pid, entry] of table) {
      if (!mine.has(pid) && mine.has(entry.ppid)) {
        mine.add(pid);
        grew = true;
      }
    }
  }
  let ticks = 0;
  for (const pid of mine) {
    const entry = table.get(pid);
    if (entry && pid !== process.pid && isContentProcess(pid, entry)) ticks += entry.ticks;
  }
  return ticks * TICK_MS;
}

// ---- In the page ------------------------------------------------------------------
// Serialised into the page: self-contained, returns plain numbers.

/** Runs `steps` one after the other, each once the page has painted the
 *  previous one: { id, value, type } sets a control and sends its event;
 *  { restart: true } runs the module's script again. → [{ script, drawn }] */
async function timedSteps(plan) {
  const list = document.getElementById('libraryList');
  const afterPaint = () => new Promise((resolve) => requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(null);
  }));
  const source = Array.from(document.scripts).map((script) => script.text)
    .find((text) => text.trimStart().startsWith(plan.scriptStart));
  const results = [];
  for (const step of plan.steps) {
    await afterPaint();
    const start = performance.now();
    if (step.restart) {
      new Function(source)();
    } else {
      const element = document.getElementById(step.id);
      element.value = step.value;
      element.dispatchEvent(new Event(step.type, { bubbles: true }));
    }
    void list.offsetHeight;
    const script = performance.now() - start;
    await afterPaint();
    results.push({ script, drawn: performance.now() - start });
  }
  return results;
}

function pageState() {
  return {
    summary: document.getElementById('librarySummary').textContent,
    cards: document.querySelectorAll('#libraryList article').length
  };
}

const CHOICES = [['libraryType', 'cell'], ['libraryType', 'test'], ['libraryType', 'all'],
  ['libraryRating', 'good'], ['libraryRating', 'pending'], ['libraryRating', 'all']];

/** The same figures in either engine; `evaluate(fn, arg)` runs fn in the page. */
async function libraryFigures(evaluate, runs) {
  const cpu = { keystrokes: [0, 0], choices: [0, 0], restarts: [0, 0] };
  const run = async (steps, kind) => {
    const before = contentCpuMs();
    const results = await evaluate(timedSteps, { steps, scriptStart: LIBRARY_SCRIPT_START });
    cpu[kind][0] += contentCpuMs() - before;
    cpu[kind][1] += steps.length;
    return results;
  };
  const figures = { keystrokes: [], choices: {}, restarts: [], cpu };
  const typing = [];
  for (let i = 1; i <= WORD.length; i += 1) typing.push({ id: 'libraryQuery', value: WORD.slice(0, i), type: 'input' });
  const erasing = [];
  for (let i = WORD.length - 1; i >= 0; i -= 1) erasing.push({ id: 'libraryQuery', value: WORD.slice(0, i), type: 'input' });
  for (let r = 0; r < runs; r += 1) {
    figures.keystrokes.push(...await run(typing, 'keystrokes'));
    if (r === 0) figures.typed = await evaluate(pageState);
    figures.keystrokes.push(...await run(erasing, 'keystrokes'));
    const chosen = await run(CHOICES.map(([id, value]) => ({ id, value, type: 'change' })), 'choices');
    CHOICES.forEach(([id, value], index) => {
      const name = id + ' ' + value;
      (figures.choices[name] = figures.choices[name] || []).push(chosen[index]);
    });
  }
  figures.cleared = await evaluate(pageState);
  // Last, since every run adds the module's listeners once more.
  for (let r = 0; r < runs; r += 1) figures.restarts.push(...await run([{ restart: true }], 'restarts'));
  return figures;
}

// ---- Figures ------------------------------------------------------------------

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

function row(name, samples, key) {
  const values = samples.map((sample) => (typeof sample === 'number' ? sample : sample[key]));
  const sorted = [...values].sort((a, b) => a - b);
  return '  ' + name.padEnd(34) + ' median ' + median(values).toFixed(1).padStart(7) + ' ms   max ' +
    sorted[sorted.length - 1].toFixed(1).padStart(7) + ' ms   n ' + values.length;
}

function report(engine, figures, cold) {
  console.log(engine + '  (typed: ' + figures.typed.summary + ', ' + figures.typed.cards + ' cards drawn; cleared: ' +
    figures.cleared.summary + ', ' + figures.cleared.cards + ' cards drawn)');
  console.log(row('keystroke, script + layout', figures.keystrokes, 'script'));
  console.log(row('keystroke, until drawn', figures.keystrokes, 'drawn'));
  for (const [name, samples] of Object.entries(figures.choices)) console.log(row(name + ', until drawn', samples, 'drawn'));
  if (cold) console.log(row('start at page load (cold)', cold));
  if (figures.restarts.length) console.log(row('start run again, script + layout', figures.restarts, 'script'));
  const mean = (kind) => (figures.cpu[kind][0] / Math.max(1, figures.cpu[kind][1])).toFixed(1).padStart(7);
  console.log('  page process CPU, mean per step:    keystroke ' + mean('keystrokes') + ' ms   choice ' +
    mean('choices') + ' ms   start ' + mean('restarts') + ' ms');
}

// ---- Chromium -------------------------------------------------------------------

async function inChromium(store, options) {
  const { startBrowser } = require(path.join(ROOT, 'tests', 'browser', 'harness'));
  const browser = await startBrowser();
  try {
    const { page } = await browser.newPage();
    await page.goto(browser.origin + '/index.html');
    const seeded = await page.evaluate(seedInPage, store);
    if (seeded.failed.length) throw new Error('store refused: ' + seeded.failed.join(', '));

    // Marks around the module's own script, as the page loads.
    await page.route('**/index.html', async (route) => {
      const response = await route.fetch();
      const html = await response.text();
      const at = html.search(/<script>\s*\/\* Library:/);
      if (at === -1) throw new Error('the library script is not in the page');
      const end = html.indexOf('</script>', at) + '</script>'.length;
      const marked = html.slice(0, at) + '<script>performance.mark("library-before")</script>' + html.slice(at, end) +
        '<script>performance.mark("library-after")</script>' + html.slice(end);
      await route.fulfill({ response, body: marked });
    });
    const cold = [];
    for (let run = 0; run < options.runs; run += 1) {
      await page.reload();
      cold.push(await page.evaluate(() => performance.measure('library', 'library-before', 'library-after').duration));
    }
    await page.unroute('**/index.html');
    await page.reload();
    const figures = await libraryFigures((fn, arg) => page.evaluate(fn, arg), options.runs);
    report('Chromium', figures, cold);
  } finally {
    await browser.close();
  }
}

// ---- The real window ------------------------------------------------------------

async function inWindow(store, options) {
  const { startApp } = require(path.join(ROOT, 'tests', 'app', 'harness'));
  const app = await startApp();
  try {
    const seeded = await app.evaluate(seedInPage, store);
    if (seeded.failed.length) throw new Error('store refused: ' + seeded.failed.join(', '));
    await app.restart();
    const figures = await libraryFigures((fn, arg) => app.evaluate(fn, arg), options.runs);
    report('Real window (WebKitGTK)', figures, null);
  } finally {
    await app.dispose();
  }
}

async function main() {
  const options = parseArguments(process.argv.slice(2));
  const store = generateStore({ variant: options.variant });
  const counts = [KEYS.experiments, KEYS.results, KEYS.bridge].map((key) => JSON.parse(store[key]).length);
  console.log('Library on the ' + options.variant + ' full store: ' + counts[0] + ' tests, ' + counts[1] + ' cells, ' +
    counts[2] + ' exchanges, ' + (storeBytes(store) / 1048576).toFixed(2) + ' MiB; typing "' + WORD + '" and back, ' +
    options.runs + ' runs');
  if (options.only !== 'window') await inChromium(store, options);
  if (options.only !== 'chromium') await inWindow(store, options);
}

main().catch((error) => {
  console.error(error.stack || error.message);
  process.exit(1);
});
