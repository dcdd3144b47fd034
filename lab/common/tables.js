/* The page's shared tables: the stored keys, the six test parameters, the
 * ratings of a grid cell and the evidence types of a test. Every module,
 * the contract included, takes them from here, so a key, a bound or a
 * stored word is written once and is ready before any module starts. Which
 * field of which form shows a parameter is that form's own business.
 *
 * This file opens the NemraLab namespace; the other files of lab/common add
 * their parts to it and common.js freezes it.
 * Publishes: NemraLab (KEYS, PARAMS, PARAM_BY_NAME, RATINGS, EVIDENCE_TYPES,
 * UNCLASSIFIED, MACHINE_SCHEMA). Sends no events and listens to none. */
(function () {
  'use strict';

  // Insertion order is the backup's section order.
  const KEYS = Object.freeze({
    machine: 'nemra.ezcad2.machine.v1',
    language: 'nemra.ezcad2.language.v1',
    experiments: 'nemra.ezcad2.experiments.v1',
    gridResults: 'nemra.ezcad2.grid.results.v1',
    bridge: 'nemra.ezcad2.bridge.v1',
    candidates: 'nemra.ezcad2.candidates.v1',
    dismissed: 'nemra.ezcad2.dismissed-hypotheses.v1',
    links: 'nemra.ezcad2.experiment-links.v1',
    evidence: 'nemra.ezcad2.experiment-evidence.v1'
  });

  function parameter(name, unit, es, en, min, max, integer) {
    return Object.freeze({
      name: name, unit: unit, es: es, en: en,
      min: min, max: max, integer: integer
    });
  }

  // Record member, unit, labels, inclusive bounds, whole numbers only.
  const PARAMS = Object.freeze([
    parameter('power_percent', '%', 'Potencia', 'Power', 0, 100, false),
    parameter('speed_mm_s', 'mm/s', 'Velocidad', 'Speed', 0.001, 100000, false),
    parameter('frequency_khz', 'kHz', 'Frecuencia', 'Frequency', 0.001, 100000, false),
    parameter('pulse_ns', 'ns', 'Pulso', 'Pulse', 0.001, 100000, false),
    parameter('hatch_mm', 'mm', 'Hatch', 'Hatch', 0.001, 1000, false),
    parameter('passes', '\u00D7', 'Pasadas', 'Passes', 1, 100000, true)
  ]);

  const PARAM_BY_NAME = Object.create(null);
  PARAMS.forEach(function (entry) { PARAM_BY_NAME[entry.name] = entry; });
  Object.freeze(PARAM_BY_NAME);

  // The rating a grid cell's result is stored with; anything else reads as
  // unrated. The order of every list shown stands in that list's own markup
  // or text table, not here.
  const RATINGS = Object.freeze(['pending', 'good', 'bad', 'uncertain']);

  function evidenceType(type, es, en) {
    return Object.freeze({ type: type, es: es, en: en });
  }

  // The nature a test is declared with, in the order the form offers them
  // (the first is the form's default), with the name a record shows.
  const EVIDENCE_TYPES = Object.freeze([
    evidenceType('unconfirmed', 'Sin confirmar', 'Unconfirmed'),
    evidenceType('simulated', 'Simulación / demostración', 'Simulation / demonstration'),
    evidenceType('physical', 'Prueba física declarada', 'Declared physical test')
  ]);
  // A test saved before evidence types existed, or whose entry is not one.
  const UNCLASSIFIED = evidenceType('unclassified_legacy', 'Sin clasificar (registro anterior)',
    'Unclassified (legacy record)');

  const MACHINE_SCHEMA = 'nemra.ezcad2.machine';

  window.NemraLab = {
    KEYS: KEYS,
    PARAMS: PARAMS,
    PARAM_BY_NAME: PARAM_BY_NAME,
    RATINGS: RATINGS,
    EVIDENCE_TYPES: EVIDENCE_TYPES,
    UNCLASSIFIED: UNCLASSIFIED,
    MACHINE_SCHEMA: MACHINE_SCHEMA
  };
})();
