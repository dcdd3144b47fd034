'use strict';
// The road from an AI answer to a saved test in the real window: a test is
// saved, a query quoting it is prepared, the pasted answer is analysed and
// saved, one hypothesis is kept as a card, part of its adjustments is carried
// into the form, the test is saved, and after a restart the saved record
// holds exactly the form's values. Then the card is deleted through the
// native OK / Cancel dialog.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startApp, waitFor, fillFields, textOf } = require('./harness');

const LOG_KEY = 'nemra.ezcad2.experiments.v1';
const BRIDGE_KEY = 'nemra.ezcad2.bridge.v1';
const CARDS_KEY = 'nemra.ezcad2.candidates.v1';
const FORM_IDS = ['expMaterial', 'expGoal', 'expPower', 'expSpeed', 'expFrequency', 'expPulse', 'expHatch', 'expPasses'];

const ANSWER = {
  schema: 'nemra.bridge.response.v2',
  answer: 'La marca puede estar quemada.',
  hypotheses: [{ description: 'Demasiada energía por milímetro', reason: 'Borde oscuro' }, 'El foco no es el correcto'],
  missing_information: ['Distancia focal medida'],
  suggested_checks: ['Revisar el foco con una rampa'],
  experimental_adjustments: [
    { hypothesis_index: 0, parameter: 'speed_mm_s', from: 800, to: 950, unit: 'mm/s', reason: 'Menos energía por milímetro', basis: 'user_test', status: 'unverified' },
    { hypothesis_index: 0, parameter: 'passes', from: 2, to: 1, unit: '\u00D7', reason: 'Una sola pasada', basis: 'user_test', status: 'unverified' }
  ],
  conclusion: 'Probar primero en descarte.'
};

function formValues(app) {
  return app.evaluate((ids) => Object.fromEntries(ids.map((id) => [id, document.getElementById(id).value])), FORM_IDS);
}

test('an analysed answer becomes a card, the card a prepared form, the form a saved test that survives a restart', async (t) => {
  const app = await startApp();
  t.after(() => app.dispose());

  await fillFields(app, { expMaterial: 'Acero inoxidable 304', expGoal: 'Marcar texto', expPower: '40', expSpeed: '800',
    expFrequency: '30', expHatch: '0.03', expPasses: '2', expObservation: 'Borde oscuro' });
  await app.click('#expForm button[type="submit"]');
  await waitFor(async () => (await textOf(app, 'expStatus')) === 'Prueba guardada. Registros antes: 0 · después: 1.',
    { what: 'the first test saved' });

  await fillFields(app, { bridgeQuestion: '¿Por qué el borde sale oscuro?' });
  await app.click('#bridgeMake');
  await fillFields(app, { bridgeAnswer: 'Mi explicación.\n```json\n' + JSON.stringify(ANSWER, null, 2) + '\n```' });
  await app.click('#bridgeAnalyze');
  await waitFor(() => app.evaluate(() => document.querySelectorAll('#candidateList article').length === 2),
    { what: 'the proposals of the analysed answer' });
  await app.click('#bridgeSave');
  await waitFor(async () => (await textOf(app, 'bridgeStatus')).startsWith('Intercambio guardado'), { what: 'the exchange saved' });
  const exchangeId = await app.evaluate((key) => JSON.parse(NemraStorageBackend.getItem(key))[0].id, BRIDGE_KEY);

  await app.click('#candidateList article .candidate-choose');
  await waitFor(async () => (await textOf(app, 'candidateList')).startsWith('Ficha guardada.'), { what: 'the card saved' });
  const stored = await app.evaluate((key) => JSON.parse(NemraStorageBackend.getItem(key)), CARDS_KEY);
  assert.equal(stored.length, 1);
  assert.equal(stored[0].exchange_id, exchangeId, 'the card names the saved exchange, not the preview');
  assert.equal(stored[0].status, 'ready_unverified');

  await app.click('#candidateSaved article .candidate-open');
  // Leave the passes as the saved test had them: untick that line with a press on its text.
  await app.click('#candidateSaved .lab-review label:nth-of-type(2) span');
  assert.deepEqual(await app.evaluate(() => Array.from(document.querySelectorAll('#candidateSaved .lab-review input'), (tick) => tick.checked)),
    [true, false]);
  await app.evaluate(() => {
    window.__prepared = [];
    document.addEventListener('nemra:experiment-prepared', (event) => { window.__prepared.push(event.detail); });
    return true;
  });
  await app.click('#candidateSaved .candidate-confirm');

  const prepared = {
    expMaterial: 'Acero inoxidable 304', expGoal: 'Marcar texto', expPower: '40', expSpeed: '950',
    expFrequency: '30', expPulse: '', expHatch: '0.03', expPasses: '2'
  };
  assert.deepEqual(await formValues(app), prepared);
  const after = await app.evaluate(() => ({
    observation: document.getElementById('expObservation').value,
    status: document.getElementById('expStatus').textContent,
    statusClass: document.getElementById('expStatus').className,
    sectionTop: Math.round(document.getElementById('experimentLab').getBoundingClientRect().top),
    prepared: window.__prepared.map((detail) => [detail.candidate.id, detail.selected_adjustments.map((a) => a.parameter)])
  }));
  assert.equal(after.observation, '');
  assert.equal(after.status, 'Propuesta copiada desde Nemra Bridge (sin verificar). Revisa material, objetivo y TODOS los parámetros antes de guardar una prueba real.');
  assert.equal(after.statusClass, 'lab-muted');
  assert.ok(Math.abs(after.sectionTop) <= 20, 'the experiment section is at the top of the window: ' + after.sectionTop);
  assert.deepEqual(after.prepared, [[stored[0].id, ['speed_mm_s']]]);

  await app.click('#expForm button[type="submit"]');
  await waitFor(async () => (await textOf(app, 'expStatus')) === 'Prueba guardada. Registros antes: 1 · después: 2.',
    { what: 'the prepared test saved' });

  await app.restart();

  const log = await app.evaluate((key) => JSON.parse(NemraStorageBackend.getItem(key)), LOG_KEY);
  assert.equal(log.length, 2);
  const saved = log[1];
  assert.deepEqual([saved.material, saved.goal, saved.power_percent, saved.speed_mm_s, saved.frequency_khz, saved.pulse_ns,
    saved.hatch_mm, saved.passes, saved.observation],
  ['Acero inoxidable 304', 'Marcar texto', 40, 950, 30, null, 0.03, 2, '']);

  // The card outlived the restart; it leaves only through the native dialog's OK.
  await app.click('#candidateRefresh');
  await app.click('#candidateSaved article .candidate-remove', { wait: false });
  const dialog = await app.waitForDialog();
  assert.equal(dialog.text, '¿Eliminar solo esta ficha pendiente?');
  await app.answer('ok');
  await waitFor(async () => (await textOf(app, 'candidateSaved')) === 'Todavía no hay fichas pendientes.', { what: 'the card deleted' });
  assert.equal(await app.evaluate((key) => NemraStorageBackend.getItem(key), CARDS_KEY), '[]');
});
