/* The page's two shared tables: the Record store keys and the six test
 * parameters. Every module, the contract included, takes them from here, so
 * a key or a bound is written once and is ready before any module starts.
 *
 * This file opens the NemraLab namespace; the other files of lab/common add
 * their parts to it and the last one freezes it. */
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

  function parameter(name, unit, field, es, en, min, max, integer) {
    return Object.freeze({
      name: name, unit: unit, field: field, es: es, en: en,
      min: min, max: max, integer: integer
    });
  }

  // Record member, unit, experiment-form field, labels, inclusive bounds.
  const PARAMS = Object.freeze([
    parameter('power_percent', '%', 'expPower', 'Potencia', 'Power', 0, 100, false),
    parameter('speed_mm_s', 'mm/s', 'expSpeed', 'Velocidad', 'Speed', 0.001, 100000, false),
    parameter('frequency_khz', 'kHz', 'expFrequency', 'Frecuencia', 'Frequency', 0.001, 100000, false),
    parameter('pulse_ns', 'ns', 'expPulse', 'Pulso', 'Pulse', 0.001, 100000, false),
    parameter('hatch_mm', 'mm', 'expHatch', 'Hatch', 'Hatch', 0.001, 1000, false),
    parameter('passes', '\u00D7', 'expPasses', 'Pasadas', 'Passes', 1, 100000, true)
  ]);

  const PARAM_BY_NAME = Object.create(null);
  PARAMS.forEach(function (entry) { PARAM_BY_NAME[entry.name] = entry; });
  Object.freeze(PARAM_BY_NAME);

  const MACHINE_SCHEMA = 'nemra.ezcad2.machine';

  window.NemraLab = {
    KEYS: KEYS,
    PARAMS: PARAMS,
    PARAM_BY_NAME: PARAM_BY_NAME,
    MACHINE_SCHEMA: MACHINE_SCHEMA
  };
})();
