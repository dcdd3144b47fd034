'use strict';
// What only a real engine shows about the Lab page foundation: the layouts
// of narrow windows, the language surviving a reload, and the round trip
// through the Help page.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startBrowser } = require('./harness');

let browser;
test.before(async () => { browser = await startBrowser(); });
test.after(async () => { if (browser) await browser.close(); });

function layout() {
  const columns = (selector) => getComputedStyle(document.querySelector(selector)).gridTemplateColumns.split(' ').length;
  const link = getComputedStyle(document.querySelector('.quick-nav a'));
  const rootSize = parseFloat(getComputedStyle(document.documentElement).fontSize);
  return {
    machineCols: columns('#machineLab .lab-cols'),
    experimentCols: columns('#expForm .lab-cols'),
    gridCols: columns('#gridLab .lab-cols'),
    libraryCols: columns('.library-controls'),
    bridgeCols: columns('.bridge-buttons'),
    linkBasis: link.flexBasis,
    linkRem: Math.round((parseFloat(link.fontSize) / rootSize) * 100) / 100
  };
}

test('narrow windows fold the two-column rows and enlarge the navigation links', async () => {
  const wide = { linkBasis: '115px', linkRem: 0.86 };
  const cases = [
    { width: 800, forms: 2, rows: 2, ...wide },
    { width: 451, forms: 2, rows: 2, ...wide },
    { width: 450, forms: 2, rows: 1, ...wide },
    { width: 420, forms: 2, rows: 1, ...wide },
    { width: 419, forms: 2, rows: 1, linkBasis: '42%', linkRem: 0.82 },
    { width: 390, forms: 2, rows: 1, linkBasis: '42%', linkRem: 0.82 },
    { width: 389, forms: 1, rows: 1, linkBasis: '42%', linkRem: 0.82 },
    { width: 320, forms: 1, rows: 1, linkBasis: '42%', linkRem: 0.82 }
  ];
  const { page, problems } = await browser.newPage({ viewport: { width: 800, height: 700 } });
  await page.goto(browser.origin + '/index.html');
  for (const c of cases) {
    await page.setViewportSize({ width: c.width, height: 700 });
    await page.waitForFunction((width) => window.innerWidth === width, c.width);
    assert.deepEqual(await page.evaluate(layout), {
      machineCols: c.forms, experimentCols: c.forms, gridCols: c.forms,
      libraryCols: c.rows, bridgeCols: c.rows, linkBasis: c.linkBasis, linkRem: c.linkRem
    }, 'width ' + c.width);
  }
  assert.deepEqual(problems, []);
});

test('hidden boxes stay hidden whatever their display rule', async () => {
  const { page, problems } = await browser.newPage();
  await page.goto(browser.origin + '/index.html');
  const shown = await page.evaluate(() =>
    ['gridReview', 'nemraPendingPanel', 'bridgeAnalysis', 'backupReview', 'candidateList']
      .filter((id) => getComputedStyle(document.getElementById(id)).display !== 'none'));
  assert.deepEqual(shown, []);
  assert.deepEqual(problems, []);
});

test('the chosen language survives a reload, whatever the system language', async () => {
  const { page, problems } = await browser.newPage({ locale: 'es-MX' });
  await page.goto(browser.origin + '/index.html');
  assert.equal(await page.locator('h1').textContent(), 'Mi Máquina');
  await page.selectOption('#language', 'en');
  await page.waitForFunction(() => document.documentElement.lang === 'en');
  await page.reload();
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
  assert.equal(await page.locator('#language').inputValue(), 'en');
  assert.equal(await page.locator('h1').textContent(), 'My Machine');
  assert.equal(await page.locator('.nav-caption').first().textContent(), 'QUICK NAVIGATION · available in every section');
  assert.deepEqual(problems, []);
});

test('a language chosen on the Help page is the one the Lab opens in', async () => {
  const { page, problems } = await browser.newPage({ locale: 'es-MX' });
  await page.goto(browser.origin + '/index.html');
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'es');

  await page.locator('#machineLab a[data-text="navigation.navHelp"]').click();
  await page.waitForURL(/ayuda-ezcad2\.html$/);
  assert.equal(await page.locator('h1').textContent(), 'Ayuda para comenzar');

  await page.selectOption('#lang', 'en');
  await page.waitForFunction(() => document.documentElement.lang === 'en');
  assert.equal(await page.locator('h1').textContent(), 'Getting started');

  await page.getByRole('link', { name: '← Back to Lab' }).first().click();
  await page.waitForURL(/lab-nemra-ezcad2\.html$/);
  await page.waitForFunction(() => document.getElementById('language') !== null);
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
  assert.equal(await page.locator('h1').textContent(), 'My Machine');
  assert.equal(await page.locator('#machineLab a[data-text="navigation.navHelp"]').textContent(), 'Help');
  assert.deepEqual(problems, []);
});
