'use strict';
// Times the bridge contract on the largest answer it accepts: 50 hypotheses,
// 30 adjustments and long texts, parsed in the assembled page as a paste is.
// Prints the mean and median time per check. Not a test: run it with
//   NEMRA_PAGES_DIR=<build>/pages node bench/contracts_bench.js [iterations]

const { openPage } = require('../tests/lab/harness');

const ITERATIONS = Number(process.argv[2]) || 20000;
const WARM_UP = 2000;
const BATCH = 20;

const PARAMETERS = [
  ['power_percent', '%', 80, 65],
  ['speed_mm_s', 'mm/s', 900, 1200],
  ['frequency_khz', 'kHz', 30, 45],
  ['pulse_ns', 'ns', 200, 120],
  ['hatch_mm', 'mm', 0.05, 0.03],
  ['passes', '\u00D7', 1, 3]
];

function longText(seed, length) {
  const words = ['energía', 'foco', 'acero', 'anodizado', 'contraste', 'quemado', 'borde', 'velocidad'];
  let text = '';
  for (let i = 0; text.length < length; i += 1) text += words[(seed + i) % words.length] + ' ';
  return text.slice(0, length);
}

function maximalAnswer() {
  const hypotheses = [];
  for (let i = 0; i < 50; i += 1) {
    hypotheses.push(i % 2
      ? longText(i, 600)
      : { description: longText(i, 600), reason: longText(i + 1, 600), status: 'abierta' });
  }
  const adjustments = [];
  for (let i = 0; i < 30; i += 1) {
    const [parameter, unit, from, to] = PARAMETERS[i % PARAMETERS.length];
    adjustments.push({
      hypothesis_index: i % 50,
      parameter,
      // A reason that opens with blanks makes the white-space rule scan.
      reason: ' '.repeat(200) + longText(i, 1200),
      from: i % 3 ? from : null,
      to,
      unit,
      basis: ['user_test', 'published_reference', 'reasoned_hypothesis'][i % 3],
      status: 'unverified'
    });
  }
  return {
    schema: 'nemra.bridge.response.v2',
    question_id: 'b2f9a1f0-4d52-4a55-9c8e-1f4f6e0c2a11',
    answer: longText(3, 20000),
    hypotheses,
    missing_information: Array.from({ length: 20 }, (_, i) => longText(i, 300)),
    suggested_checks: Array.from({ length: 20 }, (_, i) =>
      i % 2 ? longText(i, 300) : { description: longText(i, 300), requires_laser: i % 4 === 0 }),
    experimental_adjustments: adjustments,
    conclusion: longText(5, 5000)
  };
}

/** Times `run` in batches (one clock reading per batch keeps the clock's own
 *  cost out of sub-microsecond figures) and reports per-call times. */
function measure(label, run) {
  for (let i = 0; i < WARM_UP; i += 1) run();
  const samples = Math.max(1, Math.floor(ITERATIONS / BATCH));
  const times = new Float64Array(samples);
  for (let s = 0; s < samples; s += 1) {
    const start = process.hrtime.bigint();
    for (let i = 0; i < BATCH; i += 1) run();
    times[s] = Number(process.hrtime.bigint() - start) / 1000 / BATCH;
  }
  times.sort();
  const mean = times.reduce((sum, t) => sum + t, 0) / samples;
  const at = (q) => times[Math.min(samples - 1, Math.floor(q * samples))];
  console.log(`${label}: mean ${mean.toFixed(1)} µs, median ${at(0.5).toFixed(1)} µs, ` +
    `slowest batch ${at(1).toFixed(1)} µs per call (${samples} batches of ${BATCH})`);
}

function main() {
  const page = openPage();
  const contracts = page.window.NemraContracts;
  const text = JSON.stringify(maximalAnswer());
  const answer = page.window.JSON.parse(text);
  if (contracts.response(answer) !== true) throw new Error('the maximal answer was refused');

  console.log(`maximal answer: ${text.length} characters, 50 hypotheses, 30 adjustments`);
  measure('response', () => contracts.response(answer));
  measure('safeAdjustments for all 50 hypotheses', () => {
    for (let i = 0; i < 50; i += 1) contracts.safeAdjustments(answer, i);
  });

  const hostile = page.window.JSON.parse(text);
  hostile.hypotheses = new page.window.Array(1000000).fill('h');
  hostile.experimental_adjustments = [];
  const start = process.hrtime.bigint();
  const verdict = contracts.response(hostile);
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  console.log(`response on an answer of a million hypotheses: ${ms.toFixed(1)} ms (${verdict})`);
  page.close();
}

main();
