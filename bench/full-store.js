'use strict';
// The Lab page with an empty and with a full Record store (bench/store.js),
// in Debian's Chromium (through playwright-core) and in the real window (the
// test build, driven through its probe under a private Xvfb). Prints, per
// engine: the page start (navigation timing, navigation → load event, and
// the time from one module's start to the next), every interaction of the
// built modules beside its floor (the unavoidable reading, parsing,
// serialising and writing of the whole documents it touches, measured in
// the same page and engine), and the summed PSS of the program's processes.
// Rows over their goal are marked. Not a test: nothing here fails a build.
//
//   node bench/full-store.js [--engine chromium|window|both] [--runs N]
//                            [--variant latin1|wide] [--scale 1,2,4]
//                            [--store full|large] [--rows TEXT]
//
// --store large measures the window on 20,000 tests and 20,000 rated cells
// in wide text (about 36 MB), which only the program's own store can hold,
// against the goals for that size (LARGE_GOALS).
//
// --scale runs Chromium only, on stores larger than any engine's quota; the
// page then gets an in-memory stand-in for localStorage (marked "stand-in"),
// so the figures show how the modules' own work grows, not the engine's.
// --rows measures only the interactions whose name contains TEXT.
//
// Timing of one interaction, inside the page: prepare (untimed), then
// t0 → the control's action (a click or change as the user makes it, run
// synchronously by the engine) → whatever the action deferred with a timer
// → style and layout forced → t1. Confirmation dialogs are answered "OK" by
// a stand-in for window.confirm, so the user's reading time is not counted.
//
// Adding a module's interaction: add one row to ROWS. `requires` lists the
// element ids the row needs (the row is skipped while one is missing) and
// `ready` an optional page-side check that the module has started; `prepare`
// and `act` run in the page with the helper `b` (see PAGE_HELPERS); `floor`
// names the whole-document operations the interaction cannot avoid.

const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');
const harness = require('../tests/app/harness');
const store = require('./store');

const ROOT = path.resolve(__dirname, '..');
const PAGES = process.env.NEMRA_PAGES_DIR || path.join(harness.BUILD, 'pages');
const CHROMIUM = process.env.NEMRA_CHROMIUM || '/usr/bin/chromium';

// `answer`: the analysis of a whole pasted answer, explanation included.
const GOALS = { start: 300, interaction: 100, list: 150, library: 50, answer: 50, pssMb: 300 };
// The program's own store holds far more than the engine's quota: a long
// working life of 20,000 tests and 20,000 rated cells in wide text.
const LARGE_GOALS = { start: 1000, interaction: 300, list: 300, library: 300, answer: 300, pssMb: 400 };
const LARGE_COUNTS = { variant: 'wide', scale: 10, tests: 20000, cells: 20000, exchanges: 100 };
const IDLE_MS = 10000;

// ---- The interactions ------------------------------------------------------------
// Each function runs in the page; it may use only its argument `b`.

const ROWS = [
  {
    // What a save of a test costs the store alone: the whole log, as text,
    // handed over and on disk when the call returns.
    name: 'store: hand the test log over to the store',
    requires: ['expForm'],
    prepare(b) { window.__nemraLog = NemraStorageBackend.getItem('nemra.ezcad2.experiments.v1') || '[]'; },
    act(b) { NemraStorageBackend.setItem('nemra.ezcad2.experiments.v1', window.__nemraLog); },
    floor: [['read', 'experiments'], ['write', 'experiments']]
  },
  {
    name: 'machine: save the profile',
    requires: ['machineForm'],
    prepare(b) { b.set('notes', 'Guardado de prueba ' + b.rep); },
    act(b) { b.submit('machineForm'); return b.settle(); },
    floor: [['read', 'machine'], ['parse', 'machine'], ['stringify', 'machine'], ['write', 'machine']]
  },
  {
    name: 'machine: export the profile',
    requires: ['exportBtn'],
    act(b) { b.click('exportBtn'); },
    floor: [['read', 'machine'], ['parse', 'machine'], ['pretty', 'machine']]
  },
  {
    name: 'catalog: choose a material',
    requires: ['matSelect'],
    act(b) { b.change('matSelect', b.rep % 2 ? 'silver' : 'steel304'); },
    floor: [['read', 'machine'], ['parse', 'machine']]
  },
  {
    name: 'catalog: apply a reference',
    requires: ['matApply'],
    prepare(b) { b.change('matSelect', 'silver'); },
    act(b) { b.confirming(() => b.click('matApply')); },
    floor: [['read', 'machine'], ['parse', 'machine']]
  },
  {
    name: 'notebook: save a test',
    requires: ['expForm'],
    prepare(b) {
      b.set('expMaterial', 'Acero inoxidable 304');
      b.set('expGoal', 'Marcar texto con contraste');
      b.set('expPower', '40');
      b.set('expSpeed', '800');
      b.set('expFrequency', '35');
      b.set('expHatch', '0.025');
      b.set('expPasses', '2');
      b.set('expObservation', 'Negro uniforme, borde limpio. Prueba ' + b.rep + '.');
    },
    act(b) { b.submit('expForm'); },
    floor: [['read', 'experiments'], ['parse', 'experiments'], ['stringify', 'experiments'], ['write', 'experiments']]
  },
  {
    // Runs as often as the save above, so the store ends as it began.
    name: 'notebook: delete a test',
    requires: ['expList'],
    ready(b) { return !!document.querySelector('#expList button'); },
    act(b) { b.confirming(() => document.querySelector('#expList button').click()); },
    floor: [['read', 'experiments'], ['parse', 'experiments'], ['stringify', 'experiments'], ['write', 'experiments']]
  },
  {
    name: 'notebook: export the journal',
    requires: ['expExport'],
    act(b) { b.click('expExport'); },
    floor: [['read', 'experiments'], ['parse', 'experiments'], ['pretty', 'experiments']]
  },
  {
    // The notebook's save with the ledger's two halves around it: the log
    // read before and after, the evidence entry and the link appended.
    name: 'ledger: save a test prepared from a hypothesis',
    requires: ['expForm', 'nemraPendingPanel'],
    prepare(b) {
      b.set('expMaterial', 'Plata 925');
      b.set('expGoal', 'Marcar texto');
      b.set('expPower', '40');
      b.set('expSpeed', '950');
      b.set('expFrequency', '30');
      b.set('expHatch', '0.03');
      b.set('expPasses', '2');
      const adjustment = { parameter: 'speed_mm_s', from: 900, to: 950, unit: 'mm/s', basis: 'user_test',
        status: 'unverified', reason: 'Menos energía por milímetro', hypothesis_index: 0 };
      document.dispatchEvent(new CustomEvent('nemra:experiment-prepared', { detail: {
        candidate: { id: 'bench-card-' + b.rep, exchange_id: 'bench-exchange', question: '¿Por qué quedó clara la plata?',
          hypothesis: 'Exceso de energía por milímetro', experimental_adjustments: [adjustment] },
        selected_adjustments: [adjustment] } }));
    },
    act(b) { b.submit('expForm'); },
    // The tests it added go again, so the store ends as it began but for
    // the ledger's own entries.
    after(b) {
      for (let i = 0; i <= b.rep; i += 1) b.confirming(() => document.querySelector('#expList button').click());
    },
    // Reads first: a floor write leaves a changed text behind until the end.
    floor: [].concat(
      [0, 1, 2, 3].flatMap(() => [['read', 'experiments'], ['parse', 'experiments']]),
      [0, 1].flatMap(() => [['read', 'evidence'], ['parse', 'evidence'], ['read', 'links'], ['parse', 'links']]),
      ['experiments', 'evidence', 'links'].flatMap((name) => [['stringify', name], ['write', name]]))
  },
  {
    name: 'language: switch (es ↔ en)',
    requires: ['language'],
    act(b) { b.change('language', b.rep % 2 ? 'es' : 'en'); },
    after(b) { b.change('language', 'es'); },
    floor: [['read', 'language'], ['write', 'language'], ['read', 'experiments'], ['parse', 'experiments'], ['read', 'machine'], ['parse', 'machine']]
  },
  {
    name: 'grid: generate a grid',
    requires: ['gridGenerate'],
    prepare(b) { b.fillGrid(); },
    act(b) { b.click('gridGenerate'); },
    floor: [['read', 'results'], ['parse', 'results'], ['read', 'machine'], ['parse', 'machine']]
  },
  {
    name: 'grid: press a cell',
    requires: ['gridOutput'],
    prepare(b) { if (!document.querySelector('#gridOutput button[data-cell]')) { b.fillGrid(); b.click('gridGenerate'); } },
    act(b) { document.querySelector('#gridOutput button[data-cell="' + (b.rep % 2 ? '2-2' : '1-3') + '"]').click(); },
    floor: []
  },
  {
    name: 'results: choose a cell',
    requires: ['reviewCell'],
    prepare(b) { if (!document.querySelector('#gridOutput button[data-cell]')) { b.fillGrid(); b.click('gridGenerate'); } },
    act(b) { b.change('reviewCell', b.rep % 2 ? '2-2' : '3-1'); },
    floor: []
  },
  {
    name: 'results: save a cell rating',
    requires: ['reviewSave'],
    prepare(b) {
      b.fillGrid();
      b.click('gridGenerate');
      document.querySelector('#gridOutput button[data-cell="2-2"]').click();
      b.set('reviewRating', 'good');
      b.set('reviewNotes', 'Negro uniforme; candidata ' + b.rep + '.');
    },
    act(b) { b.click('reviewSave'); },
    floor: [['read', 'results'], ['parse', 'results'], ['stringify', 'results'], ['write', 'results']]
  },
  {
    name: 'results: refine around a cell',
    requires: ['reviewRefine'],
    prepare(b) {
      b.fillGrid();
      b.click('gridGenerate');
      document.querySelector('#gridOutput button[data-cell="2-2"]').click();
    },
    act(b) { b.click('reviewRefine'); },
    floor: [['read', 'results'], ['parse', 'results'], ['read', 'machine'], ['parse', 'machine']]
  },
  {
    name: 'grid: export the grid CSV',
    requires: ['gridExport'],
    prepare(b) { b.fillGrid(); b.click('gridGenerate'); },
    act(b) { b.click('gridExport'); },
    floor: []
  },
  {
    name: 'results: export all results',
    requires: ['reviewExport'],
    prepare(b) { if (!document.querySelector('#gridOutput button[data-cell]')) { b.fillGrid(); b.click('gridGenerate'); } },
    act(b) { b.click('reviewExport'); },
    floor: [['read', 'results'], ['parse', 'results'], ['pretty', 'results']]
  },
  {
    // One more letter each run: a, ac, ace, ...
    name: 'library: a keystroke in the search',
    requires: ['libraryQuery'],
    act(b) {
      const query = b.byId('libraryQuery');
      query.value = 'acero inoxidable'.slice(0, b.rep + 1);
      query.dispatchEvent(new Event('input', { bubbles: true }));
    },
    after(b) {
      b.set('libraryQuery', '');
      b.byId('libraryQuery').dispatchEvent(new Event('input', { bubbles: true }));
    },
    floor: [['read', 'experiments'], ['parse', 'experiments'], ['read', 'results'], ['parse', 'results']]
  },
  {
    name: 'library: choose a record type',
    requires: ['libraryType'],
    act(b) { b.change('libraryType', b.rep % 2 ? 'test' : 'cell'); },
    after(b) { b.change('libraryType', 'all'); },
    floor: [['read', 'experiments'], ['parse', 'experiments'], ['read', 'results'], ['parse', 'results']]
  },
  {
    name: 'library: choose an outcome',
    requires: ['libraryRating'],
    act(b) { b.change('libraryRating', b.rep % 2 ? 'pending' : 'good'); },
    after(b) { b.change('libraryRating', 'all'); },
    floor: [['read', 'experiments'], ['parse', 'experiments'], ['read', 'results'], ['parse', 'results']]
  },
  {
    name: 'library: refresh',
    requires: ['libraryRefresh'],
    act(b) { b.click('libraryRefresh'); },
    floor: [['read', 'experiments'], ['parse', 'experiments'], ['read', 'results'], ['parse', 'results']]
  },
  {
    name: 'library: reuse a record\'s settings',
    requires: ['libraryList'],
    ready(b) { return !!document.querySelector('#libraryList article button'); },
    act(b) { document.querySelector('#libraryList article button').click(); },
    floor: []
  },
  {
    // The oldest test is painted first on the map, and its card is far down
    // the list: it is drawn by itself at the head of the list and scrolled
    // to (a card on the next page would draw that page first).
    name: 'library: press the oldest test on the map',
    requires: ['libraryMap'],
    ready(b) { return !!document.querySelector('#libraryMap path.map-test'); },
    prepare(b) {
      // A fresh rendering each run: one list of a hundred cards again.
      b.click('libraryRefresh');
      const drawing = document.querySelector('#libraryMap svg');
      const first = /M(-?[\d.]+) (-?[\d.]+)a([\d.]+) /.exec(document.querySelector('#libraryMap path.map-test').getAttribute('d'));
      const matrix = drawing.getScreenCTM();
      const x = Number(first[1]) + Number(first[3]);
      const y = Number(first[2]);
      b.mapClick = new MouseEvent('click', { bubbles: true, clientX: matrix.a * x + matrix.e, clientY: matrix.d * y + matrix.f });
    },
    act(b) { document.querySelector('#libraryMap svg').dispatchEvent(b.mapClick); },
    after(b) { b.click('libraryRefresh'); },
    floor: []
  },
  {
    // The first arrow key of a rendering orders the points for walking.
    name: 'library: an arrow key on the map',
    requires: ['libraryMap'],
    ready(b) { return !!document.querySelector('#libraryMap .map-cursor'); },
    prepare(b) { b.click('libraryRefresh'); },
    act(b) {
      document.querySelector('#libraryMap .map-cursor')
        .dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true, cancelable: true }));
    },
    floor: []
  },
  {
    name: 'bridge: prepare a query',
    requires: ['bridgeMake'],
    prepare(b) {
      b.set('bridgeContext', 'last');
      b.set('bridgeQuestion', 'La plata quedó muy clara con la última prueba. ¿Qué comparo primero? ' + b.rep);
    },
    act(b) { b.click('bridgeMake'); },
    floor: [['read', 'machine'], ['parse', 'machine'], ['read', 'experiments'], ['parse', 'experiments']]
  },
  {
    // Prose with stray braces and quotes, then the fenced document at the
    // very end: every brace of the prose is a candidate tried before it.
    name: 'bridge: analyse a 30,000-character answer',
    requires: ['bridgeAnalyze'],
    prepare(b) {
      const paragraph = 'La marca queda clara porque la energía por milímetro es baja; compara {potencia} y "velocidad" ' +
        'en la misma pieza de descarte, una variable cada vez, y anota el resultado. ';
      const document = JSON.stringify({
        schema: 'nemra.bridge.response.v2', answer: 'Falta energía por milímetro.',
        hypotheses: [{ description: 'Energía insuficiente', reason: 'Marca clara', status: 'unverified' }, 'Foco desplazado'],
        missing_information: ['Distancia focal medida'], suggested_checks: ['Revisar el foco', { description: 'Repetir la celda central', requires_laser: true }],
        experimental_adjustments: [{ hypothesis_index: 0, parameter: 'speed_mm_s', from: 900, to: 700, unit: 'mm/s',
          reason: 'Más energía por milímetro', basis: 'user_test', status: 'unverified' }],
        conclusion: 'Nada está verificado.'
      }, null, 2);
      const tail = '\n```json\n' + document + '\n```\nRecuerda: son hipótesis sin verificar.';
      b.set('bridgeAnswer', paragraph.repeat(Math.ceil(30000 / paragraph.length)).slice(0, 29999 - tail.length) + tail + b.rep % 2);
    },
    act(b) { b.click('bridgeAnalyze'); },
    floor: [],
    get goal() { return GOALS.answer; }
  },
  {
    // The same prose, then an answer written the way the instruction used to
    // read: thirty adjustments, each with a stranger member and two missing
    // ones. The card lists the broken rules, the correction button beside.
    // A refused answer has no proposals of its own, so the hypotheses area
    // opens on every saved exchange: its reading is this row's floor.
    name: 'bridge: analyse a refused 30,000-character answer, with its explanation',
    requires: ['bridgeAnalyze'],
    prepare(b) {
      const paragraph = 'La marca queda clara porque la energía por milímetro es baja; compara {potencia} y "velocidad" ' +
        'en la misma pieza de descarte, una variable cada vez, y anota el resultado. ';
      const adjustments = [];
      for (let i = 0; i < 30; i += 1) {
        adjustments.push({ parameter: 'speed_mm_s', from: 900, to: '850 mm/s', unit: 'mm/s',
          justification: 'Más energía por milímetro', basis: 'user_test', status: 'unverified' });
      }
      const document = JSON.stringify({
        schema: 'nemra.bridge.response.v2', answer: 'Falta energía por milímetro.',
        hypotheses: [{ description: 'Energía insuficiente', confidence: 'alta' }, 'Foco desplazado'],
        missing_information: ['Distancia focal medida'], suggested_checks: ['Revisar el foco'],
        experimental_adjustments: adjustments, conclusion: 'Nada está verificado.'
      }, null, 2);
      const tail = '\n```json\n' + document + '\n```\nRecuerda: son hipótesis sin verificar.';
      b.set('bridgeAnswer', paragraph.repeat(Math.ceil(30000 / paragraph.length)).slice(0, 29999 - tail.length) + tail + b.rep % 2);
    },
    act(b) { b.click('bridgeAnalyze'); },
    floor: [['read', 'bridge'], ['parse', 'bridge'], ['read', 'experiments'], ['parse', 'experiments']],
    get goal() { return GOALS.answer; }
  },
  {
    // An answer cut off inside its document: every object of it that did
    // close is tried and refused, then the open one is read to its end.
    name: 'bridge: analyse a 30,000-character answer cut off inside its JSON, with its explanation',
    requires: ['bridgeAnalyze'],
    prepare(b) {
      const hypotheses = [];
      for (let i = 0, size = 0; size < 30000; i += 1) {
        const hypothesis = { description: 'Hipótesis ' + i + ': energía insuficiente por milímetro en acero', reason: 'Marca clara {' + i + '}' };
        hypotheses.push(hypothesis);
        size += JSON.stringify(hypothesis).length;
      }
      const cut = ('Respuesta:\n```json\n' + JSON.stringify({ schema: 'nemra.bridge.response.v2', answer: 'a',
        hypotheses: hypotheses }, null, 2)).slice(0, 29990 - (b.rep % 2));
      b.set('bridgeAnswer', cut);
    },
    act(b) { b.click('bridgeAnalyze'); },
    floor: [['read', 'bridge'], ['parse', 'bridge'], ['read', 'experiments'], ['parse', 'experiments']],
    get goal() { return GOALS.answer; }
  },
  {
    name: 'bridge: save an exchange (journal redrawn)',
    requires: ['bridgeSave'],
    prepare(b) {
      b.set('bridgeQuestion', '¿Por qué la marca sale gris? ' + b.rep);
      b.click('bridgeMake');
      b.set('bridgeAnswer', 'Parece falta de energía.\n```json\n{"schema":"nemra.bridge.response.v1","answer":"a","hypotheses":["h"],' +
        '"missing_information":[],"suggested_checks":[],"conclusion":""}\n```');
    },
    act(b) { b.click('bridgeSave'); },
    floor: [['read', 'bridge'], ['parse', 'bridge'], ['stringify', 'bridge'], ['write', 'bridge']]
  },
  {
    // Runs as often as the save above, so the store ends as it began.
    name: 'bridge: delete an exchange (journal redrawn)',
    requires: ['bridgeHistory'],
    ready(b) { return !!document.querySelector('#bridgeHistory button'); },
    act(b) { b.confirming(() => document.querySelector('#bridgeHistory button').click()); },
    floor: [['read', 'bridge'], ['parse', 'bridge'], ['stringify', 'bridge'], ['write', 'bridge']]
  },
  {
    name: 'bridge: export the exchanges',
    requires: ['bridgeExport'],
    act(b) { b.click('bridgeExport'); },
    floor: [['read', 'bridge'], ['parse', 'bridge'], ['pretty', 'bridge']]
  },
  {
    // Draws a list: a hundred proposals of the saved answers and the cards.
    name: 'hypotheses: review saved hypotheses',
    requires: ['candidateRefresh'],
    act(b) { b.click('candidateRefresh'); },
    get goal() { return GOALS.list; },
    floor: [['read', 'bridge'], ['parse', 'bridge'], ['read', 'experiments'], ['parse', 'experiments']]
  },
  {
    name: 'hypotheses: keep a proposal as a card',
    requires: ['candidateRefresh'],
    // A store without saved answers has no proposal to keep.
    ready(b) {
      if (!document.querySelector('#candidateList .candidate-choose')) b.click('candidateRefresh');
      return !!document.querySelector('#candidateList .candidate-choose');
    },
    act(b) { document.querySelector('#candidateList .candidate-choose').click(); },
    after(b) { NemraStorageBackend.removeItem('nemra.ezcad2.candidates.v1'); b.click('candidateRefresh'); },
    floor: []
  },
  {
    // Every dismissal redraws the proposals of all saved exchanges.
    name: 'hypotheses: dismiss a proposal',
    requires: ['candidateRefresh'],
    ready(b) {
      if (!document.querySelector('#candidateList .candidate-discard')) b.click('candidateRefresh');
      return !!document.querySelector('#candidateList .candidate-discard');
    },
    act(b) { document.querySelector('#candidateList .candidate-discard').click(); },
    get goal() { return GOALS.list; },
    after(b) { NemraStorageBackend.removeItem('nemra.ezcad2.dismissed-hypotheses.v1'); b.click('candidateRefresh'); },
    floor: [['read', 'bridge'], ['parse', 'bridge'], ['read', 'experiments'], ['parse', 'experiments']]
  },
  {
    // A card from the newest answer with adjustments; its transfer finds the
    // test its query quoted in the whole log.
    name: 'hypotheses: prepare a test from a card',
    requires: ['candidateRefresh'],
    ready(b) {
      b.click('candidateRefresh');
      return Array.from(document.querySelectorAll('#candidateList article'))
        .some((card) => /Lista para planificar|Ready to plan/.test(card.textContent));
    },
    prepare(b) {
      b.click('candidateRefresh');
      Array.from(document.querySelectorAll('#candidateList article'))
        .find((card) => /Lista para planificar|Ready to plan/.test(card.textContent))
        .querySelector('.candidate-choose').click();
      document.querySelector('#candidateSaved .candidate-open').click();
    },
    act(b) { document.querySelector('#candidateSaved .candidate-confirm').click(); },
    after(b) { NemraStorageBackend.removeItem('nemra.ezcad2.candidates.v1'); b.click('candidateRefresh'); },
    floor: [['read', 'bridge'], ['parse', 'bridge'], ['read', 'experiments'], ['parse', 'experiments']]
  },
  {
    // Every section is read and checked, and the file is built around their texts.
    name: 'backup: export the full backup',
    requires: ['backupExport'],
    act(b) { b.click('backupExport'); },
    floor: [['read', 'machine'], ['parse', 'machine'], ['read', 'experiments'], ['parse', 'experiments'],
      ['read', 'results'], ['parse', 'results'], ['read', 'bridge'], ['parse', 'bridge']],
    get goal() { return Math.max(200, GOALS.interaction); }
  },
  {
    // From the file's change event to the review shown: reading the file,
    // parsing it, checking every section and counting the cross-references.
    name: 'backup: review a full backup file',
    requires: ['backupImportFile'],
    prepare(b) {
      if (!window.__nemraBackupFile) {
        const storage = {};
        NemraStorageBackend.keys().forEach((key) => {
          if (key.startsWith('nemra.ezcad2.')) storage[key] = NemraStorageBackend.getItem(key);
        });
        const text = JSON.stringify({ schema: 'nemra.ezcad2.full-backup', version: 1,
          exported_at: new Date().toISOString(), storage }, null, 2);
        window.__nemraBackupFile = new File([text], 'respaldo.json', { type: 'application/json' });
      }
      const files = new DataTransfer();
      files.items.add(window.__nemraBackupFile);
      b.byId('backupImportFile').files = files.files;
      b.byId('backupStatus').textContent = '';
    },
    act(b) {
      const status = b.byId('backupStatus');
      const shown = new Promise((resolve) => {
        new MutationObserver((records, observer) => {
          if (status.textContent === '') return;
          observer.disconnect();
          resolve();
        }).observe(status, { childList: true, characterData: true, subtree: true });
      });
      b.byId('backupImportFile').dispatchEvent(new Event('change', { bubbles: true }));
      return shown;
    },
    floor: [['read', 'machine'], ['parse', 'machine'], ['read', 'experiments'], ['parse', 'experiments'],
      ['read', 'results'], ['parse', 'results'], ['read', 'bridge'], ['parse', 'bridge']],
    get goal() { return Math.max(200, GOALS.interaction); }
  }
];

// ---- Page side ------------------------------------------------------------------------

// Installed at the start of every page (before the page's scripts): notes
// when each inline script is about to run. The parser delivers mutation
// records at the microtask checkpoint it performs before running a script.
const START_SCRIPT = `(function () {
  var marks = [];
  Object.defineProperty(window, '__nemraScriptMarks', { value: marks });
  new MutationObserver(function (records) {
    var t = performance.now();
    records.forEach(function (record) {
      record.addedNodes.forEach(function (node) {
        if (node.nodeName === 'SCRIPT') marks.push({ t: t, head: String(node.textContent || '').slice(0, 120) });
      });
    });
  }).observe(document, { childList: true, subtree: true });
  document.addEventListener('DOMContentLoaded', function () { marks.push({ t: performance.now(), head: 'DOMContentLoaded' }); });
})();`;

// An in-memory localStorage, for stores beyond the engine's quota, filled
// at the start of every page from the benchmark's server.
const STAND_IN_SCRIPT = `(function () {
  var request = new XMLHttpRequest();
  request.open('GET', '/__nemra-stand-in-store', false);
  request.send();
  var map = new Map(Object.entries(JSON.parse(request.responseText)));
  var storage = {
    getItem: function (k) { k = String(k); return map.has(k) ? map.get(k) : null; },
    setItem: function (k, v) { map.set(String(k), String(v)); },
    removeItem: function (k) { map.delete(String(k)); },
    clear: function () { map.clear(); },
    key: function (i) { var keys = Array.from(map.keys()); return i < keys.length ? keys[i] : null; },
    get length() { return map.size; }
  };
  Object.defineProperty(window, 'localStorage', { value: storage, configurable: true });
})();`;

// Helpers the rows use, installed with every measurement.
const PAGE_HELPERS = function (plan, keys) {
  const byId = (id) => document.getElementById(id);
  const b = {
    rep: 0,
    byId,
    set(id, value) { byId(id).value = value; },
    click(id) { byId(id).click(); },
    change(id, value) {
      const element = byId(id);
      element.value = value;
      element.dispatchEvent(new Event('change', { bubbles: true }));
    },
    submit(formId) { byId(formId).querySelector('button[type="submit"]').click(); },
    /** Runs `action` with every confirmation answered OK. */
    confirming(action) {
      const original = window.confirm;
      window.confirm = () => true;
      try { action(); } finally { window.confirm = original; }
    },
    /** Lets work deferred with a zero timer run. */
    settle() { return new Promise((resolve) => setTimeout(resolve, 0)); },
    fillGrid() {
      b.set('expMaterial', plan.material);
      b.set('expGoal', plan.goal);
      b.set('expPower', plan.power);
      b.set('expSpeed', plan.speed);
      b.set('gridPowerStep', plan.powerStep);
      b.set('gridSpeedStep', plan.speedStep);
    }
  };
  return b;
};

/** Runs in the page: one row, `runs` times; → { skipped } or { times, scripts, floors } (ms).
 *  `code` holds the row's functions, written into the evaluated source
 *  itself: the page's policy forbids eval, as it should. */
const PAGE_MEASURE = async function (job, code) {
  const helpers = code.helpers(job.plan, job.keys);
  const row = { ready: code.ready, prepare: code.prepare, act: code.act, after: code.after };
  if (job.requires.some((id) => !document.getElementById(id))) return { skipped: 'control missing' };
  const layout = () => { document.documentElement.getBoundingClientRect(); return document.body.offsetHeight; };
  const times = [];
  const scripts = [];
  const floors = [];
  for (let rep = 0; rep < job.runs; rep += 1) {
    helpers.rep = rep;
    if (row.ready && !row.ready(helpers)) return { skipped: 'module not ready' };
    if (row.prepare) row.prepare(helpers);
    await helpers.settle();
    layout();
    const t0 = performance.now();
    const pending = row.act(helpers);
    const t1 = performance.now();
    if (pending && typeof pending.then === 'function') await pending;
    layout();
    const t2 = performance.now();
    times.push(t2 - t0);
    scripts.push(t1 - t0);
    await helpers.settle();
  }
  if (row.after) row.after(helpers);
  // The floor: the same whole-document work, done plainly.
  for (let rep = 0; rep < job.runs; rep += 1) {
    const texts = {};
    const values = {};
    const restore = [];
    const t0 = performance.now();
    job.floor.forEach(([op, name]) => {
      const key = job.keys[name];
      if (op === 'read') texts[name] = NemraStorageBackend.getItem(key);
      else if (texts[name] === null || texts[name] === undefined) return;
      else if (op === 'parse') values[name] = name === 'language' ? texts[name] : JSON.parse(texts[name]);
      else if (op === 'stringify') texts[name + ':out'] = JSON.stringify(values[name]);
      else if (op === 'pretty') texts[name + ':out'] = JSON.stringify(values[name], null, 2);
      else if (op === 'write') {
        // A different text of the same length, so the engine cannot skip an
        // unchanged value and the quota is not touched.
        const text = texts[name];
        let at = text.length - 1;
        while (at >= 0 && !/[0-9a-z]/.test(text[at])) at -= 1;
        const swapped = text[at] === '1' ? '2' : '1';
        NemraStorageBackend.setItem(key, text.slice(0, at) + swapped + text.slice(at + 1));
        restore.push([key, text]);
      }
    });
    floors.push(performance.now() - t0);
    restore.forEach(([key, text]) => NemraStorageBackend.setItem(key, text));
  }
  return { times, scripts, floors };
};

/** Runs in the page after a load: navigation timing and the module marks. */
const PAGE_START = function () {
  const nav = performance.getEntriesByType('navigation')[0];
  const timing = nav ? {
    load: nav.loadEventStart, domContentLoaded: nav.domContentLoadedEventStart, responseEnd: nav.responseEnd,
    interactive: nav.domInteractive
  } : (function () {
    const t = performance.timing;
    return { load: t.loadEventStart - t.navigationStart, domContentLoaded: t.domContentLoadedEventStart - t.navigationStart,
      responseEnd: t.responseEnd - t.navigationStart, interactive: t.domInteractive - t.navigationStart };
  })();
  return { timing, marks: (window.__nemraScriptMarks || []).map((m) => ({ t: m.t, head: m.head })) };
};

// ---- Engines ---------------------------------------------------------------------------

function median(values) {
  const sorted = values.filter((v) => typeof v === 'number').sort((a, b) => a - b);
  if (!sorted.length) return null;
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

/** The page-side source that measures one row: PAGE_MEASURE called with the
 *  row's data and its functions as source text. */
function measureSource(job) {
  const data = Object.assign({}, job);
  const code = ['helpers', 'ready', 'prepare', 'act', 'after'].map((name) => {
    delete data[name];
    return name + ': ' + (job[name] ? '(' + job[name] + ')' : 'null');
  });
  return '(' + PAGE_MEASURE.toString() + ')(' + JSON.stringify(data) + ', { ' + code.join(', ') + ' })';
}

function rowSpec(row, runs, plan) {
  const source = (fn) => (fn ? fn.toString().replace(/^(\w+)\s*\(/, 'function $1(') : null);
  return {
    helpers: PAGE_HELPERS.toString(), plan, keys: store.KEYS, runs,
    requires: row.requires || [], ready: source(row.ready), prepare: source(row.prepare),
    act: source(row.act), after: source(row.after), floor: row.floor || []
  };
}

/** Module name of a script mark, from the first words of its leading comment. */
function scriptName(head) {
  const names = [
    [/Shared plumbing/, 'common'], [/Language core/, 'language'], [/Machine profile/, 'machine'],
    [/NemraRecordView/, 'record view'], [/Experiment notebook/, 'notebook (draws the journal)'],
    [/Reference catalog/, 'catalog'], [/Grid generator/, 'grid generator'], [/Grid-result journal/, 'grid results'],
    [/Navigation module/, 'navigation'], [/Library:/, 'library (draws its list)'], [/Lab contract/, 'bridge contract'],
    [/Text as the Nemra Bridge/, 'bridge text'], [/Reading a pasted answer/, 'answer extraction'],
    [/Nemra Bridge: prepares/, 'bridge (draws the journal)'], [/The hypothesis area/, 'hypothesis area'],
    [/Hypothesis proposals/, 'hypothesis proposals'], [/The step from a saved test card/, 'card transfer'],
    [/Saved test cards/, 'test cards'],
    [/Full backup/, 'backup'],
    [/Evidence and provenance ledger/, 'ledger (draws the trace list)']
  ];
  const found = names.find(([pattern]) => pattern.test(head));
  return found ? found[1] : head.replace(/\s+/g, ' ').replace(/^\/\*+\s*/, '').slice(0, 28);
}

/** Median per-module intervals (this module's start → the next one's, or
 *  DOMContentLoaded) over several starts. */
function moduleIntervals(starts) {
  const perModule = new Map();
  for (const start of starts) {
    const marks = start.marks;
    for (let i = 0; i + 1 < marks.length; i += 1) {
      // Scripts without text are not the page's modules (the automation adds some).
      if (marks[i].head === 'DOMContentLoaded' || marks[i].head.trim() === '') continue;
      const name = scriptName(marks[i].head);
      if (!perModule.has(name)) perModule.set(name, []);
      perModule.get(name).push(marks[i + 1].t - marks[i].t);
    }
  }
  return Array.from(perModule, ([name, values]) => ({ name, ms: median(values) }));
}

/** PSS in kB of one process, or null when it is gone. */
function pssOf(pid) {
  try {
    const text = fs.readFileSync('/proc/' + pid + '/smaps_rollup', 'utf8');
    const match = /^Pss:\s+(\d+) kB/m.exec(text);
    return match ? Number(match[1]) : null;
  } catch (error) {
    return null;
  }
}

function commandOf(pid) {
  try {
    return fs.readFileSync('/proc/' + pid + '/comm', 'utf8').trim();
  } catch (error) {
    return '?';
  }
}

/** `roots` and every process below them. */
function withDescendants(roots) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync('/proc/' + entry + '/stat', 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch (error) {
      // gone
    }
  }
  const found = [...roots];
  for (let i = 0; i < found.length; i += 1) {
    for (const child of children.get(found[i]) || []) if (!found.includes(child)) found.push(child);
  }
  return found;
}

function markedWith(marker) {
  const found = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry) || Number(entry) === process.pid) continue;
    try {
      if (fs.readFileSync('/proc/' + entry + '/environ', 'latin1').split('\0').includes(marker)) found.push(Number(entry));
    } catch (error) {
      // gone, or not ours
    }
  }
  return found;
}

function pssSummary(pids, isProgram) {
  const processes = pids.map((pid) => ({ pid, name: commandOf(pid), kb: pssOf(pid) })).filter((p) => p.kb !== null);
  const own = processes.filter((p) => isProgram(p.name));
  const byName = new Map();
  for (const p of own) {
    const entry = byName.get(p.name) || { count: 0, kb: 0 };
    byName.set(p.name, { count: entry.count + 1, kb: entry.kb + p.kb });
  }
  return {
    mb: own.reduce((sum, p) => sum + p.kb, 0) / 1024,
    detail: Array.from(byName, ([name, e]) => e.count + '× ' + name + ' ' + (e.kb / 1024).toFixed(0)).join(', '),
    others: processes.filter((p) => !isProgram(p.name)).map((p) => p.name)
  };
}

// Every engine driver gives: load() (waits for the page), evaluate(fn|source, arg),
// seed(store), pss(), close().

function startServer(standInStore) {
  const standInText = standInStore ? JSON.stringify(standInStore) : null;
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname).replace(/^\/+/, '');
    if (standInText && name === '__nemra-stand-in-store') {
      response.writeHead(200, { 'Content-Type': 'application/json; charset=utf-8' });
      response.end(standInText);
      return;
    }
    const file = name === 'ayuda-ezcad2.html' ? 'ayuda-ezcad2.html' : 'index.html';
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    response.end(fs.readFileSync(path.join(PAGES, file)));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function chromiumDriver({ standInStore = null } = {}) {
  const standIn = !!standInStore;
  const server = await startServer(standInStore);
  const origin = 'http://127.0.0.1:' + server.address().port;
  // Every Chromium process inherits this variable: that is how they are found.
  const run = 'nemra-bench-' + process.pid + '-' + Date.now();
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    env: { ...process.env, NEMRA_BENCH_RUN: run },
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync']
  });
  const context = await browser.newContext({ locale: 'es-MX', viewport: { width: 800, height: 600 }, acceptDownloads: true });
  await context.addInitScript(START_SCRIPT);
  if (standIn) await context.addInitScript(STAND_IN_SCRIPT);
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  page.on('download', (download) => download.delete().catch(() => {}));
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const scriptSeconds = async () => (await cdp.send('Performance.getMetrics')).metrics
    .find((metric) => metric.name === 'ScriptDuration').value;
  await page.goto(origin + '/index.html');
  return {
    name: 'Chromium ' + browser.version() + (standIn ? ' (stand-in storage)' : ''),
    problems,
    async reload() {
      await page.reload({ waitUntil: 'load' });
      // The engine's own count of script time, kept per document.
      const scriptMs = await scriptSeconds() * 1000;
      const start = await page.evaluate(PAGE_START);
      start.scriptMs = scriptMs;
      return start;
    },
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    evaluateSource: (source) => page.evaluate(source),
    // A stand-in store arrives with every page from the server.
    seed: (contents) => (standIn ? { written: 0, failed: [] } : page.evaluate(store.seedInPage, contents)),
    // Zygotes and the processes they start drop the environment, so the
    // marked processes are only the roots.
    pss: () => pssSummary(withDescendants(markedWith('NEMRA_BENCH_RUN=' + run)), (name) => /chrom/i.test(name)),
    async close() {
      await context.close().catch(() => {});
      await browser.close();
      await new Promise((resolve) => server.close(resolve));
    }
  };
}

async function windowDriver() {
  const scriptFile = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'nemra-bench-')), 'start.js');
  fs.writeFileSync(scriptFile, START_SCRIPT);
  const app = await harness.startApp({ env: { NEMRA_TEST_START_SCRIPT: scriptFile } });
  const marker = 'NEMRA_TEST_SOCKET=' + path.join(app.base, 'control.sock');
  const LONG = 300000;
  const evaluate = (fn, arg) => app.channel.command('eval',
    'return await (' + fn.toString() + ')(...' + JSON.stringify(arg === undefined ? [] : [arg]) + ');', LONG);
  const info = await evaluate(() => navigator.userAgent);
  const webkit = /AppleWebKit\/[\d.]+/.exec(info);
  return {
    name: 'real window (WebKitGTK' + (webkit ? ', ' + webkit[0] : '') + ')',
    problems: [],
    async reload() {
      await app.navigate(harness.LAB_URL);
      return evaluate(PAGE_START);
    },
    evaluate,
    evaluateSource: (source) => app.channel.command('eval', 'return await ' + source + ';', LONG),
    seed: (contents) => evaluate(store.seedInPage, contents),
    // The program and its web engine helpers; the session bus that the test
    // harness wraps around it is not the program's.
    pss: () => pssSummary(markedWith(marker), (name) => /^lab-nemra|^WebKit/.test(name)),
    async close() {
      await app.dispose();
      fs.rmSync(path.dirname(scriptFile), { recursive: true, force: true });
    }
  };
}

// ---- One engine, one store ------------------------------------------------------------

async function measureStore(driverFactory, contents, runs, plan, rows = ROWS) {
  const driver = await driverFactory();
  try {
    if (Object.keys(contents).length) {
      const seeded = await driver.seed(contents);
      if (seeded.failed.length) throw new Error('the store did not fit: ' + JSON.stringify(seeded.failed));
    }
    await driver.reload();           // first start on this store, not counted
    const starts = [];
    for (let i = 0; i < runs; i += 1) starts.push(await driver.reload());
    const result = {
      engine: driver.name,
      start: {
        load: median(starts.map((s) => s.timing.load)),
        loadMin: Math.min(...starts.map((s) => s.timing.load)),
        domContentLoaded: median(starts.map((s) => s.timing.domContentLoaded)),
        scriptMs: median(starts.map((s) => s.scriptMs)),
        modules: moduleIntervals(starts)
      },
      startFloor: null,
      pssStart: driver.pss(),
      rows: [],
      problems: driver.problems
    };
    const startFloor = await driver.evaluateSource(measureSource(
      rowSpec({ requires: [], act: function act() {}, floor: ['experiments', 'results', 'bridge', 'machine', 'language']
        .flatMap((name) => (name === 'language' ? [['read', name]] : [['read', name], ['parse', name]])) }, runs, plan)));
    result.startFloor = median(startFloor.floors);
    for (const row of rows) {
      const measured = await driver.evaluateSource(measureSource(rowSpec(row, runs, plan)));
      result.rows.push(measured.skipped ? { name: row.name, skipped: measured.skipped } : {
        name: row.name,
        ms: median(measured.times),
        minMs: Math.min(...measured.times),
        scriptMs: median(measured.scripts),
        floor: median(measured.floors),
        goal: row.goal || GOALS.interaction
      });
    }
    result.pssEnd = driver.pss();
    // The engines collect garbage on timers too: what stays after a pause is
    // what the session really holds.
    await new Promise((resolve) => setTimeout(resolve, IDLE_MS));
    result.pssIdle = driver.pss();
    return result;
  } finally {
    await driver.close();
  }
}

// ---- Printing -------------------------------------------------------------------------

function cell(value, width) {
  const text = value === null || value === undefined ? '—' : typeof value === 'number' ? value.toFixed(1) : String(value);
  return text.padStart(width);
}

function printEngine(title, results, labels) {
  const [empty, full] = results;
  const line = (name, a, b, floor, goal, bMin) => {
    const over = typeof b === 'number' && goal !== null && b > goal;
    console.log(name.padEnd(44) + cell(a, 10) + cell(b, 10) + cell(bMin, 10) + cell(floor, 10) +
      cell(goal === null ? null : '≤ ' + goal, 9) + (over ? '   OVER' : ''));
  };
  console.log('\n' + title);
  console.log('ms (median)'.padEnd(44) + labels.map((l) => l.padStart(10)).join('') + (labels[1] + ' min').padStart(10) +
    'floor'.padStart(10) + 'goal'.padStart(9));
  line('page start: navigation → load event', empty.start.load, full.start.load, full.startFloor, GOALS.start, full.start.loadMin);
  if (full.start.scriptMs !== null && full.start.scriptMs !== undefined) {
    line('  script during the start (engine count)', empty.start.scriptMs, full.start.scriptMs, null, GOALS.start);
  }
  line('  navigation → DOMContentLoaded', empty.start.domContentLoaded, full.start.domContentLoaded, null, null);
  for (const module of full.start.modules) {
    const before = empty.start.modules.find((m) => m.name === module.name);
    const goal = /journal/.test(module.name) ? GOALS.list : /^library/.test(module.name) ? GOALS.library : null;
    line('  module ' + module.name, before ? before.ms : null, module.ms, null, goal);
  }
  full.rows.forEach((row, index) => {
    const other = empty.rows[index];
    if (row.skipped) {
      console.log(row.name.padEnd(44) + '   skipped: ' + row.skipped);
      return;
    }
    line(row.name, other.ms, row.ms, row.floor, row.goal, row.minMs);
  });
  const pssLine = (name, a, b) => line(name, a.mb, b.mb, null, GOALS.pssMb);
  console.log('MB'.padEnd(44));
  pssLine('summed PSS after the start', empty.pssStart, full.pssStart);
  pssLine('summed PSS after the interactions', empty.pssEnd, full.pssEnd);
  pssLine('summed PSS ' + IDLE_MS / 1000 + ' s later, idle', empty.pssIdle, full.pssIdle);
  console.log('  processes (full, after the interactions): ' + full.pssEnd.detail +
    (full.pssEnd.others.length ? '; not counted: ' + full.pssEnd.others.join(', ') : ''));
  const problems = results.flatMap((r) => r.problems);
  if (problems.length) console.log('  page errors: ' + problems.join(' | '));
}

// ---- Main -------------------------------------------------------------------------------

function parseArguments(argv) {
  const options = { engine: 'both', runs: 5, variant: 'latin1', scale: null, store: 'full', rows: null };
  for (let i = 0; i < argv.length; i += 2) {
    const [name, value] = [argv[i], argv[i + 1]];
    if (name === '--engine') options.engine = value;
    else if (name === '--runs') options.runs = Math.max(1, Number(value));
    else if (name === '--variant') options.variant = value;
    else if (name === '--scale') options.scale = value.split(',').map(Number);
    else if (name === '--store') options.store = value;
    else if (name === '--rows') options.rows = String(value);
    else throw new Error('unknown argument ' + name + '\nusage: node bench/full-store.js [--engine chromium|window|both] [--runs N] [--variant latin1|wide] [--scale 1,2,4] [--store full|large] [--rows TEXT]');
  }
  return options;
}

function machineLoad() {
  return os.cpus().length + ' cores, load average ' + os.loadavg().map((v) => v.toFixed(1)).join(' ');
}

/** The empty store still holds a machine profile and the language: without
 *  a profile the catalog offers nothing to apply. */
function emptyFor(full) {
  return { [store.KEYS.language]: full[store.KEYS.language], [store.KEYS.machine]: full[store.KEYS.machine] };
}

async function main() {
  const options = parseArguments(process.argv.slice(2));
  const rows = options.rows === null ? ROWS : ROWS.filter((row) => row.name.includes(options.rows));
  if (rows.length === 0) throw new Error('no interaction is named with ' + JSON.stringify(options.rows));
  for (const file of [path.join(PAGES, 'index.html')].concat(options.engine === 'chromium' ? [] : [harness.TEST_PROGRAM])) {
    if (!fs.existsSync(file)) throw new Error('missing ' + file + ': build first');
  }
  if (options.scale) {
    const stores = options.scale.map((scale) => ({ scale, contents: store.generateStore({ scale, variant: options.variant }) }));
    const plan = store.latestGridPlan(stores[0].contents);
    const results = [];
    for (const { scale, contents } of stores) {
      const standIn = store.storeBytes(contents) > store.QUOTA_BYTES;
      results.push(await measureStore(() => chromiumDriver({ standInStore: standIn ? contents : null }), contents, options.runs, plan, rows));
      console.error('measured scale ' + scale);
    }
    console.log('Scaling in Chromium, ' + options.variant + ' stores: ' + stores.map((s) => '×' + s.scale + ' = ' +
      (store.storeBytes(s.contents) / 1048576).toFixed(1) + ' MiB' +
      (store.storeBytes(s.contents) > store.QUOTA_BYTES ? ' (stand-in storage)' : '')).join(', ') + '; ' + machineLoad());
    console.log('With stand-in storage the page start includes loading the store into it; module times do not.');
    console.log('ms (median of ' + options.runs + ')'.padEnd(30) + stores.map((s) => ('×' + s.scale).padStart(10)).join(''));
    const print = (name, pick) => console.log(name.padEnd(44) + results.map((r) => cell(pick(r), 10)).join(''));
    print('page start: navigation → load event', (r) => r.start.load);
    results[0].start.modules.forEach((module) => print('  module ' + module.name,
      (r) => (r.start.modules.find((m) => m.name === module.name) || {}).ms));
    results[0].rows.forEach((row, i) => print(row.name, (r) => r.rows[i].ms));
    print('summed PSS after the interactions (MB)', (r) => r.pssEnd.mb);
    results.forEach((r) => { if (r.problems.length) console.log('page errors (' + r.engine + '): ' + r.problems.join(' | ')); });
    return;
  }

  const large = options.store === 'large';
  if (large) Object.assign(GOALS, LARGE_GOALS);
  const full = large ? store.generateStore(LARGE_COUNTS) : store.generateStore({ variant: options.variant });
  const empty = emptyFor(full);
  const plan = store.latestGridPlan(full);
  console.log('Lab page with an empty and a full Record store, median of ' + options.runs + ' runs; ' + machineLoad());
  console.log(large ? 'large store (20,000 tests and 20,000 rated cells, wide; the program\'s own store only):'
    : 'full store (' + options.variant + '):');
  console.log(store.describeStore(full).split('\n').map((l) => '  ' + l).join('\n'));
  console.log('empty store: the machine profile and the language only. Times include the forced style and layout;');
  console.log('floor: reading, parsing, serialising and writing the whole documents the row touches, in the same page.');
  const engines = [];
  if (options.engine !== 'window') engines.push(['Chromium', () => chromiumDriver()]);
  if (options.engine !== 'chromium') engines.push(['window', () => windowDriver()]);
  for (const [, factory] of engines) {
    const results = [];
    for (const contents of [empty, full]) results.push(await measureStore(factory, contents, options.runs, plan, rows));
    printEngine(results[1].engine + ' (' + machineLoad() + ' at the end)', results, ['empty', large ? 'large' : 'full']);
  }
}

main().catch((error) => {
  console.error(error.stack || error.message);
  process.exit(1);
});
