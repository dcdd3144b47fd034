'use strict';
// Takes the README's picture of the library's results map in the real
// window: the test build under a private Xvfb, Spanish locale, a Record store
// seeded with a season of steel tests and rated grid cells, the search
// "acero 304", cropped to the 800 × 600 window.
//   node tests/app/take-map-screenshot.js [docs/results-map.png]

const path = require('node:path');
const { startApp, saveWindowPicture, ROOT } = require('./harness');

const target = path.resolve(process.argv[2] || path.join(ROOT, 'docs', 'results-map.png'));
const LAB_URL = 'nemra://localhost/index.html';

// Grids run on 304 steel: clean black marks came at mid power and moderate
// speed, pale ones at high speed, burnt ones at high power and low speed.
function seededStore() {
  const machine = { schema: 'nemra.ezcad2.machine', schema_version: 1, ezcad_version: '2.14.11', saved_at: '2025-03-01T09:00:00.000Z',
    name: 'Fibra taller', source: 'fiber', power: 30, lensX: 110, lensY: 110, notes: '' };
  const cells = [];
  let minute = 0;
  const at = () => new Date(Date.UTC(2025, 2, 3, 9) + (minute += 37) * 60000).toISOString();
  // Energy per length (power over speed) decides the mark: too little gives
  // a pale mark, too much a burnt one, a band between gives clean black.
  function rate(power, speed) {
    const energy = power / speed * 1000;
    if (energy < 36 || energy > 75) return 'bad';
    if (energy >= 40 && energy <= 62) return 'good';
    return 'uncertain';
  }
  [[40, 800, 5, 100], [50, 1000, 10, 200], [35, 600, 5, 100], [70, 1200, 10, 300], [45, 900, 2.5, 50], [25, 400, 5, 100]]
    .forEach(([power, speed, powerStep, speedStep], grid) => {
      const values = [];
      for (let row = 1; row <= 3; row += 1) {
        for (let column = 1; column <= 3; column += 1) {
          values.push({ id: row + '-' + column, power: power + (row - 2) * powerStep, speed: speed + (column - 2) * speedStep });
        }
      }
      const key = JSON.stringify({ machine: 'Fibra taller', material: 'Acero 304', goal: 'Marcar texto',
        cells: values.map((cell) => ({ id: cell.id, power: String(cell.power), speed: String(cell.speed) })) });
      values.forEach((cell, index) => {
        if (grid === 5 && index > 5) return; // the last grid is still being rated
        cells.push({ grid_key: key, cell_id: cell.id, power_percent: cell.power, speed_mm_s: cell.speed,
          material: 'Acero 304', goal: 'Marcar texto', rating: grid === 5 && index > 3 ? 'pending' : rate(cell.power, cell.speed),
          notes: '', updated_at: at(), validation: 'user_observation_unverified' });
      });
    });
  const tests = [[40, 800], [47, 1000], [55, 1100], [42.5, 900], [30, 650], [62, 1350]].map(([power, speed], index) => ({
    id: 'seed-' + index, created_at: at(), machine_profile: machine, material: 'Acero 304', goal: 'Marcar texto',
    power_percent: power, speed_mm_s: speed, frequency_khz: 30, pulse_ns: null, hatch_mm: 0.03, passes: 1,
    observation: 'Negro uniforme, borde limpio.', origin: 'user_observation', validation: 'unverified'
  }));
  return {
    'nemra.ezcad2.machine.v1': JSON.stringify(machine),
    'nemra.ezcad2.experiments.v1': JSON.stringify(tests),
    'nemra.ezcad2.grid.results.v1': JSON.stringify(cells)
  };
}

async function main() {
  const app = await startApp();
  try {
    await app.evaluate((entries) => {
      for (const [key, value] of entries) window.NemraStorageBackend.setItem(key, value);
    }, Object.entries(seededStore()));
    await app.navigate(LAB_URL);
    await app.evaluate(() => {
      const query = document.getElementById('libraryQuery');
      query.value = 'acero 304';
      query.dispatchEvent(new Event('input', { bubbles: true }));
      const summary = document.getElementById('librarySummary');
      summary.scrollIntoView({ block: 'start' });
      window.scrollBy(0, -8);
    });
    await app.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    const raw = path.join(app.base, 'screen.png');
    await app.screenshot(raw);
    await saveWindowPicture(app, raw, target);
    console.log('wrote ' + target);
  } finally {
    await app.dispose();
  }
}

main().catch((error) => {
  console.error(error.message);
  process.exit(1);
});
