'use strict';
process.env.TZ = 'UTC';
// Hypothesis proposals and pending test cards: which proposals and
// adjustments each answer offers against the latest saved test, the preview
// of an unsaved answer, dismissals and cards that never lose stored text,
// and the transfer into the experiment form (table in tests/fixtures).
const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage, setValue, chooseLanguage } = require('./harness');
const F = require('../fixtures/candidate-transfers');

const { KEYS, testRecord, promptFor, adjustment, answer, exchange, card } = F;
const LINKS_KEY = 'nemra.ezcad2.experiment-links.v1';

const ES = {
  empty: 'No hay hipótesis estructuradas en los intercambios guardados.',
  bad: 'No se pudo leer el historial. Los datos no han sido modificados.',
  created: 'Ficha guardada. No se aplicó ningún parámetro.',
  failed: 'No se pudo guardar la ficha. No se modificaron los datos anteriores.',
  none: 'Todavía no hay fichas pendientes.',
  confirm: '¿Eliminar solo esta ficha pendiente?',
  ready: 'Estado: Lista para planificar (sin verificar)',
  waiting: 'Estado: Pendiente de datos',
  preview: 'Respuesta recién analizada (sin guardar)',
  unverified: 'Propuesta de IA, sin verificar. Realiza pruebas físicas solo sobre material de descarte apropiado y con protección y extracción.',
  noadj: 'Pendiente de datos: registra los parámetros reales de la prueba en «Mis pruebas», o consulta una referencia identificada en «Materiales». No pidas a la IA que invente valores.',
  prepDone: 'Propuesta copiada desde Nemra Bridge (sin verificar). Revisa material, objetivo y TODOS los parámetros antes de guardar una prueba real.'
};
const PREP = {
  prepNone: 'Selecciona al menos un ajuste.',
  prepInvalid: 'Una propuesta ya no supera la validación. No se cambió ningún campo.',
  prepNoSource: 'No se identificó la prueba original de esta hipótesis. No se aplicó nada. Recupera esa prueba desde Mi biblioteca y prepara una consulta nueva.',
  prepMismatch: 'Los valores anteriores no coinciden con la prueba original. No se aplicó nada.',
  prepRejected: 'El formulario no acepta esos valores. No se cambió ningún campo.'
};

const LANGUAGE_KEY = 'nemra.ezcad2.language.v1';
const LATEST = testRecord('t-latest', '2026-03-01T10:00:00.000Z');

/** Opens the page on `storage`; the language is stored too, as the language
 *  core would write it, so that the whole store can be compared afterwards. */
function open(storage = {}, options = {}) {
  if (!(LANGUAGE_KEY in storage)) storage[LANGUAGE_KEY] = 'es';
  return openPage(Object.assign({ storage }, options));
}

function review(page) {
  page.$('candidateRefresh').click();
}

function analyzed(page, data, question = '') {
  page.document.dispatchEvent(new page.window.CustomEvent('nemra:bridge-analyzed', { detail: { data, question } }));
}

function newQuestion(page) {
  page.document.dispatchEvent(new page.window.CustomEvent('nemra:bridge-new-question'));
}

function boxes(page, listId) {
  return Array.from(page.$(listId).querySelectorAll('article.bridge-card'));
}

/** The lines of a box, buttons and review pane left out. */
function lines(box) {
  return Array.from(box.children)
    .filter((node) => node.tagName !== 'BUTTON' && !node.classList.contains('lab-review'))
    .map((node) => node.textContent);
}

function buttonNamed(box, words) {
  return Array.from(box.querySelectorAll('button')).find((node) => node.textContent === words);
}

/** One proposal as "hypothesis :: param from→to, …". */
function summary(box) {
  const hypothesis = lines(box)[1].replace(/^Hipótesis: /, '');
  const adjustments = lines(box)
    .filter((line) => line.startsWith('Ajuste experimental'))
    .map((line) => {
      const match = /: [^—]*\((\w+)\) — Anterior: (\S+) → Propuesto: (\S+) /.exec(line);
      return match[1] + ' ' + match[2] + '→' + match[3];
    });
  return hypothesis + ' :: ' + adjustments.join(', ');
}

function proposalSummaries(page) {
  return boxes(page, 'candidateList').map(summary);
}

function topMessage(page) {
  const first = page.$('candidateList').firstElementChild;
  return first && first.classList.contains('candidate-message')
    ? { text: first.textContent, ok: first.classList.contains('ok'), error: first.classList.contains('error') }
    : null;
}

function storedList(page, key) {
  return JSON.parse(page.window.localStorage.getItem(key));
}

function exchanges(...records) {
  return { [KEYS.bridge]: JSON.stringify(records) };
}

// ---- Which proposals and adjustments are offered ---------------------------------

const SPEED_USER = adjustment(0, 'speed_mm_s', 900, 700, 'user_test');
const SPEED_OFF = adjustment(0, 'speed_mm_s', 900.001, 700, 'user_test');
const SPEED_NULL = adjustment(0, 'speed_mm_s', null, 700, 'user_test');
const POWER_PUBLISHED = adjustment(0, 'power_percent', 55, 50, 'published_reference');
const POWER_EITHER = adjustment(0, 'power_percent', 55, 50, 'published_reference_or_user_test');
const HATCH_REASONED = adjustment(1, 'hatch_mm', 0.05, 0.04, 'reasoned_hypothesis');

// Each case: the stored exchanges and log, and the proposals offered, newest
// exchange first, as "hypothesis :: adjustments".
const OFFER_CASES = [
  {
    title: 'a "user_test" previous value is offered only when it is the latest test\'s; null and reference values always',
    exchanges: [exchange('e1', 'q', '', answer(['Velocidad alta', 'Hatch'], [SPEED_USER, SPEED_OFF, SPEED_NULL, POWER_PUBLISHED, POWER_EITHER, HATCH_REASONED]))],
    log: [LATEST],
    offered: ['Velocidad alta :: speed_mm_s 900→700, speed_mm_s ?→700, power_percent 55→50, power_percent 55→50', 'Hatch :: hatch_mm 0.05→0.04']
  },
  {
    title: 'the latest test goes by created_at, not by stored order',
    exchanges: [exchange('e1', 'q', '', answer(['Velocidad alta'], [SPEED_USER, adjustment(0, 'speed_mm_s', 800, 600)]))],
    log: [testRecord('t2', '2026-03-09T10:00:00.000Z', { speed_mm_s: 800 }), LATEST],
    offered: ['Velocidad alta :: speed_mm_s 800→600']
  },
  {
    title: 'among tests with the same created_at the one stored first is the latest',
    exchanges: [exchange('e1', 'q', '', answer(['Velocidad alta'], [SPEED_USER, adjustment(0, 'speed_mm_s', 800, 600)]))],
    log: [testRecord('t1', LATEST.created_at, { speed_mm_s: 800 }), LATEST],
    offered: ['Velocidad alta :: speed_mm_s 800→600']
  },
  {
    title: 'with no saved test there is no baseline: only "user_test" values with a previous value drop',
    exchanges: [exchange('e1', 'q', '', answer(['Velocidad alta'], [SPEED_USER, SPEED_NULL, POWER_EITHER]))],
    log: [],
    offered: ['Velocidad alta :: speed_mm_s ?→700, power_percent 55→50']
  },
  {
    title: 'an unreadable log leaves out every "user_test" adjustment, null previous value included',
    exchanges: [exchange('e1', 'q', '', answer(['Velocidad alta'], [SPEED_USER, SPEED_NULL, POWER_PUBLISHED]))],
    log: 'no es JSON',
    offered: ['Velocidad alta :: power_percent 55→50']
  },
  {
    title: 'blank hypotheses give no proposal, positions keep counting them, and their adjustments never show',
    exchanges: [exchange('e1', 'q', '', answer(['', { reason: 'sin texto' }, ' \n\u00a0', { description: 'Tercera real' }],
      [adjustment(0, 'speed_mm_s', null, 700), adjustment(1, 'speed_mm_s', null, 650), adjustment(3, 'passes', null, 2, 'reasoned_hypothesis')]))],
    log: [LATEST],
    offered: ['Tercera real :: passes ?→2']
  },
  {
    title: 'exchanges newest first; an exchange without a valid answer is skipped',
    exchanges: [
      exchange('old', 'q', '', answer(['Antigua'])),
      exchange('none', 'q', '', null),
      exchange('bad', 'q', '', Object.assign(answer(['Inválida']), { extra: true })),
      exchange('new', 'q', '', answer(['Nueva', 'Segunda']))
    ],
    log: [LATEST],
    offered: ['Nueva :: ', 'Segunda :: ', 'Antigua :: ']
  },
  {
    title: 'a version 1 answer with nonsense adjustments offers none of them, and the valid one',
    exchanges: [exchange('e1', 'q', '', Object.assign(answer(['Velocidad alta'],
      [{ nonsense: true }, Object.assign({}, SPEED_USER, { unit: 'MM/S' }), SPEED_USER]), { schema: 'nemra.bridge.response.v1' }))],
    log: [LATEST],
    offered: ['Velocidad alta :: speed_mm_s 900→700']
  }
];

test('proposals offered: a table of answers × latest tests', () => {
  for (const c of OFFER_CASES) {
    const storage = Object.assign(exchanges(...c.exchanges),
      { [KEYS.experiments]: typeof c.log === 'string' ? c.log : JSON.stringify(c.log) });
    const page = open(storage);
    review(page);
    assert.deepEqual(proposalSummaries(page), c.offered, c.title);
    assert.deepEqual(page.store(), storage, c.title + ': nothing written');
    assert.deepEqual(page.errors, [], c.title);
    page.close();
  }
});

test('a card whose prepared test was saved says so, with the test\'s date', () => {
  const adjustments = [adjustment(0, 'speed_mm_s', 900, 700)];
  const cards = [
    card('ex-1', adjustments, { id: 'c-tested' }),
    card('ex-1', [], { id: 'c-waiting', status: 'awaiting_baseline' }),
    card('ex-1', adjustments, { id: 'c-gone' }),
    card('ex-1', adjustments, { id: 'c-plain' }),
    card('ex-1', adjustments, { id: 7 })
  ];
  const link = (candidateId, experimentId, createdAt) => ({ schema: 'nemra.ezcad2.experiment-link.v1', id: 'l-' + experimentId,
    experiment_id: experimentId, created_at: createdAt, candidate_id: candidateId, exchange_id: 'ex-1', question: 'q',
    hypothesis: 'h', selected_adjustments: [], prepared_at: createdAt, observed_parameters: {} });
  const links = [
    link('c-tested', 't-old', '2026-03-01T12:00:00.000Z'),
    link('c-tested', 't-new', '2026-03-05T12:00:01.000Z'),
    link('c-waiting', 't-old', '2026-03-01T12:00:00.000Z'),
    link('c-gone', 't-deleted', '2026-03-04T08:30:00.000Z'),
    link('c-other', 't-new', '2026-03-05T12:00:01.000Z'),
    link(7, 't-new', '2026-03-05T12:00:01.000Z'),
    'roto'
  ];
  const log = [testRecord('t-old', '2026-03-01T10:00:00.000Z'), testRecord('t-new', '2026-03-05T12:00:00.000Z')];
  const base = { [KEYS.cards]: JSON.stringify(cards), [KEYS.experiments]: JSON.stringify(log) };
  const states = (page) => boxes(page, 'candidateSaved').map((box) => lines(box)[2]);

  const page = open(Object.assign({ [LINKS_KEY]: JSON.stringify(links) }, base));
  review(page);
  // Newest card first: 7 (a numeric id, matched as text), c-plain, c-gone
  // (its test deleted: the link's own date), c-waiting, c-tested (two
  // links: the newest one's test).
  assert.deepEqual(states(page), [
    'Estado: Prueba guardada el 5/3/2026, 12:00:00 p.m.',
    ES.ready,
    'Estado: Prueba guardada el 4/3/2026, 8:30:00 a.m.',
    'Estado: Prueba guardada el 1/3/2026, 10:00:00 a.m.',
    'Estado: Prueba guardada el 5/3/2026, 12:00:00 p.m.'
  ]);
  chooseLanguage(page, 'en');
  assert.equal(states(page)[0], 'Status: Test saved on 3/5/2026, 12:00:00 PM');
  page.close();

  for (const unreadable of ['{"links":', '[]']) {
    const plain = open(Object.assign({ [LINKS_KEY]: unreadable }, base));
    review(plain);
    assert.deepEqual(states(plain), [ES.ready, ES.ready, ES.ready, ES.waiting, ES.ready], unreadable);
    assert.equal(plain.window.localStorage.getItem(LINKS_KEY), unreadable, 'never written');
    plain.close();
  }
});

test('a proposal and a card show every line in order, in both languages', () => {
  const question = 'P'.repeat(178) + 'ÁBCD';
  const doc = answer(
    ['Sin ajustes', { description: 'Velocidad alta', reason: 'Borde quemado' }],
    [adjustment(1, 'speed_mm_s', 900, 700.5, 'user_test', 'Menos calor'), adjustment(1, 'hatch_mm', null, 0.025, 'reasoned_hypothesis', 'Más relleno')],
    ['Revisar foco', { description: 'Medir', requires_laser: true }, { requires_laser: false }, '']);
  const storage = Object.assign(exchanges(exchange('e1', question, promptFor(LATEST), doc)), { [KEYS.experiments]: JSON.stringify([LATEST]) });
  const page = open(storage);
  review(page);
  const [first, second] = boxes(page, 'candidateList');
  assert.deepEqual(lines(first), [
    'Consulta: ' + 'P'.repeat(178) + 'ÁB',
    'Hipótesis: Sin ajustes',
    'Comprobación propuesta: Revisar foco · Medir',
    ES.waiting, ES.noadj, ES.unverified
  ]);
  assert.deepEqual(lines(second), [
    'Consulta: ' + 'P'.repeat(178) + 'ÁB',
    'Hipótesis: Velocidad alta',
    'Motivo: Borde quemado',
    'Comprobación propuesta: Revisar foco · Medir',
    'Ajuste experimental sugerido (NO aplicado): Velocidad (speed_mm_s) — Anterior: 900 → Propuesto: 700.5 mm/s; Fundamento: Menos calor',
    'Ajuste experimental sugerido (NO aplicado): Hatch (hatch_mm) — Anterior: ? → Propuesto: 0.025 mm; Fundamento: Más relleno',
    ES.ready, ES.unverified
  ]);
  assert.deepEqual(Array.from(second.querySelectorAll('button')).map((b) => [b.textContent, b.className]),
    [['Preparar ficha de prueba', 'secondary candidate-choose'], ['Descartar hipótesis', 'secondary candidate-discard']]);

  buttonNamed(second, 'Preparar ficha de prueba').click();
  const [saved] = boxes(page, 'candidateSaved');
  const stored = storedList(page, KEYS.cards)[0];
  assert.deepEqual(lines(saved), [
    'Hipótesis: Velocidad alta',
    'Creado: ' + stored.created_at,
    ES.ready,
    'Consulta: ' + question,
    'Motivo: Borde quemado',
    'Comprobación propuesta: Revisar foco · Medir',
    'Ajuste experimental sugerido (NO aplicado): Velocidad (speed_mm_s) — Anterior: 900 → Propuesto: 700.5 mm/s; Menos calor',
    'Ajuste experimental sugerido (NO aplicado): Hatch (hatch_mm) — Anterior: ? → Propuesto: 0.025 mm; Más relleno',
    ES.unverified
  ]);

  setValue(page, 'expSpeed', '880');
  chooseLanguage(page, 'en');
  assert.equal(page.$('candidateTitle').textContent, 'Hypotheses to investigate');
  assert.equal(page.$('candidateRefresh').textContent, 'Review saved hypotheses');
  assert.equal(page.$('candidateSavedTitle').textContent, 'Pending test cards');
  assert.deepEqual(lines(boxes(page, 'candidateList')[1]).slice(0, 5), [
    'Question: ' + 'P'.repeat(178) + 'ÁB',
    'Hypothesis: Velocidad alta',
    'Reason: Borde quemado',
    'Suggested check: Revisar foco · Medir',
    'Suggested experimental adjustment (NOT applied): Speed (speed_mm_s) — Previous: 900 → Proposed: 700.5 mm/s; Basis: Menos calor'
  ]);
  const pane = boxes(page, 'candidateSaved')[0].querySelector('.lab-review');
  assert.equal(pane.hidden, true, 'the review pane starts hidden');
  assert.deepEqual(Array.from(pane.querySelectorAll('label')).map((row) => row.textContent), [
    'Speed (speed_mm_s): 900 → 700.5 mm/s (in form: 880)',
    'Hatch (hatch_mm): ? → 0.025 mm (in form: —)'
  ]);
  assert.deepEqual(Array.from(pane.querySelectorAll('input')).map((tick) => tick.checked), [true, true]);
  assert.deepEqual(page.errors, []);
  page.close();
});

test('texts from answers and cards are shown as text and never become markup', () => {
  const hostile = '<img src=x onerror="window.hit=1">';
  const doc = answer([{ description: 'H ' + hostile, reason: 'R ' + hostile }],
    [adjustment(0, 'power_percent', null, 30, 'reasoned_hypothesis', 'A ' + hostile)], ['C ' + hostile]);
  const storedCard = card('e1', [adjustment(0, 'power_percent', null, 30, 'reasoned_hypothesis', 'A ' + hostile)],
    { hypothesis: 'H ' + hostile, question: 'Q ' + hostile, reason: 'R ' + hostile, suggested_checks: ['C ' + hostile], created_at: hostile });
  const page = open(Object.assign(exchanges(exchange('e1', 'Q ' + hostile, '', doc)), { [KEYS.cards]: JSON.stringify([storedCard]) }));
  review(page);
  analyzed(page, doc, 'Q ' + hostile);
  const area = page.$('bridgeCandidates');
  assert.equal(area.querySelectorAll('img').length, 0);
  assert.equal(page.window.hit, undefined);
  for (const words of ['H ', 'R ', 'A ', 'C ', 'Q ']) {
    assert.ok(area.textContent.includes(words + hostile), words + 'is shown as written');
  }
  assert.deepEqual(page.errors, []);
  page.close();
});

// ---- Preview, history, closing ------------------------------------------------------

test('an analysed answer is shown alone as a preview; its cards and dismissals carry the preview id', () => {
  const saved = exchange('saved-1', 'Guardada', '', answer(['Hipótesis guardada']));
  const page = open(exchanges(saved));
  assert.equal(page.$('candidateList').hidden, true, 'closed at start');
  assert.equal(page.$('candidateSavedTitle').hidden, true);

  analyzed(page, answer(['Recién analizada', 'Otra'], [adjustment(0, 'power_percent', null, 30, 'reasoned_hypothesis')]), 'Mi pregunta');
  assert.equal(page.$('candidateList').hidden, false);
  assert.equal(page.$('candidateSaved').hidden, false);
  assert.equal(page.$('candidateSavedTitle').hidden, false);
  const list = page.$('candidateList');
  assert.equal(list.children[0].textContent, ES.preview);
  assert.equal(list.children[1].textContent, 'Ver historial guardado');
  assert.deepEqual(proposalSummaries(page), ['Recién analizada :: power_percent ?→30', 'Otra :: ']);
  assert.equal(boxes(page, 'candidateSaved').length, 0);
  assert.equal(page.$('candidateSaved').textContent, ES.none);

  buttonNamed(boxes(page, 'candidateList')[0], 'Preparar ficha de prueba').click();
  const made = storedList(page, KEYS.cards)[0];
  assert.match(made.exchange_id, /^preview-\d+$/);
  assert.equal(made.question, 'Mi pregunta');
  buttonNamed(boxes(page, 'candidateList')[1], 'Descartar hipótesis').click();
  assert.deepEqual(storedList(page, KEYS.dismissed), [made.exchange_id + ':1']);
  assert.deepEqual(proposalSummaries(page), ['Recién analizada :: power_percent ?→30']);

  // The card's transfer can never find a source.
  const savedBox = boxes(page, 'candidateSaved')[0];
  buttonNamed(savedBox, 'Confirmar y preparar Mis pruebas').click();
  assert.equal(savedBox.querySelector('.candidate-prep-error').textContent, PREP.prepNoSource);

  buttonNamed(page.$('candidateList'), 'Ver historial guardado').click();
  assert.deepEqual(proposalSummaries(page), ['Hipótesis guardada :: ']);
  assert.notEqual(page.$('candidateList').children[0].textContent, ES.preview);

  newQuestion(page);
  assert.equal(page.$('candidateList').hidden, true);
  assert.equal(page.$('candidateSaved').hidden, true);
  assert.equal(page.$('candidateSavedTitle').hidden, true);
  assert.equal(page.$('candidateList').children.length, 0);
  assert.equal(page.$('candidateSaved').children.length, 0);

  analyzed(page, null);
  assert.deepEqual(proposalSummaries(page), ['Hipótesis guardada :: '], 'an analysis without a document shows the saved history');
  assert.deepEqual(page.errors, []);
  page.close();
});

/** Asks the bridge a question with the latest test as context and pastes
 *  `doc` back as the answer, as the user does. */
function askAndAnswer(page, doc) {
  setValue(page, 'bridgeQuestion', '¿Qué ajusto?');
  page.$('bridgeMake').click();
  setValue(page, 'bridgeAnswer', 'Prueba más lento.\n```json\n' + JSON.stringify(doc) + '\n```');
  page.$('bridgeAnalyze').click();
}

test('through the bridge: a saved answer\'s proposals carry the saved exchange, so its card transfers', () => {
  const doc = answer(['Velocidad alta'], [adjustment(0, 'speed_mm_s', 900, 700)]);
  const page = open({ [KEYS.experiments]: JSON.stringify([LATEST]) });
  page.$('bridgeSave').click();
  assert.equal(page.$('candidateList').hidden, true, 'a save while closed opens nothing');

  askAndAnswer(page, doc);
  assert.equal(page.$('candidateList').children[0].textContent, ES.preview);
  assert.deepEqual(proposalSummaries(page), ['Velocidad alta :: speed_mm_s 900→700']);

  page.$('bridgeSave').click();
  const saved = storedList(page, KEYS.bridge);
  assert.equal(saved.length, 1);
  assert.notEqual(page.$('candidateList').children[0].textContent, ES.preview);
  assert.deepEqual(proposalSummaries(page), ['Velocidad alta :: speed_mm_s 900→700']);

  buttonNamed(boxes(page, 'candidateList')[0], 'Preparar ficha de prueba').click();
  assert.equal(storedList(page, KEYS.cards)[0].exchange_id, saved[0].id);
  buttonNamed(boxes(page, 'candidateSaved')[0], 'Confirmar y preparar Mis pruebas').click();
  assert.deepEqual(formValues(page), {
    expMaterial: 'Acero inoxidable 304', expGoal: 'Marcar texto', expPower: '40', expSpeed: '700',
    expFrequency: '30', expPulse: '', expHatch: '0.03', expPasses: '1'
  });

  setValue(page, 'bridgeQuestion', '¿Y ahora?');
  assert.equal(page.$('candidateList').hidden, true, 'a new question closes the area');
  assert.deepEqual(page.errors, []);
  page.close();
});

test('through the bridge: a refused save keeps the answer as an unsaved preview', () => {
  const page = open({ [KEYS.experiments]: JSON.stringify([LATEST]) }, { refuseWrites: KEYS.bridge });
  askAndAnswer(page, answer(['Velocidad alta']));
  page.$('bridgeSave').click();
  assert.equal(page.window.localStorage.getItem(KEYS.bridge), null);
  assert.equal(page.$('candidateList').children[0].textContent, ES.preview);
  assert.deepEqual(proposalSummaries(page), ['Velocidad alta :: ']);
  assert.deepEqual(page.errors, []);
  page.close();
});

// ---- Dismissing and making cards --------------------------------------------------------

test('dismissing stores the identity exchange:position once; the same hypothesis elsewhere stays', () => {
  const doc = answer(['Uno', 'Dos', 'Tres']);
  const storage = Object.assign(exchanges(exchange('abc', 'q', '', doc), exchange(7, 'q', '', doc)),
    { [KEYS.dismissed]: JSON.stringify(['abc:9', 42]) });
  const page = open(storage);
  review(page);
  assert.deepEqual(proposalSummaries(page), ['Uno :: ', 'Dos :: ', 'Tres :: ', 'Uno :: ', 'Dos :: ', 'Tres :: ']);
  buttonNamed(boxes(page, 'candidateList')[5], 'Descartar hipótesis').click();
  buttonNamed(boxes(page, 'candidateList')[0], 'Descartar hipótesis').click();
  assert.deepEqual(storedList(page, KEYS.dismissed), ['abc:9', 42, 'abc:2', '7:0']);
  assert.deepEqual(proposalSummaries(page), ['Dos :: ', 'Tres :: ', 'Uno :: ', 'Dos :: ']);
  assert.equal(page.window.localStorage.getItem(KEYS.bridge), storage[KEYS.bridge], 'exchanges untouched');
  assert.deepEqual(page.errors, []);
  page.close();
});

test('each press makes one more card with its own id, in the stored shape', () => {
  const adjustments = [adjustment(0, 'speed_mm_s', 900, 700), adjustment(0, 'passes', null, 2, 'reasoned_hypothesis')];
  const doc = answer([{ description: 'Velocidad alta', reason: 'Borde' }, 'Sin datos'], adjustments, ['Mirar', { description: 'Medir' }]);
  const existing = card('older', [], { id: 'old-card' });
  const page = open(Object.assign(exchanges(exchange('e1', 'Pregunta entera', promptFor(LATEST), doc)),
    { [KEYS.experiments]: JSON.stringify([LATEST]), [KEYS.cards]: JSON.stringify([existing]) }));
  review(page);
  const [ready, waiting] = boxes(page, 'candidateList');
  buttonNamed(ready, 'Preparar ficha de prueba').click();
  assert.deepEqual(topMessage(page), { text: ES.created, ok: true, error: false });
  buttonNamed(ready, 'Preparar ficha de prueba').click();
  buttonNamed(waiting, 'Preparar ficha de prueba').click();
  assert.equal(boxes(page, 'candidateList').length, 2, 'the proposals stay');

  const cards = storedList(page, KEYS.cards);
  assert.equal(cards.length, 4);
  assert.deepEqual(cards[0], existing);
  for (const made of cards.slice(1)) {
    assert.deepEqual(Object.keys(made), ['schema', 'id', 'created_at', 'exchange_id', 'question', 'hypothesis',
      'reason', 'suggested_checks', 'experimental_adjustments', 'status']);
    assert.match(made.id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    assert.match(made.created_at, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  }
  assert.notEqual(cards[1].id, cards[2].id);
  assert.deepEqual(Object.assign({}, cards[1], { id: 0, created_at: 0 }), {
    schema: 'nemra.ezcad2.candidate.v1', id: 0, created_at: 0, exchange_id: 'e1', question: 'Pregunta entera',
    hypothesis: 'Velocidad alta', reason: 'Borde', suggested_checks: ['Mirar', 'Medir'],
    experimental_adjustments: adjustments, status: 'ready_unverified'
  });
  assert.equal(cards[3].status, 'awaiting_baseline');
  assert.deepEqual(cards[3].experimental_adjustments, []);

  // Newest first; the card without adjustments has no transfer controls.
  const shown = boxes(page, 'candidateSaved');
  assert.deepEqual(shown.map((box) => lines(box)[0]), ['Hipótesis: Sin datos', 'Hipótesis: Velocidad alta', 'Hipótesis: Velocidad alta', 'Hipótesis: La velocidad es alta']);
  assert.equal(lines(shown[0])[2], ES.waiting);
  assert.equal(buttonNamed(shown[0], 'Preparar prueba con esta hipótesis'), undefined);
  assert.ok(buttonNamed(shown[1], 'Preparar prueba con esta hipótesis'));
  assert.deepEqual(page.errors, []);
  page.close();
});

// ---- Failures: stores that cannot be read or written ------------------------------------

const GOOD_EXCHANGES = JSON.stringify([exchange('e1', 'q', promptFor(LATEST), answer(['Velocidad alta']))]);
const A_CARD = JSON.stringify([card('e1', [adjustment(0, 'speed_mm_s', 900, 700)])]);

// Each case: the stored documents and the storage's refusals; what the two
// lists show; then every action is tried, and the store must end
// byte-identical.
const FAILURE_CASES = [
  {
    title: 'exchanges that are not JSON',
    storage: { [KEYS.bridge]: '[{"id":', [KEYS.cards]: A_CARD },
    proposals: ES.bad + ' [JSON_PARSE: ', cards: 1
  },
  {
    title: 'exchanges stored as an object',
    storage: { [KEYS.bridge]: '{"id":"e1"}' },
    proposals: ES.bad + ' [NOT_A_LIST: object]', cards: ES.none
  },
  {
    title: 'a dismissed list stored as an object',
    storage: { [KEYS.bridge]: GOOD_EXCHANGES, [KEYS.dismissed]: '{"e1:0":true}', [KEYS.cards]: A_CARD },
    proposals: ES.bad + ' [NOT_A_LIST: object]', cards: 1
  },
  {
    title: 'a card store that is not JSON: proposals show, cards cannot be made',
    storage: { [KEYS.bridge]: GOOD_EXCHANGES, [KEYS.cards]: '[{"schema":' },
    proposals: 1, cards: ES.bad + ' [JSON_PARSE: ', make: ES.failed + ' [JSON_PARSE: '
  },
  {
    title: 'a card store holding null',
    storage: { [KEYS.bridge]: GOOD_EXCHANGES, [KEYS.cards]: 'null' },
    proposals: 1, cards: ES.bad + ' [NOT_A_LIST: null]', make: ES.failed + ' [NOT_A_LIST: null]'
  },
  {
    title: 'storage full: making a card and dismissing are refused',
    storage: { [KEYS.bridge]: GOOD_EXCHANGES, [KEYS.cards]: A_CARD },
    refuseWrites: [KEYS.cards, KEYS.dismissed],
    proposals: 1, cards: 1,
    make: ES.failed + ' [STORAGE_WRITE: QuotaExceededError]',
    dismiss: ES.failed + ' [STORAGE_WRITE: QuotaExceededError]',
    remove: ES.failed + ' [STORAGE_WRITE: QuotaExceededError]'
  },
  {
    title: 'storage full with nothing stored yet: the keys stay absent',
    storage: { [KEYS.bridge]: GOOD_EXCHANGES },
    refuseWrites: [KEYS.cards, KEYS.dismissed],
    proposals: 1, cards: ES.none,
    make: ES.failed + ' [STORAGE_WRITE: QuotaExceededError]',
    dismiss: ES.failed + ' [STORAGE_WRITE: QuotaExceededError]'
  }
];

function listShows(page, listId, expected, title) {
  const list = page.$(listId);
  if (typeof expected === 'number') {
    assert.equal(boxes(page, listId).length, expected, title);
    return;
  }
  assert.ok(list.textContent.startsWith(expected), title + ': ' + list.textContent);
  if (expected.startsWith(ES.bad)) assert.ok(list.querySelector('.error'), title + ': error style');
}

test('unreadable or refusing stores: reported where the failure is, and every key stays byte-identical', () => {
  for (const c of FAILURE_CASES) {
    const page = open(c.storage, { refuseWrites: c.refuseWrites });
    review(page);
    listShows(page, 'candidateList', c.proposals, c.title + ': proposals');
    listShows(page, 'candidateSaved', c.cards, c.title + ': cards');
    if (c.make) {
      buttonNamed(boxes(page, 'candidateList')[0], 'Preparar ficha de prueba').click();
      assert.ok(topMessage(page).text.startsWith(c.make), c.title + ': ' + topMessage(page).text);
      assert.ok(topMessage(page).error, c.title + ': error style');
    }
    if (c.dismiss) {
      buttonNamed(boxes(page, 'candidateList')[0], 'Descartar hipótesis').click();
      assert.equal(topMessage(page).text, c.dismiss, c.title);
      assert.equal(boxes(page, 'candidateList').length, 1, c.title + ': the proposal stays');
    }
    if (c.remove) {
      const box = boxes(page, 'candidateSaved')[0];
      buttonNamed(box, 'Eliminar ficha').click();
      assert.equal(box.querySelector('.candidate-remove-error').textContent, c.remove, c.title);
      assert.ok(box.isConnected, c.title + ': the card stays');
    }
    assert.deepEqual(page.store(), c.storage, c.title + ': stored text');
    assert.deepEqual(page.errors, [], c.title);
    page.close();
  }
});

// ---- Cards as stored ---------------------------------------------------------------------

test('stored cards: legacy status, adjustments judged again, and malformed entries', () => {
  const valid = adjustment(4, 'speed_mm_s', 900, 700);
  const broken = Object.assign({}, adjustment(0, 'passes', 1, 2.5), { reason: 'medio' });
  const storedCards = [
    card('e1', [valid], { id: 'legacy-ready', status: 'pending_unverified', hypothesis: 'Legada con ajuste' }),
    card('e1', [], { id: 'legacy-waiting', status: 'pending_unverified', hypothesis: 'Legada sin ajuste' }),
    card('e1', [broken], { id: 'now-invalid', hypothesis: 'Ajuste ya inválido', status: 'ready_unverified' }),
    null,
    'texto',
    { id: 'bare' }
  ];
  const page = open({ [KEYS.cards]: JSON.stringify(storedCards) });
  review(page);
  const shown = boxes(page, 'candidateSaved');
  assert.deepEqual(shown.map((box) => [lines(box)[0], lines(box)[2]]), [
    ['Hipótesis: ', ES.waiting],
    ['Hipótesis: ', ES.waiting],
    ['Hipótesis: ', ES.waiting],
    ['Hipótesis: Ajuste ya inválido', ES.ready],
    ['Hipótesis: Legada sin ajuste', ES.waiting],
    ['Hipótesis: Legada con ajuste', ES.ready]
  ]);
  assert.equal(lines(shown[3]).some((line) => line.includes('passes')), false, 'an adjustment that fails the contract is not shown');
  assert.equal(buttonNamed(shown[3], 'Preparar prueba con esta hipótesis'), undefined);
  assert.ok(lines(shown[5]).some((line) => line.includes('Velocidad (speed_mm_s) — Anterior: 900 → Propuesto: 700 mm/s')),
    'a position past the card\'s own hypothesis count is still whole and from 0 up');
  assert.ok(buttonNamed(shown[5], 'Preparar prueba con esta hipótesis'));
  assert.deepEqual(page.errors, []);
  page.close();
});

test('deleting a card asks first, removes every card with its id, and Cancel keeps it', () => {
  const cards = [card('e1', [], { id: 'dup', hypothesis: 'A' }), card('e1', [], { id: 'keep', hypothesis: 'B' }),
    card('e1', [], { id: 'dup', hypothesis: 'C' }), card('e1', [], { hypothesis: 'sin id' })];
  delete cards[3].id;
  let answerOk = false;
  const page = open({ [KEYS.cards]: JSON.stringify(cards) }, { confirm: () => answerOk });
  review(page);
  const named = (words) => boxes(page, 'candidateSaved').find((box) => lines(box)[0] === 'Hipótesis: ' + words);
  buttonNamed(named('A'), 'Eliminar ficha').click();
  assert.deepEqual(page.confirms, [ES.confirm]);
  assert.equal(page.window.localStorage.getItem(KEYS.cards), JSON.stringify(cards), 'Cancel changes nothing');

  answerOk = true;
  buttonNamed(named('A'), 'Eliminar ficha').click();
  assert.deepEqual(storedList(page, KEYS.cards), [cards[1], cards[3]]);
  buttonNamed(named('sin id'), 'Eliminar ficha').click();
  assert.deepEqual(storedList(page, KEYS.cards), [cards[1]]);
  assert.deepEqual(boxes(page, 'candidateSaved').map((box) => lines(box)[0]), ['Hipótesis: B']);
  assert.deepEqual(page.errors, []);
  page.close();
});

// ---- Transfer --------------------------------------------------------------------------------

function fillForm(page, values) {
  for (const [id, value] of Object.entries(values)) page.$(id).value = value;
}

function formValues(page) {
  return Object.fromEntries(F.FORM_IDS.map((id) => [id, page.$(id).value]));
}

function transferPane(page) {
  const box = boxes(page, 'candidateSaved')[0];
  buttonNamed(box, 'Preparar prueba con esta hipótesis').click();
  return box.querySelector('.lab-review');
}

function untick(pane, parameters) {
  for (const row of pane.querySelectorAll('label')) {
    const parameter = /\((\w+)\):/.exec(row.textContent)[1];
    if (parameters.includes(parameter)) row.querySelector('input').checked = false;
  }
}

test('transfers: which fields change, which stay, and each refusal (shared table)', () => {
  for (const c of F.TRANSFER_CASES) {
    const page = open(c.storage);
    const events = [];
    page.document.addEventListener('nemra:experiment-prepared', (event) => {
      // Plain copies: the page's objects belong to another realm.
      events.push({ detail: JSON.parse(JSON.stringify(event.detail)), form: formValues(page) });
    });
    fillForm(page, F.FORM_BEFORE);
    page.$('expObservation').value = 'nota previa';
    page.$('nemraEvidenceType').value = 'physical';
    review(page);
    const pane = transferPane(page);
    assert.equal(pane.hidden, false, c.title + ': the pane opens');
    untick(pane, c.untick);
    const statusBefore = page.$('expStatus').textContent;
    buttonNamed(pane, 'Confirmar y preparar Mis pruebas').click();

    const error = pane.querySelector('.candidate-prep-error').textContent;
    assert.equal(page.$('nemraEvidenceType').value, 'physical', c.title + ': evidence type untouched');
    if (c.refusal) {
      assert.equal(error, PREP[c.refusal], c.title);
      assert.deepEqual(formValues(page), F.FORM_BEFORE, c.title + ': every field unchanged');
      assert.equal(page.$('expObservation').value, 'nota previa', c.title);
      assert.equal(page.$('expStatus').textContent, statusBefore, c.title);
      assert.equal(events.length, 0, c.title + ': nothing announced');
    } else {
      assert.equal(error, '', c.title);
      assert.deepEqual(formValues(page), c.fields, c.title);
      assert.equal(page.$('expObservation').value, '', c.title + ': observation emptied');
      assert.equal(page.$('expStatus').textContent, ES.prepDone, c.title);
      assert.ok(page.$('expStatus').classList.contains('lab-muted'), c.title + ': muted');
      assert.equal(events.length, 1, c.title + ': announced once');
      assert.deepEqual(events[0].form, c.fields, c.title + ': announced after the form was filled');
      const storedCard = storedList(page, KEYS.cards)[0];
      assert.deepEqual(events[0].detail.candidate, storedCard, c.title + ': the card as stored');
      assert.deepEqual(events[0].detail.selected_adjustments,
        storedCard.experimental_adjustments.filter((a) => !c.untick.includes(a.parameter)), c.title + ': ticked, in card order');
      assert.equal(page.document.activeElement.id, 'expMaterial', c.title + ': the page moved to the form');
    }
    assert.deepEqual(page.store(), c.storage, c.title + ': nothing stored');
    assert.deepEqual(page.errors, [], c.title);
    page.close();
  }
});

test('an adjustment altered after drawing is refused at confirmation, and no field changes', () => {
  const page = open(F.TRANSFER_CASES[0].storage);
  page.document.addEventListener('nemra:experiment-prepared', (event) => {
    event.detail.selected_adjustments[0].to = 'setecientos';
  });
  review(page);
  const pane = transferPane(page);
  const confirm = buttonNamed(pane, 'Confirmar y preparar Mis pruebas');
  confirm.click();
  assert.equal(page.$('expSpeed').value, '700');
  fillForm(page, F.FORM_BEFORE);
  confirm.click();
  assert.equal(pane.querySelector('.candidate-prep-error').textContent, PREP.prepInvalid);
  assert.deepEqual(formValues(page), F.FORM_BEFORE);
  assert.deepEqual(page.errors, []);
  page.close();
});
