'use strict';
// The catalog in a real engine: its source link opens a separate window that
// gets neither an opener nor a referrer, and Apply answers real dialogs and
// brings the experiment form into view.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startBrowser } = require('./harness');

const PROFILE_KEY = 'nemra.ezcad2.machine.v1';

function profileText(source, power) {
  return JSON.stringify({
    schema: 'nemra.ezcad2.machine', schema_version: 1, ezcad_version: '', saved_at: '2026-01-01T00:00:00.000Z',
    name: 'Test', source, power, model: '', lensX: null, lensY: null, rotary: 'unknown', notes: ''
  });
}

let browser;
test.before(async () => { browser = await startBrowser(); });
test.after(async () => { await browser.close(); });

async function openWithProfile(power) {
  const opened = await browser.newPage();
  const { page } = opened;
  await page.goto(browser.origin + '/index.html');
  await page.evaluate(([key, text]) => window.localStorage.setItem(key, text), [PROFILE_KEY, profileText('mopa', power)]);
  await page.reload();
  await page.locator('#matResult a').waitFor();
  return opened;
}

test('the source link opens a new window with neither opener nor referrer', async () => {
  const { page, context, problems } = await openWithProfile(30);
  // Nothing leaves the machine: the source page is answered locally and
  // reports what it was given.
  await context.route(/^https:\/\//, (route) => route.fulfill({
    contentType: 'text/html',
    body: '<!DOCTYPE html><title>source</title><script>' +
      'document.title = (window.opener === null) + "|" + document.referrer;</script>'
  }));
  const link = page.locator('#matResult a');
  assert.equal(await link.getAttribute('target'), '_blank');
  assert.deepEqual((await link.getAttribute('rel')).split(' ').sort(), ['noopener', 'noreferrer']);
  assert.equal(await link.evaluate((a) => getComputedStyle(a).color), 'rgb(157, 203, 255)');
  const href = await link.getAttribute('href');
  assert.match(href, /^https:\/\//);

  const [popup] = await Promise.all([context.waitForEvent('page'), link.click()]);
  await popup.waitForFunction(() => document.title !== 'source');
  assert.equal(await popup.title(), 'true|');
  assert.equal(popup.url(), href);
  assert.equal(page.url(), browser.origin + '/index.html', 'the Lab page stays where it was');
  assert.deepEqual(problems, []);
});

test('apply answers both real confirmations, fills the form and scrolls it into view', async () => {
  const { page, problems } = await openWithProfile(30);
  const dialogs = [];
  page.on('dialog', (dialog) => { dialogs.push([dialog.type(), dialog.message()]); dialog.accept(); });
  const select = page.locator('#nemraReferenceMode');
  assert.equal(await select.evaluate((s) => getComputedStyle(s).backgroundColor), 'rgb(16, 23, 34)');
  await page.selectOption('#matSelect', 'silver');
  await page.locator('#matResult p.lab-muted', { hasText: 'HIPÓTESIS NEMRA SIN PROBAR' }).waitFor();
  await page.click('#matApply');
  await page.waitForFunction(() => document.getElementById('expStatus').textContent !== '');
  assert.deepEqual(dialogs.map((entry) => entry[0]), ['confirm', 'confirm']);
  assert.match(dialogs[0][1], /^Hipótesis no probada\./);
  assert.match(dialogs[1][1], /^La referencia es de otro equipo/);
  assert.equal(await page.inputValue('#expPower'), '30');
  assert.equal(await page.inputValue('#expHatch'), '0.03');
  assert.equal(await page.locator('#expStatus').getAttribute('class'), 'ok');
  await page.waitForFunction(() => Math.abs(document.getElementById('expForm').getBoundingClientRect().top) < 2);
  assert.deepEqual(problems, []);
});

test('a reload starts again from the default material, goal and mode', async () => {
  const { page, problems } = await openWithProfile(30);
  await page.selectOption('#matSelect', 'silver');
  await page.selectOption('#matTarget', 'engrave');
  await page.selectOption('#nemraReferenceMode', 'published');
  await page.reload();
  await page.locator('#matResult a').waitFor();
  assert.equal(await page.inputValue('#matSelect'), 'steel304');
  assert.equal(await page.inputValue('#matTarget'), 'mark');
  assert.equal(await page.inputValue('#nemraReferenceMode'), 'nemra');
  assert.match(await page.locator('#matResult a').textContent(), /304 Black Anneal/);
  assert.deepEqual(problems, []);
});
