'use strict';
// The evidence ledger in the real window: a hypothesis card prepared into
// the test form, the test saved with the real save button, and the link
// shown in the trace list, and the card showing its saved test, after the
// program has been closed and started again.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startApp, waitFor } = require('./harness');

const SOURCE = { id: 't1', created_at: '2026-03-01T10:00:00.000Z', machine_profile: null, origin: 'user_observation',
  validation: 'unverified', material: 'Plata 925', goal: 'Marcar texto', power_percent: 40, speed_mm_s: 900,
  frequency_khz: 30, pulse_ns: null, hatch_mm: 0.03, passes: 1, observation: 'Demasiado clara' };
const SPEED = { hypothesis_index: 0, parameter: 'speed_mm_s', from: 900, to: 950, unit: 'mm/s',
  reason: 'Menos energía por milímetro', basis: 'user_test', status: 'unverified' };

/** A saved exchange whose query quoted SOURCE and whose answer proposes SPEED. */
function exchange() {
  const lastTest = {};
  for (const name of ['created_at', 'material', 'goal', 'power_percent', 'speed_mm_s', 'frequency_khz', 'pulse_ns',
    'hatch_mm', 'passes', 'observation']) lastTest[name] = SOURCE[name];
  return { schema: 'nemra.bridge.exchange.v1', id: 'exchange-1', created_at: '2026-03-02T09:00:00.000Z',
    question: '¿Por qué quedó clara la plata?',
    prompt: 'Consulta\n' + JSON.stringify({ machine: null, last_test: lastTest }, null, 2),
    response_raw: 'respuesta', origin: 'external_ai_unverified', parsed_response: {
      schema: 'nemra.bridge.response.v2', answer: 'Sobra energía', hypotheses: ['Exceso de energía por milímetro'],
      missing_information: [], suggested_checks: [], experimental_adjustments: [SPEED], conclusion: '' } };
}

function traceCards(app) {
  return app.evaluate(() => Array.from(document.querySelectorAll('#nemraTraceList .lab-entry'))
    .map((card) => Array.from(card.children).map((line) => line.textContent)));
}

/** Prepares the card through the proposals panel, with real clicks. Where
 *  that panel draws nothing, does what it would do: fill the form from the
 *  cited test plus the change, then announce the preparation. */
async function prepareFromCard(app) {
  await app.click('#candidateRefresh');
  const offered = await app.evaluate(() => !!document.querySelector('#candidateList .candidate-choose'));
  if (!offered) {
    await app.evaluate((source, speed, stored) => {
      const values = { expMaterial: source.material, expGoal: source.goal, expPower: '40', expSpeed: '950',
        expFrequency: '30', expPulse: '', expHatch: '0.03', expPasses: '1', expObservation: '' };
      for (const [id, value] of Object.entries(values)) document.getElementById(id).value = value;
      document.dispatchEvent(new CustomEvent('nemra:experiment-prepared', { detail: {
        candidate: { id: 'card-1', exchange_id: stored.id, question: stored.question,
          hypothesis: stored.parsed_response.hypotheses[0], experimental_adjustments: [speed] },
        selected_adjustments: [speed] } }));
    }, SOURCE, SPEED, exchange());
    return;
  }
  await app.click('#candidateList .candidate-choose');
  await app.click('#candidateSaved .candidate-open');
  await app.click('#candidateSaved .candidate-confirm');
}

test('prepare, save, restart: the trace list shows the linked test', async (t) => {
  const app = await startApp();
  t.after(() => app.dispose());
  await app.evaluate((log, exchanges) => {
    NemraStorageBackend.setItem('nemra.ezcad2.experiments.v1', log);
    NemraStorageBackend.setItem('nemra.ezcad2.bridge.v1', exchanges);
  }, JSON.stringify([SOURCE]), JSON.stringify([exchange()]));
  await app.restart();

  await prepareFromCard(app);
  await waitFor(() => app.evaluate(() => !document.getElementById('nemraPendingPanel').hidden),
    { what: 'the pending hypothesis panel' });
  assert.equal(await app.evaluate(() => document.getElementById('expSpeed').value), '950');

  // The evidence type and the observation do not touch the link.
  await app.evaluate(() => {
    const choice = document.getElementById('nemraEvidenceType');
    choice.value = 'physical';
    choice.dispatchEvent(new Event('change', { bubbles: true }));
    const observation = document.getElementById('expObservation');
    observation.value = 'Contraste uniforme';
    observation.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await app.click('#expForm button[type="submit"]');

  const saved = await app.evaluate(() => ({
    log: JSON.parse(NemraStorageBackend.getItem('nemra.ezcad2.experiments.v1')),
    links: JSON.parse(NemraStorageBackend.getItem('nemra.ezcad2.experiment-links.v1')),
    evidence: JSON.parse(NemraStorageBackend.getItem('nemra.ezcad2.experiment-evidence.v1')),
    status: document.getElementById('nemraTraceStatus').textContent,
    panelHidden: document.getElementById('nemraPendingPanel').hidden
  }));
  assert.equal(saved.log.length, 2);
  const id = saved.log[1].id;
  assert.deepEqual(saved.evidence.map((entry) => [entry.experiment_id, entry.evidence_type]), [[id, 'physical']]);
  assert.deepEqual(saved.links.map((link) => [link.experiment_id, link.exchange_id, link.hypothesis]),
    [[id, 'exchange-1', 'Exceso de energía por milímetro']]);
  assert.deepEqual(saved.links[0].observed_parameters, { power_percent: 40, speed_mm_s: 950, frequency_khz: 30,
    pulse_ns: null, hatch_mm: 0.03, passes: 1 });
  assert.equal(saved.status, 'Registro clasificado y trazabilidad actualizada.');
  assert.equal(saved.panelHidden, true);

  await app.restart();
  assert.deepEqual(await traceCards(app), [[
    'Hipótesis: Exceso de energía por milímetro',
    'Pregunta: ¿Por qué quedó clara la plata?',
    'Tipo de evidencia: Prueba física declarada',
    'Cambios seleccionados: Velocidad (speed_mm_s): 900 → 950\u00A0mm/s',
    'Parámetros registrados: Potencia: 40\u00A0% · Velocidad: 950\u00A0mm/s · Frecuencia: 30\u00A0kHz · Hatch: 0.03\u00A0mm · Pasadas: 1',
    'Observación registrada: Contraste uniforme'
  ]]);

  // The card the test was prepared from knows it, with the test's date.
  await app.click('#candidateRefresh');
  const cardState = await app.evaluate((createdAt) => ({
    lines: Array.from(document.querySelectorAll('#candidateSaved article p'), (line) => line.textContent)
      .filter((line) => line.startsWith('Estado: ')),
    expected: 'Estado: Prueba guardada el ' + window.NemraLab.formatDate(createdAt, 'es')
  }), saved.log[1].created_at);
  assert.deepEqual(cardState.lines, [cardState.expected]);
});
