'use strict';
// The card transfer in a real engine, whose own constraint checks and number
// fields decide what the experiment form refuses (the table shared with the
// page tests), and the look of the review pane.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startBrowser } = require('./harness');
const F = require('../fixtures/candidate-transfers');

const PREP = {
  prepNone: 'Selecciona al menos un ajuste.',
  prepMismatch: 'Los valores anteriores no coinciden con la prueba original. No se aplicó nada.',
  prepNoSource: 'No se identificó la prueba original de esta hipótesis. No se aplicó nada. Recupera esa prueba desde Mi biblioteca y prepara una consulta nueva.',
  prepRejected: 'El formulario no acepta esos valores. No se cambió ningún campo.'
};

let browser;
test.before(async () => { browser = await startBrowser(); });
test.after(async () => { await browser.close(); });

/** Stores `storage` alone, reloads, and opens the first card's review pane. */
async function openCard(page, storage) {
  await page.evaluate((entries) => {
    window.localStorage.clear();
    for (const [key, value] of entries) window.localStorage.setItem(key, value);
  }, Object.entries(storage));
  await page.reload();
  await page.click('#candidateRefresh');
  const box = page.locator('#candidateSaved article').first();
  await box.getByRole('button', { name: 'Preparar prueba con esta hipótesis' }).click();
  return box;
}

test('transfers in Chromium: the same fields change and the same refusals leave the form as it was', async () => {
  const { page, problems } = await browser.newPage();
  await page.goto(browser.origin + '/index.html');
  for (const c of F.TRANSFER_CASES) {
    const box = await openCard(page, c.storage);
    for (const [id, value] of Object.entries(F.FORM_BEFORE)) await page.fill('#' + id, value);
    await page.fill('#expObservation', 'nota previa');
    for (const parameter of c.untick) {
      await box.locator('.lab-review label', { hasText: '(' + parameter + '):' }).locator('input').uncheck();
    }
    await box.getByRole('button', { name: 'Confirmar y preparar Mis pruebas' }).click();
    const form = await page.evaluate((ids) => Object.fromEntries(ids.map((id) => [id, document.getElementById(id).value])), F.FORM_IDS);
    const error = await box.locator('.candidate-prep-error').textContent();
    if (c.refusal) {
      assert.equal(error, PREP[c.refusal], c.title);
      assert.deepEqual(form, F.FORM_BEFORE, c.title);
      assert.equal(await page.inputValue('#expObservation'), 'nota previa', c.title);
    } else {
      assert.equal(error, '', c.title);
      assert.deepEqual(form, c.fields, c.title);
      assert.equal(await page.inputValue('#expObservation'), '', c.title);
    }
  }
  assert.deepEqual(problems, []);
});

test('the review pane: boxed, one clickable line per adjustment with a 20 px tick box 9 px from its text', async () => {
  const { page, problems } = await browser.newPage();
  await page.goto(browser.origin + '/index.html');
  const box = await openCard(page, F.TRANSFER_CASES[0].storage);
  const look = await box.evaluate((card) => {
    const pane = card.querySelector('.lab-review');
    const row = pane.querySelector('label');
    const tick = row.querySelector('input');
    const words = row.querySelector('span');
    const paneStyle = getComputedStyle(pane);
    const rowStyle = getComputedStyle(row);
    return {
      pane: [paneStyle.marginTop, paneStyle.borderTopWidth, paneStyle.borderTopColor, paneStyle.backgroundColor,
        paneStyle.borderTopLeftRadius, paneStyle.paddingTop],
      row: [rowStyle.marginTop, rowStyle.marginBottom],
      tick: [tick.getBoundingClientRect().width, tick.getBoundingClientRect().height],
      gap: words.getBoundingClientRect().left - tick.getBoundingClientRect().right,
      confirm: getComputedStyle(pane.querySelector('.candidate-confirm')).backgroundColor
    };
  });
  assert.deepEqual(look.pane, ['16px', '1px', 'rgb(77, 113, 143)', 'rgb(25, 43, 58)', '12px', '14px']);
  assert.deepEqual(look.row, ['12px', '12px']);
  assert.deepEqual(look.tick, [20, 20]);
  assert.equal(look.gap, 9);
  assert.equal(look.confirm, 'rgb(53, 125, 225)', 'the confirm button has the primary look');

  // A press on the line's text toggles its tick box.
  await box.locator('.lab-review label span').first().click();
  assert.equal(await box.locator('.lab-review input').first().isChecked(), false);
  assert.deepEqual(problems, []);
});
