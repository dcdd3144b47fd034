'use strict';
// The grid panel's interactions on a full Record store, in Debian's Chromium:
// generating the latest stored grid again (its results come back), a cell
// press, saving a rating, refine, exporting every result and a language
// switch. Each interaction is one synchronous control action timed inside the
// page, layout included (the handlers run to completion within the click);
// the store is seeded afresh before every run so saves do not pile up.
//
//   node bench/grid.js [runs] [--variant latin1|wide]   (default 7; assemble the pages first)

const { startBrowser } = require('../tests/browser/harness');
const { generateStore, seedInPage, latestGridPlan } = require('./store');

const args = process.argv.slice(2);
const variantAt = args.indexOf('--variant');
const VARIANT = variantAt === -1 ? 'latin1' : args[variantAt + 1];
const RUNS = Math.max(3, Number(args.find((arg, i) => /^\d+$/.test(arg) && args[i - 1] !== '--variant')) || 7);

/** Runs in the page: one timed action, layout flushed. */
function timed(action) {
  const start = performance.now();
  action();
  void document.body.offsetHeight;
  return performance.now() - start;
}

const STEPS = [
  ['generate the stored grid again', (plan) => {
    document.getElementById('gridGenerate').click();
    if (document.getElementById('reviewSummary').textContent !== 'Celdas registradas: ' + plan.rated + '/9') {
      throw new Error('the stored results did not come back: ' + document.getElementById('reviewSummary').textContent);
    }
  }],
  ['press a cell', () => { document.querySelector('#gridOutput button[data-cell="1-3"]').click(); }],
  ['save a cell rating', () => {
    document.getElementById('reviewRating').value = 'good';
    document.getElementById('reviewNotes').value = 'Borde limpio, relleno parejo.';
    document.getElementById('reviewSave').click();
    if (!/^Resultado guardado/.test(document.getElementById('reviewStatus').textContent)) {
      throw new Error('save failed: ' + document.getElementById('reviewStatus').textContent);
    }
  }],
  ['export every result', () => { document.getElementById('reviewExport').click(); }],
  ['switch the language', () => {
    const select = document.getElementById('language');
    select.value = select.value === 'en' ? 'es' : 'en';
    select.dispatchEvent(new Event('change', { bubbles: true }));
  }],
  ['refine around the cell', () => { document.getElementById('reviewRefine').click(); }]
];

function median(values) {
  const sorted = values.slice().sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function main() {
  const store = generateStore({ variant: VARIANT });
  const plan = latestGridPlan(store);
  const browser = await startBrowser();
  const figures = STEPS.map(() => []);
  try {
    const { page, problems } = await browser.newPage();
    page.on('download', (download) => download.cancel().catch(() => {}));
    await page.goto(browser.origin + '/index.html');
    for (let run = 0; run <= RUNS; run += 1) {
      await page.evaluate(seedInPage, store);
      await page.reload();
      await page.evaluate((values) => {
        for (const [id, value] of Object.entries(values)) document.getElementById(id).value = value;
      }, { expMaterial: plan.material, expGoal: plan.goal, expPower: plan.power, expSpeed: plan.speed,
        gridPowerStep: plan.powerStep, gridSpeedStep: plan.speedStep });
      for (let i = 0; i < STEPS.length; i += 1) {
        const ms = await page.evaluate(`(${timed})(() => (${STEPS[i][1]})(${JSON.stringify(plan)}))`);
        if (run > 0) figures[i].push(ms); // the first run warms the engine up
      }
    }
    if (problems.length) throw new Error(problems.join('\n'));
  } finally {
    await browser.close();
  }
  console.log(`grid panel, ${VARIANT} full store, Chromium, median of ${RUNS} runs (min–max), ms`);
  STEPS.forEach(([name], i) => {
    const values = figures[i];
    console.log(name.padEnd(34) + median(values).toFixed(1).padStart(8) + '  (' +
      Math.min(...values).toFixed(1) + '–' + Math.max(...values).toFixed(1) + ')');
  });
}

main().catch((error) => { console.error(error); process.exitCode = 1; });
