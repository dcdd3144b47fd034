'use strict';
// Does the last write survive closing the window right after it? The page
// writes one key of the full store several times in a row (each time the
// whole document, as every module does), the window is closed at once as a
// user would, and the restarted program reads the key back. Prints, per
// burst, which write the restarted program found. Runs the real window's
// test build under a private Xvfb.
//
//   node bench/close-after-writes.js

const harness = require('../tests/app/harness');
const store = require('./store');

const KEY = store.KEYS.experiments;

// Page side: `count` writes of the whole document, each with a marker record
// appended, `gap` ms apart; small documents when `small`.
async function writeBurst([key, count, gap, small]) {
  const base = small ? '[]' : window.localStorage.getItem(key);
  const log = [];
  for (let mark = 0; mark < count; mark += 1) {
    const text = base.slice(0, -1) + (base.length > 2 ? ',' : '') + JSON.stringify({ mark }) + ']';
    try {
      window.localStorage.setItem(key, text);
      log.push('ok');
    } catch (error) {
      log.push(error.name);
    }
    if (gap) await new Promise((resolve) => setTimeout(resolve, gap));
  }
  return log;
}

function lastMark(key) {
  const list = JSON.parse(window.localStorage.getItem(key));
  const last = list[list.length - 1];
  return last && last.mark !== undefined ? last.mark : 'none of them';
}

const BURSTS = [
  { count: 1, gap: 0, small: false },
  { count: 5, gap: 0, small: true },
  { count: 3, gap: 0, small: false },
  { count: 5, gap: 0, small: false },
  { count: 5, gap: 20, small: false },
  { count: 40, gap: 0, small: false }
];

async function main() {
  const full = store.generateStore();
  const app = await harness.startApp();
  try {
    for (const burst of BURSTS) {
      await app.evaluate(store.seedInPage, full);
      // Let the seeding itself settle: this run is about the burst below.
      await new Promise((resolve) => setTimeout(resolve, 3000));
      await app.restart();
      const log = await app.evaluate(writeBurst, [KEY, burst.count, burst.gap, burst.small]);
      const inPage = await app.evaluate(lastMark, KEY);
      await app.restart();
      const found = await app.evaluate(lastMark, KEY);
      const expected = log.lastIndexOf('ok');
      console.log(String(burst.count).padStart(3) + ' writes of ' + (burst.small ? 'a small document' : 'the 2.4 MB journal') +
        ', ' + burst.gap + ' ms apart, closed at once: page saw write ' + inPage + ', restarted program found write ' +
        found + (found === expected ? '' : '   LOST (expected ' + expected + ')'));
    }
  } finally {
    await app.dispose();
  }
}

main().catch((error) => {
  console.error(error.message);
  process.exit(1);
});
