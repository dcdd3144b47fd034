'use strict';
// The grid panel's interactions on a full Record store: generating the
// latest stored grid again (its results come back), a cell press, saving a
// rating, exporting every result, a language switch and refine. Each is one
// control action timed inside the page, layout included: the handlers run to
// completion within the action, so the time is what the user waits. The
// store is seeded afresh before every run, so saves do not pile up; the
// first run only warms the engine up.
//
//   node bench/grid.js [runs] [--variant latin1|wide] [--window]
//     default 7 runs in Debian's Chromium (assembled pages needed);
//     --window runs in the real window instead (full build needed)

const { generateStore, seedInPage, latestGridPlan } = require('./store');

const args = process.argv.slice(2);
const option = (name) => { const at = args.indexOf(name); return at === -1 ? null : args[at + 1]; };
const VARIANT = option('--variant') || 'latin1';
const IN_WINDOW = args.includes('--window');
const RUNS = Math.max(3, Number(args.find((arg, i) => /^\d+$/.test(arg) && args[i - 1] !== '--variant')) || 7);

const STEPS = ['generate the stored grid again', 'press a cell', 'save a cell rating', 'export every result',
  'switch the language', 'refine around the cell'];

/** In the page: the form as the stored grid was planned. */
function prepare(plan) {
  const values = { expMaterial: plan.material, expGoal: plan.goal, expPower: plan.power, expSpeed: plan.speed,
    gridPowerStep: plan.powerStep, gridSpeedStep: plan.speedStep };
  Object.keys(values).forEach(function (id) { document.getElementById(id).value = values[id]; });
  return true;
}

/** In the page: one timed step → milliseconds. Throws when the step did not
 *  do what it should, so a broken page never passes for a fast one. */
function step(index, plan) {
  const byId = function (id) { return document.getElementById(id); };
  const actions = [
    function () {
      byId('gridGenerate').click();
      return byId('reviewSummary').textContent === 'Celdas registradas: ' + plan.rated + '/9';
    },
    function () {
      document.querySelector('#gridOutput button[data-cell="1-3"]').click();
      return byId('reviewCell').value === '1-3';
    },
    function () {
      byId('reviewRating').value = 'good';
      byId('reviewNotes').value = 'Borde limpio, relleno parejo.';
      byId('reviewSave').click();
      return /^Resultado guardado/.test(byId('reviewStatus').textContent);
    },
    function () {
      byId('reviewExport').click();
      return byId('reviewStatus').textContent === 'Resultados preparados para descargar.';
    },
    function () {
      const select = byId('language');
      select.value = 'en';
      select.dispatchEvent(new Event('change', { bubbles: true }));
      return byId('reviewSummary').textContent.indexOf('Recorded cells') === 0;
    },
    function () {
      byId('reviewRefine').click();
      return byId('reviewStatus').textContent.indexOf('New grid centered') === 0;
    }
  ];
  const start = performance.now();
  const done = actions[index]();
  void document.body.offsetHeight;
  const elapsed = performance.now() - start;
  if (!done) {
    throw new Error('step ' + index + ' did not complete: ' + byId('reviewSummary').textContent + ' · ' +
      byId('reviewStatus').textContent + ' · ' + byId('gridStatus').textContent);
  }
  return elapsed;
}

function median(values) {
  const sorted = values.slice().sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

/** Chromium: the page object's evaluate and reload. */
async function inChromium(run) {
  const { startBrowser } = require('../tests/browser/harness');
  const browser = await startBrowser();
  try {
    const { page, problems } = await browser.newPage();
    page.on('download', (download) => download.cancel().catch(() => {}));
    await page.goto(browser.origin + '/index.html');
    await run({
      evaluate: (fn, ...values) => page.evaluate('(' + fn.toString() + ')(...' + JSON.stringify(values) + ')'),
      reload: () => page.reload()
    });
    if (problems.length) throw new Error(problems.join('\n'));
  } finally {
    await browser.close();
  }
}

/** The real window: the test build's probe. */
async function inWindow(run) {
  const { startApp } = require('../tests/app/harness');
  const app = await startApp();
  try {
    await run({ evaluate: (fn, ...values) => app.evaluate(fn, ...values), reload: () => app.restart() });
  } finally {
    await app.dispose();
  }
}

async function main() {
  const store = generateStore({ variant: VARIANT });
  const plan = latestGridPlan(store);
  const figures = STEPS.map(() => []);
  await (IN_WINDOW ? inWindow : inChromium)(async (engine) => {
    for (let run = 0; run <= RUNS; run += 1) {
      await engine.evaluate(seedInPage, store);
      await engine.reload();
      await engine.evaluate(prepare, plan);
      for (let i = 0; i < STEPS.length; i += 1) {
        const ms = await engine.evaluate(step, i, plan);
        if (run > 0) figures[i].push(ms);
      }
    }
  });
  console.log(`grid panel, ${VARIANT} full store, ${IN_WINDOW ? 'real window' : 'Chromium'}, ` +
    `median of ${RUNS} runs (min–max), ms`);
  STEPS.forEach((name, i) => {
    const values = figures[i];
    console.log(name.padEnd(34) + median(values).toFixed(1).padStart(8) + '  (' +
      Math.min(...values).toFixed(1) + '–' + Math.max(...values).toFixed(1) + ')');
  });
}

main().catch((error) => { console.error(error); process.exitCode = 1; });
