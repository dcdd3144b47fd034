'use strict';
// Start-up time of the real program, from exec to the Lab page's load event,
// side by side with WebKitGTK's own MiniBrowser loading the same assembled
// page from a file, in the same run, on the same private Xvfb.
//
// Both programs get the identical page-side beacon: a script that runs at
// document start and, on the window's load event, writes the wall-clock time
// (performance.timeOrigin + performance.now()) to the console, which each
// program prints (WebKit's "write console messages to stdout" setting; the
// line arrives on stderr). For this program the test build adds the beacon as a user script
// (NEMRA_TEST_BENCH_BEACON); for MiniBrowser it is the first element of the
// page's head. The clock starts just before spawn(). Runs alternate between
// the two programs; each program keeps its own warm user folder, like a user
// starting it again, and one warm-up run of each is discarded.
//
//   node bench/startup.js [runs]        (default 11; build first)

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { performance } = require('node:perf_hooks');
const harness = require('../tests/app/harness');

const RUNS = Math.max(10, Number(process.argv[2]) || 11);
const MINIBROWSER = process.env.NEMRA_MINIBROWSER || '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const PAGE = path.join(harness.BUILD, 'pages', 'index.html');
const BEACON = "addEventListener('load', function () {" +
  " console.log('NEMRA-LOAD ' + (performance.timeOrigin + performance.now()).toFixed(1)); });";
const LOAD_LINE = /NEMRA-LOAD (\d+(?:\.\d+)?)/;
const TIMEOUT_MS = 30000;

function pageWithBeacon(folder) {
  const html = fs.readFileSync(PAGE, 'utf8');
  const withBeacon = html.replace(/<head>/i, '<head><script>' + BEACON + '</script>');
  if (withBeacon === html) throw new Error('no <head> in ' + PAGE);
  const file = path.join(folder, 'index.html');
  fs.writeFileSync(file, withBeacon);
  return 'file://' + file;
}

// One start: spawn, wait for the beacon on stdout, then end the program and
// its helper processes before the next run.
async function measure(command, args, env) {
  const run = 'NEMRA_BENCH_RUN=' + Math.random().toString(36).slice(2);
  const [name, value] = run.split('=');
  const started = performance.timeOrigin + performance.now();
  const child = spawn(command, args, { env: { ...env, [name]: value }, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  try {
    const loaded = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('no load event within ' + TIMEOUT_MS + ' ms')), TIMEOUT_MS);
      // WebKit writes the console line to stderr (unbuffered); read both.
      const read = (chunk) => {
        output += chunk;
        const match = LOAD_LINE.exec(output);
        if (match) {
          clearTimeout(timer);
          resolve(Number(match[1]));
        }
      };
      child.stdout.on('data', read);
      child.stderr.on('data', read);
      child.once('exit', (code) => {
        clearTimeout(timer);
        reject(new Error(command + ' ended early with ' + code));
      });
    });
    return loaded - started;
  } finally {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
    await new Promise((resolve) => (child.exitCode !== null || child.signalCode !== null ? resolve() : child.once('exit', resolve)));
    child.stdout.destroy();
    child.stderr.destroy();
    await harness.awaitHelpers(run);
  }
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

function describe(name, values) {
  const sorted = [...values].sort((a, b) => a - b);
  return name.padEnd(22) + ' median ' + median(values).toFixed(0).padStart(5) + ' ms   min ' +
    sorted[0].toFixed(0).padStart(5) + '   max ' + sorted[sorted.length - 1].toFixed(0).padStart(5) +
    '   runs ' + values.length;
}

async function main() {
  for (const file of [harness.TEST_PROGRAM, MINIBROWSER, PAGE]) {
    if (!fs.existsSync(file)) throw new Error('missing ' + file + (file === MINIBROWSER
      ? ' (Debian package libwebkit2gtk-4.1-0 ships MiniBrowser; set NEMRA_MINIBROWSER to override)' : ''));
  }
  const base = fs.mkdtempSync(path.join(os.tmpdir(), 'nemra-bench-'));
  const xvfb = await harness.startXvfb();
  try {
    const ours = harness.makeHome(path.join(base, 'ours'));
    const theirs = harness.makeHome(path.join(base, 'minibrowser'));
    const url = pageWithBeacon(base);
    const oursEnv = { ...harness.environmentFor(ours, xvfb.display), NEMRA_TEST_BENCH_BEACON: '1' };
    const theirsEnv = harness.environmentFor(theirs, xvfb.display);
    const runOurs = () => measure(harness.TEST_PROGRAM, [], oursEnv);
    const runTheirs = () => measure(MINIBROWSER, ['--enable-write-console-messages-to-stdout=true', url], theirsEnv);

    await runOurs();
    await runTheirs();
    const results = { ours: [], theirs: [] };
    for (let i = 0; i < RUNS; i += 1) {
      // Alternate who goes first, so neither always follows the other.
      if (i % 2 === 0) {
        results.ours.push(await runOurs());
        results.theirs.push(await runTheirs());
      } else {
        results.theirs.push(await runTheirs());
        results.ours.push(await runOurs());
      }
    }
    const ratio = median(results.ours) / median(results.theirs);
    console.log('Start-up, exec → load event of the Lab page (' + RUNS + ' runs each, Xvfb, ' + os.cpus().length + ' cores)');
    console.log(describe('lab-nemra-ezcad2', results.ours));
    console.log(describe('MiniBrowser (file)', results.theirs));
    console.log('ratio ' + ratio.toFixed(2) + ' (target ≤ 0.80): ' + (ratio <= 0.8 ? 'met' : 'not met'));
    console.log('samples ours:   ' + results.ours.map((v) => v.toFixed(0)).join(' '));
    console.log('samples theirs: ' + results.theirs.map((v) => v.toFixed(0)).join(' '));
  } finally {
    await xvfb.stop();
    fs.rmSync(base, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
  }
}

main().catch((error) => {
  console.error(error.message);
  process.exit(1);
});
