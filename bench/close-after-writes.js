'use strict';
// Does the last write survive ending the program right after it? The page
// writes one key of the full store several times in a row (each time the
// whole document, as every module does), or every key at once (as a restore
// does); then the program is ended at once, by closing its window as a user
// would or by SIGTERM as a session logout does, and the restarted program
// reads the store back. Prints, per burst and trial, which write the
// restarted program found, then a summary of losses and of how long the
// program took to end. Runs the real window's test build under a private Xvfb.
//
//   node bench/close-after-writes.js [--trials N] [--end close|signal|both]

const harness = require('../tests/app/harness');
const store = require('./store');

const KEY = store.KEYS.experiments;

// Page side: `count` writes of the whole document, each with a marker record
// appended, `gap` ms apart; small documents when `small`.
async function writeBurst([key, count, gap, small]) {
  const base = small ? '[]' : window.NemraStorageBackend.getItem(key);
  const log = [];
  for (let mark = 0; mark < count; mark += 1) {
    const text = base.slice(0, -1) + (base.length > 2 ? ',' : '') + JSON.stringify({ mark }) + ']';
    try {
      window.NemraStorageBackend.setItem(key, text);
      log.push('ok');
    } catch (error) {
      log.push(error.name);
    }
    if (gap) await new Promise((resolve) => setTimeout(resolve, gap));
  }
  return log;
}

function lastMark(key) {
  const list = JSON.parse(window.NemraStorageBackend.getItem(key));
  const last = list[list.length - 1];
  return last && last.mark !== undefined ? last.mark : 'none of them';
}

const BURSTS = [
  { count: 1, gap: 0, small: false },
  { count: 5, gap: 0, small: true },
  { count: 3, gap: 0, small: false },
  { count: 5, gap: 0, small: false },
  { count: 5, gap: 20, small: false },
  { count: 40, gap: 0, small: false },
  { restore: true }
];

function describe(burst) {
  if (burst.restore) return 'every key of the full store at once (a restore)';
  return String(burst.count).padStart(2) + ' writes of ' + (burst.small ? 'a small document' : 'the 2.4 MB journal') +
    ', ' + burst.gap + ' ms apart';
}

function parseArguments(argv) {
  const options = { trials: 1, ends: ['close'] };
  for (let i = 0; i < argv.length; i += 1) {
    if (argv[i] === '--trials') options.trials = Math.max(1, Number(argv[++i]) || 1);
    else if (argv[i] === '--end') {
      const end = argv[++i];
      options.ends = end === 'both' ? ['close', 'signal'] : [end];
      if (!options.ends.every((e) => e === 'close' || e === 'signal')) throw new Error('--end close|signal|both');
    } else throw new Error('unknown argument ' + argv[i]);
  }
  return options;
}

// Ends the program as `end` says and reports how long that took (ms).
async function endProgram(app, end) {
  const started = process.hrtime.bigint();
  if (end === 'close') await app.close();
  else await app.kill();
  return Number(process.hrtime.bigint() - started) / 1e6;
}

// One burst: seed, settle, restart, write, end at once, start, compare.
async function runBurst(app, full, burst, end) {
  await app.evaluate(store.seedInPage, full);
  // Let the seeding itself settle: this run is about the burst below.
  await new Promise((resolve) => setTimeout(resolve, 3000));
  await app.restart();
  if (burst.restore) {
    await app.evaluate(() => window.NemraStorageBackend.keys().forEach((key) => window.NemraStorageBackend.removeItem(key)));
    const seeded = await app.evaluate(store.seedInPage, full);
    const inPage = await app.evaluate(store.digestInPage);
    const endMs = await endProgram(app, end);
    await app.launch();
    const found = await app.evaluate(store.digestInPage);
    const same = (a, b) => Boolean(a && b) && a.length === b.length && a.hash === b.hash;
    const missing = Object.keys(inPage).filter((key) => !same(found[key], inPage[key]));
    const text = seeded.written + ' keys written; restarted program found ' +
      (missing.length ? 'them all but ' + missing.join(', ') : 'them all');
    return { lost: missing.length > 0, endMs, text };
  }
  const log = await app.evaluate(writeBurst, [KEY, burst.count, burst.gap, burst.small]);
  const inPage = await app.evaluate(lastMark, KEY);
  const endMs = await endProgram(app, end);
  await app.launch();
  const found = await app.evaluate(lastMark, KEY);
  const expected = log.lastIndexOf('ok');
  const lost = found !== expected;
  return { lost, endMs, text: 'page saw write ' + inPage + ', restarted program found write ' + found +
    (lost ? '   LOST (expected ' + expected + ')' : '') };
}

async function main() {
  const options = parseArguments(process.argv.slice(2));
  const full = store.generateStore();
  const app = await harness.startApp();
  const tally = new Map();
  try {
    for (let trial = 1; trial <= options.trials; trial += 1) {
      for (const end of options.ends) {
        for (const burst of BURSTS) {
          const result = await runBurst(app, full, burst, end);
          const name = describe(burst) + ', ended by ' + (end === 'close' ? 'closing the window' : 'SIGTERM');
          console.log('[' + trial + '] ' + name + ': ' + result.text + ' (ended in ' + result.endMs.toFixed(0) + ' ms)');
          const entry = tally.get(name) || { runs: 0, lost: 0, endMs: [] };
          entry.runs += 1;
          entry.lost += result.lost ? 1 : 0;
          entry.endMs.push(result.endMs);
          tally.set(name, entry);
        }
      }
    }
  } finally {
    await app.dispose();
  }
  console.log('\nsummary: lost / trials, time to end (median, max)');
  for (const [name, entry] of tally) {
    const sorted = entry.endMs.slice().sort((a, b) => a - b);
    console.log('  ' + String(entry.lost).padStart(2) + ' / ' + entry.runs + '  ' +
      sorted[Math.floor(sorted.length / 2)].toFixed(0).padStart(5) + ' ms ' + sorted[sorted.length - 1].toFixed(0).padStart(5) +
      ' ms  ' + name);
  }
}

main().catch((error) => {
  console.error(error.message);
  process.exit(1);
});
