'use strict';
// Script dialogs in the real window: native, modal, titled like the window
// name (not the internal address), and the user's answer reaches the page.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startApp, waitFor } = require('./harness');

// Opens a dialog from the page. The page is blocked until the dialog is
// answered, so the reply is only awaited after answering.
function openDialog(app, kind, message) {
  return app.evaluate((type, text) => ({ value: window[type](text) }), kind, message);
}

// A button that asks before acting, as the pages' delete buttons do.
async function placeConfirmButton(app, message) {
  await app.evaluate((text) => {
    document.getElementById('appTestDelete')?.remove();
    const button = document.createElement('button');
    button.id = 'appTestDelete';
    button.type = 'button';
    button.textContent = 'Borrar';
    button.style.cssText = 'position:fixed;top:8px;left:8px;z-index:2147483647;padding:12px';
    button.addEventListener('click', () => { window.__answer = { value: window.confirm(text) }; });
    document.body.append(button);
    window.__answer = undefined;
  }, message);
  return '#appTestDelete';
}

test('OK / Cancel confirmations carry the window title and return the answer', async (t) => {
  const app = await startApp();
  t.after(() => app.dispose());
  // Page text that looks like markup must be shown as it is.
  const message = '¿Borrar la prueba <b>Acero 304</b> del 12/05? Esta acción no se puede deshacer.';

  for (const [response, expected] of [['ok', true], ['cancel', false]]) {
    await app.click(await placeConfirmButton(app, message), { wait: false });
    const dialog = await app.waitForDialog();
    assert.equal(dialog.title, 'Lab Nemra · EZCAD2');
    assert.equal(dialog.text, message);
    assert.equal(dialog.modal, true);
    await app.answer(response);
    const answer = await waitFor(() => app.evaluate(() => window.__answer), { what: 'the answer' });
    assert.equal(answer.value, expected, response);
    assert.deepEqual(await app.dialogs(), []);
  }
});

test('alerts and prompts use the same native dialog', async (t) => {
  const app = await startApp();
  t.after(() => app.dispose());

  const alerted = openDialog(app, 'alert', 'Perfil guardado.');
  const alert = await app.waitForDialog();
  assert.equal(alert.title, 'Lab Nemra · EZCAD2');
  assert.equal(alert.text, 'Perfil guardado.');
  await app.answer('ok');
  assert.deepEqual(await alerted, {});

  const prompted = openDialog(app, 'prompt', 'Nombre:');
  assert.equal((await app.waitForDialog()).title, 'Lab Nemra · EZCAD2');
  await app.answer('cancel');
  assert.deepEqual(await prompted, { value: null });
});
