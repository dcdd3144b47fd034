'use strict';
// The evidence ledger in the real window: a hypothesis prepared into the test
// form, the test saved with the real save button, and the link shown in the
// trace list after the program has been closed and started again.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startApp } = require('./harness');

function traceCards(app) {
  return app.evaluate(() => Array.from(document.querySelectorAll('#nemraTraceList .lab-entry'))
    .map((card) => Array.from(card.children).map((line) => line.textContent)));
}

test('prepare, save, restart: the trace list shows the linked test', async (t) => {
  const app = await startApp();
  t.after(() => app.dispose());

  // What the proposals module does on a confirmed transfer: fill the form
  // from the cited test plus the chosen change, then announce it.
  await app.evaluate(() => {
    const values = { expMaterial: 'Plata 925', expGoal: 'Marcar texto', expPower: '40', expSpeed: '950',
      expFrequency: '30', expPulse: '', expHatch: '0.03', expPasses: '1', expObservation: '' };
    for (const [id, value] of Object.entries(values)) document.getElementById(id).value = value;
    const adjustment = { parameter: 'speed_mm_s', from: 900, to: 950, unit: 'mm/s', basis: 'user_test',
      status: 'unverified', reason: 'Menos energía', hypothesis_index: 0 };
    document.dispatchEvent(new CustomEvent('nemra:experiment-prepared', { detail: {
      candidate: { id: 'card-1', exchange_id: 'exchange-1', question: '¿Por qué quedó clara la plata?',
        hypothesis: 'Exceso de energía por milímetro', experimental_adjustments: [adjustment] },
      selected_adjustments: [adjustment] } }));
  });
  assert.equal(await app.evaluate(() => document.getElementById('nemraPendingPanel').hidden), false);

  // The evidence type and the observation do not touch the link.
  await app.evaluate(() => {
    const choice = document.getElementById('nemraEvidenceType');
    choice.value = 'physical';
    choice.dispatchEvent(new Event('change', { bubbles: true }));
  });
  await app.click('#expObservation');
  await app.evaluate(() => {
    const observation = document.getElementById('expObservation');
    observation.value = 'Contraste uniforme';
    observation.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await app.click('#expForm button[type="submit"]');

  const saved = await app.evaluate(() => ({
    log: JSON.parse(localStorage.getItem('nemra.ezcad2.experiments.v1')),
    links: JSON.parse(localStorage.getItem('nemra.ezcad2.experiment-links.v1')),
    evidence: JSON.parse(localStorage.getItem('nemra.ezcad2.experiment-evidence.v1')),
    status: document.getElementById('nemraTraceStatus').textContent,
    panelHidden: document.getElementById('nemraPendingPanel').hidden
  }));
  assert.equal(saved.log.length, 1);
  const id = saved.log[0].id;
  assert.deepEqual(saved.evidence.map((entry) => [entry.experiment_id, entry.evidence_type]), [[id, 'physical']]);
  assert.deepEqual(saved.links.map((link) => [link.experiment_id, link.candidate_id]), [[id, 'card-1']]);
  assert.deepEqual(saved.links[0].observed_parameters, { power_percent: 40, speed_mm_s: 950, frequency_khz: 30,
    pulse_ns: null, hatch_mm: 0.03, passes: 1 });
  assert.equal(saved.status, 'Registro clasificado y trazabilidad actualizada.');
  assert.equal(saved.panelHidden, true);

  await app.restart();
  assert.deepEqual(await traceCards(app), [[
    'Hipótesis: Exceso de energía por milímetro',
    'Pregunta: ¿Por qué quedó clara la plata?',
    'Tipo de evidencia: Prueba física declarada',
    'Cambios seleccionados: speed_mm_s 900 → 950 mm/s',
    'Parámetros registrados: Potencia: 40 % · Velocidad: 950 mm/s · Frecuencia: 30 kHz · Hatch: 0.03 mm · Pasadas: 1 ×',
    'Observación registrada: Contraste uniforme'
  ]]);
});
