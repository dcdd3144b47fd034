'use strict';
// The library's results map in a real engine, under the page's
// Content-Security-Policy: reached with the Tab key from the library's
// controls, walked with the arrows, a press scrolling the card into view;
// and readable on a narrow window.
process.env.TZ = 'UTC';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startBrowser } = require('./harness');

const EXPERIMENTS = 'nemra.ezcad2.experiments.v1';
const RESULTS = 'nemra.ezcad2.grid.results.v1';

let browser;
test.before(async () => { browser = await startBrowser(); });
test.after(async () => { await browser.close(); });

// 150 rated cells around 40 % and 800 mm/s and two tests, the oldest record
// a promising cell at the slowest speed, whose card is on the second page.
function store() {
  const ratings = ['good', 'bad', 'uncertain', 'pending'];
  const cells = [{ grid_key: '{"machine":"Fibra"}', cell_id: '2-2', material: 'Acero 304', goal: 'Marcar texto',
    rating: 'good', power_percent: 38, speed_mm_s: 500, updated_at: '2023-01-01T00:00:00.000Z', notes: 'la más antigua' }];
  for (let i = 0; i < 150; i += 1) {
    cells.push({ grid_key: '{"machine":"Fibra"}', cell_id: '1-1', material: 'Acero 304', goal: 'Marcar texto',
      rating: ratings[i % 4], power_percent: 30 + (i % 21), speed_mm_s: 600 + (i % 13) * 50,
      updated_at: new Date(Date.UTC(2024, 0, 1) + i * 60000).toISOString(), notes: 'celda ' + i });
  }
  const tests = [
    { id: 'a', created_at: '2024-02-01T00:00:00.000Z', material: 'Latón', goal: 'Grabar', power_percent: 45, speed_mm_s: 900 },
    { id: 'b', created_at: '2024-02-02T00:00:00.000Z', material: 'Latón', goal: 'Grabar', power_percent: 50, speed_mm_s: 1100 }
  ];
  return { [EXPERIMENTS]: JSON.stringify(tests), [RESULTS]: JSON.stringify(cells) };
}

function openLab(options) {
  return browser.openLab(store(), options);
}

function focused(page) {
  return page.evaluate(() => {
    const element = document.activeElement;
    const title = element && element.querySelector ? element.querySelector('title') : null;
    return { tag: element.tagName.toLowerCase(), title: title ? title.textContent : null };
  });
}

test('Tab reaches the map from the refresh button, the arrows walk it, Enter scrolls the card into view', async () => {
  const { page, problems } = await openLab();
  await page.focus('#libraryRefresh');
  await page.keyboard.press('Tab');
  // Two tests of the fixture share this setting, and the point says so.
  assert.deepEqual(await focused(page), { tag: 'circle',
    title: 'Latón · Grabar · 50\u00A0% · 1100\u00A0mm/s · Prueba (sin calificación) · 2 registros en este punto' });
  await page.keyboard.press('Home');
  assert.deepEqual(await focused(page), { tag: 'circle', title: 'Acero 304 · Marcar texto · 38\u00A0% · 500\u00A0mm/s · Prometedor' });
  await page.keyboard.press('ArrowRight');
  assert.match((await focused(page)).title, / · 600\u00A0mm\/s · /);
  await page.keyboard.press('ArrowLeft');
  const before = await page.evaluate(() => window.scrollY);
  await page.keyboard.press('Enter');
  const card = page.locator('#libraryList article.library-found');
  assert.equal(await card.count(), 1);
  assert.match(await card.textContent(), /la más antigua/);
  const inView = await card.evaluate((element) => {
    const box = element.getBoundingClientRect();
    return box.top >= 0 && box.bottom <= window.innerHeight;
  });
  assert.ok(inView, 'the card stands in the window');
  assert.notEqual(await page.evaluate(() => window.scrollY), before);
  assert.equal((await focused(page)).tag, 'circle', 'the focus stays on the map');
  // A second Tab leaves the map: it is one stop, not one per point.
  await page.focus('#libraryRefresh');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');
  assert.notEqual((await focused(page)).tag, 'circle');
  assert.deepEqual(problems, []);
});

test('the pointer names the point it rests on and a click on it brings its card into view', async () => {
  const { page, problems } = await openLab();
  await page.focus('#libraryRefresh');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Home');
  const ring = page.locator('#libraryMap .map-cursor');
  const centre = await ring.evaluate((element) => [Number(element.getAttribute('cx')), Number(element.getAttribute('cy'))]);
  await page.keyboard.press('End');
  await page.keyboard.press('Enter');
  assert.doesNotMatch(await page.textContent('#libraryList article.library-found'), /la más antigua/);
  // The press scrolled to the card; back to the map, where the point is now.
  const oldest = await page.evaluate(([cx, cy]) => {
    const drawing = document.querySelector('#libraryMap svg');
    drawing.scrollIntoView({ block: 'center' });
    const matrix = drawing.getScreenCTM();
    return { x: matrix.a * cx + matrix.e, y: matrix.d * cy + matrix.f };
  }, centre);

  await page.mouse.move(oldest.x + 2, oldest.y + 1);
  assert.equal(await ring.evaluate((element) => element.classList.contains('map-pointed')), true);
  assert.equal(await ring.evaluate((element) => element.querySelector('title').textContent),
    'Acero 304 · Marcar texto · 38\u00A0% · 500\u00A0mm/s · Prometedor');
  await page.mouse.click(oldest.x + 2, oldest.y + 1);
  assert.match(await page.textContent('#libraryList article.library-found'), /la más antigua/);
  assert.equal(await page.locator('#libraryList article.library-found').count(), 1);
  assert.deepEqual(problems, []);
});

test('on a narrow window the map fits the panel, its texts stay readable and the legend wraps', async () => {
  const { page, problems } = await openLab({ viewport: { width: 400, height: 700 } });
  const layout = await page.evaluate(() => {
    const map = document.getElementById('libraryMap');
    const drawing = map.querySelector('svg');
    const panel = document.getElementById('libraryLab').getBoundingClientRect();
    const box = drawing.getBoundingClientRect();
    const smallest = Math.min(...Array.from(map.querySelectorAll('svg text'), (label) => label.getBoundingClientRect().height));
    const legend = map.querySelector('.library-map-legend').getBoundingClientRect();
    return {
      inside: box.left >= panel.left && box.right <= panel.right && legend.right <= panel.right,
      pageScrollsSideways: document.scrollingElement.scrollWidth > window.innerWidth,
      smallest,
      point: map.querySelector('.map-cursor').getBoundingClientRect().width - 6 * drawing.getBoundingClientRect().width / 360
    };
  });
  assert.equal(layout.inside, true);
  assert.equal(layout.pageScrollsSideways, false);
  assert.ok(layout.smallest >= 9, 'tick labels at least 9 px high: ' + layout.smallest);
  assert.ok(layout.point >= 7, 'points at least 7 px across: ' + layout.point);
  assert.deepEqual(problems, []);
});
