'use strict';
// The Lab contract for structured assistant answers, checked in the assembled
// page: which documents count as data, which adjustments a hypothesis may
// offer, when a stated previous value agrees with the user's own test, and
// that no value, however hostile, makes the contract fail or change it.
const test = require('node:test');
const assert = require('node:assert/strict');
const fc = require('fast-check');
const { openPage } = require('./harness');

const V1 = 'nemra.bridge.response.v1';
const V2 = 'nemra.bridge.response.v2';

function adj(over = {}) {
  return {
    hypothesis_index: 0,
    parameter: 'speed_mm_s',
    from: 900,
    to: 1200,
    unit: 'mm/s',
    reason: 'Menos energía por milímetro',
    basis: 'user_test',
    status: 'unverified',
    ...over
  };
}

/** A valid document of the given version; `over` replaces members, and a
 *  member set to undefined is left out. */
function doc(version, over = {}) {
  const base = {
    schema: version === 1 ? V1 : V2,
    answer: 'Reduzca la potencia.',
    hypotheses: ['Exceso de energía', { description: 'Foco', reason: 'Borde difuso', status: 'abierta' }],
    missing_information: ['Distancia focal'],
    suggested_checks: ['Revisar el foco', { description: 'Medir el punto', requires_laser: true }],
    experimental_adjustments: [adj()],
    conclusion: 'Probar a 1200 mm/s.'
  };
  const out = { ...base, ...over };
  for (const key of Object.keys(out)) if (out[key] === undefined) delete out[key];
  return out;
}

const v2adj = (over) => doc(2, { experimental_adjustments: [adj(over)] });
const v2without = (key) => {
  const a = adj();
  delete a[key];
  return doc(2, { experimental_adjustments: [a] });
};

// Number literals that JSON text can carry but a JavaScript value cannot show
// (3.0, 3e0, 1e400) go into the text through this marker.
const LITERAL = '@@literal@@';
function withLiteral(document, literal) {
  return { text: JSON.stringify(document).replace(JSON.stringify(LITERAL), literal) };
}

/** Parses a case in the page's own realm, as the bridge does with a paste. */
function pageValue(page, value) {
  const text = value && typeof value.text === 'string' ? value.text : JSON.stringify(value);
  return page.window.JSON.parse(text);
}

const nonsense = [1, 'x', null, [], {}, { hypothesis_index: 'a' }, adj({ unit: 'x' })];

const DOCUMENTS = [
  ['a full version 2 document', doc(2), true],
  ['the same document as version 1', doc(1), true],
  ['an unknown schema version', doc(2, { schema: 'nemra.bridge.response.v3' }), false],
  ['no schema', doc(1, { schema: undefined }), false],
  ['not an object: null', null, false],
  ['not an object: an array', [doc(2)], false],
  ['not an object: a string', 'nemra.bridge.response.v2', false],

  // versions
  ['v2 without experimental_adjustments', doc(2, { experimental_adjustments: undefined }), false],
  ['v1 without experimental_adjustments', doc(1, { experimental_adjustments: undefined }), true],
  ['v2 with adjustments null', doc(2, { experimental_adjustments: null }), false],
  ['v1 with adjustments null', doc(1, { experimental_adjustments: null }), false],
  ['v1 with adjustments as an object', doc(1, { experimental_adjustments: {} }), false],
  ['v1 with nonsense adjustments', doc(1, { experimental_adjustments: nonsense }), true],
  ['v2 with one bad adjustment among good ones',
    doc(2, { experimental_adjustments: [adj(), adj({ to: 0 }), adj()] }), false],
  ['v2 with no hypotheses and no adjustments', doc(2, { hypotheses: [], experimental_adjustments: [] }), true],
  ['v2 with no hypotheses but one adjustment', doc(2, { hypotheses: [] }), false],

  // the 30-element limit
  ['v2 with 30 adjustments', doc(2, { experimental_adjustments: Array.from({ length: 30 }, () => adj()) }), true],
  ['v2 with 31 adjustments', doc(2, { experimental_adjustments: Array.from({ length: 31 }, () => adj()) }), false],
  ['v1 with 30 nonsense adjustments', doc(1, { experimental_adjustments: Array(30).fill('?') }), true],
  ['v1 with 31 nonsense adjustments', doc(1, { experimental_adjustments: Array(31).fill('?') }), false],

  // extra keys at every level
  ['an extra key in the document (v2)', doc(2, { note: 'x' }), false],
  ['an extra key in the document (v1)', doc(1, { note: 'x' }), false],
  ['an own __proto__ key in the document', { text: JSON.stringify(doc(2)).replace('{', '{"__proto__":{},') }, false],
  ['an extra key in a hypothesis (v1)', doc(1, { hypotheses: [{ description: 'a', confidence: 'high' }] }), false],
  ['an own __proto__ key in a hypothesis', { text: JSON.stringify(doc(1)).replace('{"description":"Foco"', '{"__proto__":"x","description":"Foco"') }, false],
  ['an extra key in a check (v2)', doc(2, { suggested_checks: [{ description: 'a', requires_laser: false, minutes: 'x' }] }), false],
  ['an extra key in an adjustment (v2)', v2adj({ confidence: 'high' }), false],
  ['an extra key in an adjustment (v1)', doc(1, { experimental_adjustments: [adj({ confidence: 'high' })] }), true],
  ['an own __proto__ key in an adjustment (v2)', { text: JSON.stringify(v2adj()).replace('{"hypothesis_index"', '{"__proto__":null,"hypothesis_index"') }, false],

  // required members and their types
  ['no answer', doc(2, { answer: undefined }), false],
  ['an empty answer and conclusion', doc(2, { answer: '', conclusion: '' }), true],
  ['a numeric conclusion', doc(2, { conclusion: 0 }), false],
  ['no missing_information', doc(1, { missing_information: undefined }), false],
  ['hypotheses as a string', doc(1, { hypotheses: 'Exceso de energía' }), false],
  ['suggested_checks as an object', doc(1, { suggested_checks: { description: 'x' } }), false],
  ['a number in missing_information', doc(2, { missing_information: ['Lente', 40] }), false],
  ['question_id absent', doc(2), true],
  ['question_id a string', doc(2, { question_id: 'q-1' }), true],
  ['question_id null', doc(2, { question_id: null }), false],
  ['question_id a number', doc(2, { question_id: 7 }), false],

  // hypothesis and check shapes
  ['a hypothesis given as {}', doc(1, { hypotheses: [{}] }), true],
  ['a hypothesis with a boolean value', doc(1, { hypotheses: [{ status: false }] }), true],
  ['a hypothesis given as a number', doc(1, { hypotheses: [3] }), false],
  ['a hypothesis given as null', doc(1, { hypotheses: [null] }), false],
  ['a hypothesis given as an array', doc(1, { hypotheses: [['a']] }), false],
  ['a hypothesis with a nested object', doc(1, { hypotheses: [{ description: { text: 'a' } }] }), false],
  ['a hypothesis with a number value', doc(1, { hypotheses: [{ reason: 2 }] }), false],
  ['a hypothesis with a null value', doc(1, { hypotheses: [{ reason: null }] }), false],
  ['a check with requires_laser "yes"', doc(1, { suggested_checks: [{ requires_laser: 'yes' }] }), true],
  ['a check given as {}', doc(1, { suggested_checks: [{}] }), true],
  ['a check given as a number', doc(1, { suggested_checks: [1] }), false],
  ['a check with an array value', doc(1, { suggested_checks: [{ description: ['a'] }] }), false],

  // bounds, whole numbers and numbers written as text
  ['power to 0', v2adj({ parameter: 'power_percent', unit: '%', from: null, to: 0 }), true],
  ['power to 100', v2adj({ parameter: 'power_percent', unit: '%', from: 50, to: 100 }), true],
  ['power to 100.5', v2adj({ parameter: 'power_percent', unit: '%', from: 50, to: 100.5 }), false],
  ['power to -0.1', v2adj({ parameter: 'power_percent', unit: '%', from: 50, to: -0.1 }), false],
  ['speed to 0', v2adj({ to: 0 }), false],
  ['speed to 0.001', v2adj({ to: 0.001 }), true],
  ['speed to 100000', v2adj({ to: 100000 }), true],
  ['speed to 100000.001', v2adj({ to: 100000.001 }), false],
  ['frequency to 100000 kHz', v2adj({ parameter: 'frequency_khz', unit: 'kHz', from: 30, to: 100000 }), true],
  ['pulse to 0.0005 ns', v2adj({ parameter: 'pulse_ns', unit: 'ns', from: 100, to: 0.0005 }), false],
  ['hatch to 1000', v2adj({ parameter: 'hatch_mm', unit: 'mm', from: 0.05, to: 1000 }), true],
  ['hatch to 1000.01', v2adj({ parameter: 'hatch_mm', unit: 'mm', from: 0.05, to: 1000.01 }), false],
  ['passes to 3', v2adj({ parameter: 'passes', unit: '×', from: 1, to: 3 }), true],
  ['passes to 3.0 as written', withLiteral(v2adj({ parameter: 'passes', unit: '×', from: 1, to: LITERAL }), '3.0'), true],
  ['passes to 3e0 as written', withLiteral(v2adj({ parameter: 'passes', unit: '×', from: 1, to: LITERAL }), '3e0'), true],
  ['passes to 2.5', v2adj({ parameter: 'passes', unit: '×', from: 1, to: 2.5 }), false],
  ['passes from 0', v2adj({ parameter: 'passes', unit: '×', from: 0, to: 2 }), false],
  ['passes from 1.5', v2adj({ parameter: 'passes', unit: '×', from: 1.5, to: 2 }), false],
  ['to 1e400, which overflows', withLiteral(v2adj({ to: LITERAL }), '1e400'), false],
  ['from -1e400, which overflows', withLiteral(v2adj({ from: LITERAL }), '-1e400'), false],
  ['to as a string of digits', v2adj({ to: '1200' }), false],
  ['from as a string of digits', v2adj({ from: '900' }), false],
  ['from null', v2adj({ from: null }), true],
  ['from missing', v2without('from'), false],
  ['from outside the bounds', v2adj({ from: 0 }), false],
  ['to missing', v2without('to'), false],

  // parameters and units
  ['an unknown parameter', v2adj({ parameter: 'Speed_mm_s' }), false],
  ['a parameter named after an Object member', v2adj({ parameter: 'constructor' }), false],
  ['a parameter named __proto__', v2adj({ parameter: '__proto__' }), false],
  ['a numeric parameter', v2adj({ parameter: 1 }), false],
  ['passes with the letter x', v2adj({ parameter: 'passes', unit: 'x', from: 1, to: 2 }), false],
  ['frequency in KHz', v2adj({ parameter: 'frequency_khz', unit: 'KHz', from: 30, to: 40 }), false],
  ['a unit with a trailing blank', v2adj({ unit: 'mm/s ' }), false],
  ['the unit of another parameter', v2adj({ unit: 'mm' }), false],
  ['no unit', v2without('unit'), false],

  // reason, basis, status
  ['a reason of blanks and line breaks', v2adj({ reason: ' \r\n\t \n' }), false],
  ['a reason of no-break spaces', v2adj({ reason: '\u00A0\u00A0' }), false],
  ['a reason of byte-order marks', v2adj({ reason: '\uFEFF' }), false],
  ['a reason of other Unicode spaces', v2adj({ reason: '\u2003\u3000\u2028\u0085\u000B' }), false],
  ['an empty reason', v2adj({ reason: '' }), false],
  ['a reason of one letter among blanks', v2adj({ reason: '\u00A0 a \n' }), true],
  ['a reason that is a number', v2adj({ reason: 5 }), false],
  ['basis published_reference_or_user_test', v2adj({ basis: 'published_reference_or_user_test' }), true],
  ['basis reasoned_hypothesis', v2adj({ basis: 'reasoned_hypothesis' }), true],
  ['a basis with a blank for the underscore', v2adj({ basis: 'user test' }), false],
  ['status "verified"', v2adj({ status: 'verified' }), false],
  ['status "Unverified"', v2adj({ status: 'Unverified' }), false],
  ['no status', v2without('status'), false],

  // hypothesis_index
  ['hypothesis_index 1 of two', v2adj({ hypothesis_index: 1 }), true],
  ['hypothesis_index equal to the number of hypotheses', v2adj({ hypothesis_index: 2 }), false],
  ['hypothesis_index "0"', v2adj({ hypothesis_index: '0' }), false],
  ['hypothesis_index 1.5', v2adj({ hypothesis_index: 1.5 }), false],
  ['hypothesis_index -1', v2adj({ hypothesis_index: -1 }), false],
  ['hypothesis_index 1.0 as written', withLiteral(v2adj({ hypothesis_index: LITERAL }), '1.0'), true],
  ['no hypothesis_index', v2without('hypothesis_index'), false]
];

test('documents are accepted or refused exactly by the contract\'s rules', () => {
  const page = openPage();
  const { response } = page.window.NemraContracts;
  for (const [label, value, expected] of DOCUMENTS) {
    assert.equal(response(pageValue(page, value)), expected, label);
  }
  assert.deepEqual(page.errors, []);
  page.close();
});

// Entries as plain objects, for comparing across realms.
const plain = (entries) => Array.from(entries, (entry) => JSON.parse(JSON.stringify(entry)));

test('explain names a broken rule exactly where response refuses, and nothing where it accepts', () => {
  const page = openPage();
  const { response, explain } = page.window.NemraContracts;
  for (const [label, value, expected] of DOCUMENTS) {
    const document = pageValue(page, value);
    const entries = explain(document);
    assert.equal(response(document), expected, label);
    assert.equal(entries.length === 0, expected, label + ': ' + JSON.stringify(plain(entries)));
    assert.ok(Object.isFrozen(entries) && Array.from(entries).every(Object.isFrozen), label + ': frozen');
  }
  assert.deepEqual(page.errors, []);
  page.close();
});

// Every rule an answer breaks, in the contract's order: the document first
// (schema, strange members, types, question_id), then the elements of
// missing_information, hypotheses and suggested_checks, then the adjustments,
// each in the order of its own rules.
const EXPLAINED = [
  ['not an object', [doc(2)], [{ path: '', rule: 'document', found: '[…]' }]],
  ['a string', 'texto', [{ path: '', rule: 'document', found: '"texto"' }]],
  ['an empty object, judged as the version the query asks for', {}, [
    { path: 'schema', at: '', member: 'schema', rule: 'schema', found: null },
    { path: 'answer', at: '', member: 'answer', rule: 'text', found: null },
    { path: 'conclusion', at: '', member: 'conclusion', rule: 'text', found: null },
    { path: 'hypotheses', at: '', member: 'hypotheses', rule: 'list', found: null },
    { path: 'missing_information', at: '', member: 'missing_information', rule: 'list', found: null },
    { path: 'suggested_checks', at: '', member: 'suggested_checks', rule: 'list', found: null },
    { path: 'experimental_adjustments', at: '', member: 'experimental_adjustments', rule: 'list', found: null }
  ]],
  ['strange members, in the document\'s own order, and types of every kind', {
    schema: 'nemra.bridge.response', 'hipótesis': ['a'], answer: 5, hypotheses: 'h', missing_information: [], suggested_checks: [],
    experimental_adjustments: [], conclusion: '', question_id: null, 'x y': { a: 1 }
  }, [
    { path: 'schema', at: '', member: 'schema', rule: 'schema', found: '"nemra.bridge.response"' },
    { path: '["hipótesis"]', at: '', member: 'hipótesis', rule: 'member', found: '[…]',
      allowed: ['schema', 'question_id', 'answer', 'hypotheses', 'missing_information', 'suggested_checks', 'experimental_adjustments', 'conclusion'] },
    { path: '["x y"]', at: '', member: 'x y', rule: 'member', found: '{…}',
      allowed: ['schema', 'question_id', 'answer', 'hypotheses', 'missing_information', 'suggested_checks', 'experimental_adjustments', 'conclusion'] },
    { path: 'answer', at: '', member: 'answer', rule: 'text', found: '5' },
    { path: 'hypotheses', at: '', member: 'hypotheses', rule: 'list', found: '"h"' },
    { path: 'question_id', at: '', member: 'question_id', rule: 'optionalText', found: 'null' }
  ]],
  ['elements of the three lists', doc(1, {
    missing_information: ['a', 3],
    hypotheses: [{ description: 'd', confidence: 'alta', reason: 2 }, 7],
    suggested_checks: [{ requires_laser: null }, ['x']],
    experimental_adjustments: null
  }), [
    { path: 'missing_information[1]', rule: 'text', found: '3' },
    { path: 'hypotheses[0].confidence', at: 'hypotheses[0]', member: 'confidence', rule: 'member', found: '"alta"',
      allowed: ['description', 'reason', 'status'] },
    { path: 'hypotheses[0].reason', at: 'hypotheses[0]', member: 'reason', rule: 'note', found: '2' },
    { path: 'hypotheses[1]', rule: 'hypothesis', found: '7' },
    { path: 'suggested_checks[0].requires_laser', at: 'suggested_checks[0]', member: 'requires_laser', rule: 'note', found: 'null' },
    { path: 'suggested_checks[1]', rule: 'check', found: '[…]' },
    { path: 'experimental_adjustments', at: '', member: 'experimental_adjustments', rule: 'list', found: 'null' }
  ]],
  ['31 adjustments: the count, not each element', doc(2, { experimental_adjustments: Array(31).fill('?') }), [
    { path: 'experimental_adjustments', at: '', member: 'experimental_adjustments', rule: 'count', found: '31', limit: 30 }
  ]],
  ['version 1 leaves its adjustment elements alone', doc(1, { experimental_adjustments: ['?', {}] }), []],
  ['an adjustment written the way the instruction reads', doc(2, { experimental_adjustments: [{
    parameter: 'speed_mm_s', from: '900', to: '850 mm/s', unit: 'mm/s', justification: 'más energía', basis: 'user test', status: 'unverified'
  }] }), [
    { path: 'experimental_adjustments[0].justification', at: 'experimental_adjustments[0]', member: 'justification', rule: 'member',
      found: '"más energía"', allowed: ['hypothesis_index', 'parameter', 'from', 'to', 'unit', 'reason', 'basis', 'status'] },
    { path: 'experimental_adjustments[0].hypothesis_index', at: 'experimental_adjustments[0]', member: 'hypothesis_index',
      rule: 'index', found: null, hypotheses: 2 },
    { path: 'experimental_adjustments[0].to', at: 'experimental_adjustments[0]', member: 'to', rule: 'to', found: '"850 mm/s"', parameter: 'speed_mm_s' },
    { path: 'experimental_adjustments[0].from', at: 'experimental_adjustments[0]', member: 'from', rule: 'from', found: '"900"', parameter: 'speed_mm_s' },
    { path: 'experimental_adjustments[0].reason', at: 'experimental_adjustments[0]', member: 'reason', rule: 'reason', found: null },
    { path: 'experimental_adjustments[0].basis', at: 'experimental_adjustments[0]', member: 'basis', rule: 'basis', found: '"user test"' }
  ]],
  ['an unknown parameter: its unit cannot be judged, its numbers still can', v2adj({ parameter: 'velocidad', unit: 'mm/s', to: 'x', from: null }), [
    { path: 'experimental_adjustments[0].parameter', at: 'experimental_adjustments[0]', member: 'parameter', rule: 'parameter', found: '"velocidad"' },
    { path: 'experimental_adjustments[0].to', at: 'experimental_adjustments[0]', member: 'to', rule: 'to', found: '"x"', parameter: null }
  ]],
  ['each adjustment rule once, passes out of bounds', v2adj({ hypothesis_index: 2, parameter: 'passes', unit: 'x', from: 0, to: 2.5,
    reason: ' ', basis: 'guess', status: 'verified' }), [
    { path: 'experimental_adjustments[0].hypothesis_index', at: 'experimental_adjustments[0]', member: 'hypothesis_index', rule: 'index', found: '2', hypotheses: 2 },
    { path: 'experimental_adjustments[0].unit', at: 'experimental_adjustments[0]', member: 'unit', rule: 'unit', found: '"x"', parameter: 'passes' },
    { path: 'experimental_adjustments[0].to', at: 'experimental_adjustments[0]', member: 'to', rule: 'to', found: '2.5', parameter: 'passes' },
    { path: 'experimental_adjustments[0].from', at: 'experimental_adjustments[0]', member: 'from', rule: 'from', found: '0', parameter: 'passes' },
    { path: 'experimental_adjustments[0].reason', at: 'experimental_adjustments[0]', member: 'reason', rule: 'reason', found: '" "' },
    { path: 'experimental_adjustments[0].basis', at: 'experimental_adjustments[0]', member: 'basis', rule: 'basis', found: '"guess"' },
    { path: 'experimental_adjustments[0].status', at: 'experimental_adjustments[0]', member: 'status', rule: 'status', found: '"verified"' }
  ]],
  ['an overflowing number and a long text are shown short', withLiteral(v2adj({ to: LITERAL, reason: 'r', basis: 'b'.repeat(80) }), '1e400'), [
    { path: 'experimental_adjustments[0].to', at: 'experimental_adjustments[0]', member: 'to', rule: 'to', found: 'Infinity', parameter: 'speed_mm_s' },
    { path: 'experimental_adjustments[0].basis', at: 'experimental_adjustments[0]', member: 'basis', rule: 'basis', found: '"' + 'b'.repeat(60) + '…"' }
  ]],
  ['no hypotheses for an adjustment to serve', doc(2, { hypotheses: [] }), [
    { path: 'experimental_adjustments[0].hypothesis_index', at: 'experimental_adjustments[0]', member: 'hypothesis_index', rule: 'index', found: '0', hypotheses: 0 }
  ]]
];

test('explain: every broken rule with its path and the value found, in the contract\'s order', () => {
  const page = openPage();
  const { explain } = page.window.NemraContracts;
  for (const [label, value, expected] of EXPLAINED) {
    assert.deepEqual(plain(explain(pageValue(page, value))), expected, label);
  }
  assert.deepEqual(page.errors, []);
  page.close();
});

test('the contract is published once, frozen, with the six parameter rows and the adjustment count', () => {
  const page = openPage();
  const { window } = page;
  const slot = Object.getOwnPropertyDescriptor(window, 'NemraContracts');
  assert.equal(slot.writable, false);
  assert.equal(slot.configurable, false);
  const contracts = slot.value;
  assert.ok(Object.isFrozen(contracts));
  assert.ok(Object.isFrozen(contracts.PARAM));
  assert.deepEqual(Object.keys(contracts).sort(),
    ['MAX_ADJUSTMENTS', 'PARAM', 'adjustment', 'explain', 'matchBaseline', 'response', 'safeAdjustments']);
  assert.equal(contracts.MAX_ADJUSTMENTS, 30);
  const rows = Object.entries(contracts.PARAM).map(([name, row]) => {
    assert.ok(Object.isFrozen(row), name);
    return [name, { ...row }];
  });
  assert.deepEqual(rows, [
    ['power_percent', { unit: '%', min: 0, max: 100 }],
    ['speed_mm_s', { unit: 'mm/s', min: 0.001, max: 100000 }],
    ['frequency_khz', { unit: 'kHz', min: 0.001, max: 100000 }],
    ['pulse_ns', { unit: 'ns', min: 0.001, max: 100000 }],
    ['hatch_mm', { unit: 'mm', min: 0.001, max: 1000 }],
    ['passes', { unit: '\u00D7', min: 1, max: 100000, integer: true }]
  ]);
  assert.equal(contracts.PARAM.constructor, undefined, 'no inherited rows');

  // A later script can neither replace the contract nor loosen a bound.
  window.eval(`
    window.NemraContracts = null;
    try { NemraContracts.PARAM.passes.min = 0; } catch (e) {}
    try { NemraContracts.response = function () { return true; }; } catch (e) {}
    try { NemraContracts.explain = function () { return []; }; } catch (e) {}
  `);
  assert.equal(window.NemraContracts, contracts);
  assert.equal(contracts.PARAM.passes.min, 1);
  assert.equal(contracts.response({}), false);
  assert.notEqual(contracts.explain({}).length, 0);
  assert.deepEqual(page.errors, []);
  page.close();
});

test('a hypothesis is offered only its own valid adjustments, in stored order', () => {
  const page = openPage();
  const { safeAdjustments, response } = page.window.NemraContracts;
  const mixed = pageValue(page, doc(1, {
    experimental_adjustments: [
      adj({ to: 1000 }),
      adj({ hypothesis_index: 1, to: 1100 }),
      adj({ to: 1200, confidence: 'x' }),
      adj({ to: 1300, hypothesis_index: 2 }),
      'nonsense',
      adj({ to: 1400, unit: 'mm/min' }),
      adj({ to: 1500, basis: 'reasoned_hypothesis' }),
      adj({ to: 1600, hypothesis_index: 1.5 })
    ]
  }));
  assert.equal(response(mixed), true);
  const stored = mixed.experimental_adjustments;
  // Page arrays come from another realm; copy before comparing.
  const toOf = (list) => Array.from(list, (a) => a.to);

  const first = safeAdjustments(mixed, 0);
  assert.deepEqual(toOf(first), [1000, 1500]);
  assert.equal(first[0], stored[0], 'the stored object itself, not a copy');
  assert.deepEqual(toOf(safeAdjustments(mixed, 1)), [1100]);

  const cases = [
    ['a position beyond the hypotheses', mixed, 2],
    ['the position that stands for an invalid adjustment', mixed, -1],
    ['a negative position', mixed, -2],
    ['a position written as text', mixed, '0'],
    ['no position', mixed, undefined],
    ['a version 1 answer of nonsense', doc(1, { experimental_adjustments: nonsense }), 0],
    ['a version 1 answer without adjustments', doc(1, { experimental_adjustments: undefined }), 0],
    ['more adjustments than any valid answer has',
      doc(1, { experimental_adjustments: Array.from({ length: 31 }, () => adj()) }), 0],
    ['no document', undefined, 0],
    ['a document without hypotheses', doc(1, { hypotheses: undefined }), 0]
  ];
  for (const [label, value, idx] of cases) {
    const document = value === undefined ? undefined : (value === mixed ? mixed : pageValue(page, value));
    const result = safeAdjustments(document, idx);
    assert.ok(Array.isArray(result), label);
    assert.equal(result.length, 0, label);
  }
  assert.deepEqual(page.errors, []);
  page.close();
});

test('a stated previous value agrees with the baseline test only within a millionth', () => {
  const page = openPage();
  const { matchBaseline } = page.window.NemraContracts;
  const record = (speed) => ({ id: 't1', created_at: '2024-05-01T10:00:00.000Z', speed_mm_s: speed, power_percent: 80 });
  const cases = [
    ['900 against 900.0000004', adj(), record(900.0000004), true],
    ['900 against 899.9999996', adj(), record(899.9999996), true],
    ['900 against 900.01', adj(), record(900.01), false],
    ['power 0 against 0.000001, exactly a millionth apart',
      adj({ parameter: 'power_percent', unit: '%', from: 0, to: 10 }), { power_percent: 0.000001 }, false],
    ['900 against a null speed', adj(), record(null), false],
    ['900 against a speed written as text', adj(), record('900'), false],
    ['900 against a record without a speed', adj(), { id: 't1', power_percent: 80 }, false],
    ['900 against a speed that is only inherited', adj(), Object.create({ speed_mm_s: 900 }), false],
    ['900 without a baseline', adj(), undefined, false],
    ['900 with a null baseline', adj(), null, false],
    ['the other parameter is compared', adj({ parameter: 'power_percent', unit: '%', from: 80, to: 70 }), record(1), true],
    ['from null without a baseline', adj({ from: null }), undefined, true],
    ['from null against a differing test', adj({ from: null }), record(5), true],
    ['a published reference needs no baseline', adj({ basis: 'published_reference' }), undefined, true],
    ['a reasoned hypothesis needs no baseline', adj({ basis: 'reasoned_hypothesis' }), record(5), true],
    ['a reference-or-test basis is matched', adj({ basis: 'published_reference_or_user_test' }), record(5), false],
    ['a reference-or-test basis that agrees', adj({ basis: 'published_reference_or_user_test' }), record(900), true],
    ['no adjustment at all', undefined, record(900), false]
  ];
  for (const [label, a, baseline, expected] of cases) {
    assert.equal(matchBaseline(a, baseline), expected, label);
  }
  assert.deepEqual(page.errors, []);
  page.close();
});

test('hostile values built in the page are answered quickly and never throw', () => {
  const page = openPage();
  const { window } = page;
  const hostile = window.eval(`(function () {
    const valid = ${JSON.stringify(doc(2))};
    const copy = () => JSON.parse(JSON.stringify(valid));
    const cyclic = copy();
    cyclic.hypotheses.push(cyclic);
    const cyclicHypothesis = copy();
    const loop = { description: 'x' };
    loop.reason = loop;
    cyclicHypothesis.hypotheses = [loop];
    const getter = copy();
    Object.defineProperty(getter, 'answer', { enumerable: true, get() { throw new Error('boom'); } });
    const getterAdjustment = copy();
    Object.defineProperty(getterAdjustment.experimental_adjustments[0], 'to',
      { enumerable: true, get() { throw new Error('boom'); } });
    const inherited = Object.create(copy());
    const trap = new Proxy(copy(), { ownKeys() { throw new Error('trap'); } });
    const millionV1 = copy();
    millionV1.schema = '${V1}';
    millionV1.experimental_adjustments = new Array(1000000).fill(valid.experimental_adjustments[0]);
    const millionHypotheses = copy();
    millionHypotheses.hypotheses = new Array(1000000).fill('h');
    const sparse = copy();
    sparse.missing_information = new Array(4294967295);
    let deep = 'fondo';
    for (let i = 0; i < 200000; i += 1) deep = { description: deep };
    const deepHypothesis = copy();
    deepHypothesis.hypotheses = [deep];
    let deepArray = [];
    for (let i = 0; i < 200000; i += 1) deepArray = [deepArray];
    const dated = copy();
    dated.hypotheses = [new Date(0)];
    const symbolKey = copy();
    symbolKey[Symbol('x')] = 1;
    return { valid, cyclic, cyclicHypothesis, getter, getterAdjustment, inherited, trap,
      millionV1, millionHypotheses, sparse, deepHypothesis, deepArray, deep, dated, symbolKey };
  })()`);
  const C = window.NemraContracts;
  const expected = {
    valid: true, cyclic: false, cyclicHypothesis: false, getter: false, getterAdjustment: false,
    inherited: false, trap: false, millionV1: false, millionHypotheses: true, sparse: false,
    deepHypothesis: false, deepArray: false, deep: false, dated: false, symbolKey: false
  };
  for (const [name, value] of Object.entries(hostile)) {
    assert.equal(C.response(value), expected[name], name);
    assert.equal(C.explain(value).length === 0, expected[name], name + ': explain agrees');
    assert.ok(Array.isArray(C.safeAdjustments(value, 0)), name);
    assert.equal(typeof C.adjustment(value, 1), 'boolean', name);
    assert.equal(typeof C.matchBaseline(value, value), 'boolean', name);
  }
  assert.equal(C.safeAdjustments(hostile.millionV1, 0).length, 0);
  assert.equal(C.safeAdjustments(hostile.getterAdjustment, 0).length, 0);
  for (const odd of [undefined, NaN, Symbol('s'), () => true, 10n]) {
    assert.equal(C.response(odd), false);
    assert.equal(C.adjustment(odd, 1), false);
    assert.equal(C.safeAdjustments(odd, 0).length, 0);
    assert.equal(C.matchBaseline(odd, odd), false);
    assert.notEqual(C.explain(odd).length, 0);
  }
  // A hypothesis count that is not a number admits no position.
  for (const hcount of [undefined, '2', NaN, null]) {
    assert.equal(C.adjustment(pageValue(page, adj()), hcount), false, String(hcount));
  }
  assert.deepEqual(page.errors, []);
  page.close();
});

// ---- Properties over random values ----------------------------------------

const junk = fc.jsonValue({ maxDepth: 3 });
/** Mostly the sound value, now and then a broken one, so that runs reach both
 *  sides of every rule (a document has many members and must get all right). */
const mostly = (sound, broken = junk) =>
  fc.oneof({ arbitrary: sound, weight: 30 }, { arbitrary: broken, weight: 1 });
/** Now and then a stranger key added or a member left out. */
const now = (object) => fc.oneof(
  { arbitrary: fc.constant(object), weight: 20 },
  { arbitrary: junk.map((extra) => ({ ...object, extra })), weight: 1 },
  { arbitrary: fc.constantFrom(...Object.keys(object)).map((gone) => {
    const rest = { ...object };
    delete rest[gone];
    return rest;
  }), weight: 1 }
);
const BOUNDS = {
  power_percent: ['%', 0, 100], speed_mm_s: ['mm/s', 0.001, 100000], frequency_khz: ['kHz', 0.001, 100000],
  pulse_ns: ['ns', 0.001, 100000], hatch_mm: ['mm', 0.001, 1000], passes: ['×', 1, 100000]
};
const valueFor = (name) => {
  const [, min, max] = BOUNDS[name];
  const sound = name === 'passes' ? fc.integer({ min, max }) : fc.double({ min, max, noNaN: true });
  return mostly(fc.oneof(sound, fc.constantFrom(min, max)),
    fc.constantFrom(min - 0.001, max + 0.01, 2.5, '10', -1));
};
/** An adjustment for a document of `hcount` hypotheses. */
const adjustmentLike = (hcount) => fc.constantFrom(...Object.keys(BOUNDS), 'speed', '__proto__').chain((name) => {
  const row = Object.hasOwn(BOUNDS, name) ? name : 'speed_mm_s';
  return fc.record({
    hypothesis_index: mostly(fc.integer({ min: 0, max: Math.max(0, hcount - 1) }),
      fc.constantFrom(-1, hcount, 0.5, '0')),
    parameter: mostly(fc.constant(name)),
    from: mostly(fc.oneof(fc.constant(null), valueFor(row))),
    to: valueFor(row),
    unit: mostly(fc.constant(BOUNDS[row][0]), fc.constantFrom('x', 'KHz', 'mm/s ', '%')),
    reason: mostly(fc.string({ minLength: 1 }).map((t) => t + 'r'), fc.constantFrom('', ' \u00A0\uFEFF\n\u2003')),
    basis: mostly(fc.constantFrom('user_test', 'published_reference', 'reasoned_hypothesis',
      'published_reference_or_user_test'), fc.constantFrom('user test', 'User_test')),
    status: mostly(fc.constant('unverified'))
  }).chain(now);
});
const note = (keys) => fc.dictionary(fc.constantFrom(...keys), fc.oneof(fc.string(), fc.boolean()), { maxKeys: 3 });
const documentLike = fc.integer({ min: 0, max: 5 }).chain((hcount) => fc.record({
  schema: mostly(fc.constantFrom(V1, V2)),
  question_id: mostly(fc.string()),
  answer: mostly(fc.string()),
  hypotheses: mostly(fc.array(mostly(fc.oneof(fc.string(), note(['description', 'reason', 'status']))),
    { minLength: hcount, maxLength: hcount })),
  missing_information: mostly(fc.array(mostly(fc.string()), { maxLength: 3 })),
  suggested_checks: mostly(fc.array(mostly(fc.oneof(fc.string(), note(['description', 'requires_laser']))),
    { maxLength: 3 })),
  experimental_adjustments: mostly(fc.oneof(
    { arbitrary: fc.array(adjustmentLike(hcount), { maxLength: 5 }), weight: 6 },
    { arbitrary: fc.array(adjustmentLike(hcount), { minLength: 29, maxLength: 32 }), weight: 1 }
  )),
  conclusion: mostly(fc.string())
}, { requiredKeys: ['schema', 'answer', 'hypotheses', 'missing_information', 'suggested_checks', 'conclusion'] })
  .chain(now));
const anyValue = fc.oneof(junk, documentLike, adjustmentLike(3));

function deepFreeze(value) {
  if (value && typeof value === 'object' && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const key of Object.keys(value)) deepFreeze(value[key]);
  }
  return value;
}

test('for any JSON value the contract answers in kind, the same whether frozen, and changes nothing', () => {
  const page = openPage();
  const C = page.window.NemraContracts;
  const parse = (text) => page.window.JSON.parse(text);
  fc.assert(fc.property(anyValue, anyValue, fc.integer({ min: -1, max: 7 }), (value, other, n) => {
    const text = JSON.stringify(value);
    const otherText = JSON.stringify(other);
    const frozen = deepFreeze(parse(text));
    const loose = parse(text);
    const baseline = parse(otherText);
    const answers = (v) => [
      C.response(v),
      JSON.stringify(C.explain(v)),
      C.adjustment(v, n),
      C.safeAdjustments(v, n).length,
      C.matchBaseline(v, baseline),
      C.matchBaseline(v, undefined)
    ];
    const onFrozen = answers(frozen);
    const onLoose = answers(loose);
    assert.equal(typeof onFrozen[0], 'boolean');
    assert.equal(typeof onFrozen[2], 'boolean');
    assert.ok(Array.isArray(C.safeAdjustments(frozen, n)));
    assert.equal(typeof onFrozen[4], 'boolean');
    assert.deepEqual(onLoose, onFrozen);
    assert.equal(onFrozen[1] === '[]', onFrozen[0], 'explain is empty exactly when response accepts');
    assert.equal(JSON.stringify(loose), text);
    assert.equal(JSON.stringify(baseline), otherText);
  }), { numRuns: 400, seed: 20240501 });
  assert.deepEqual(page.errors, []);
  page.close();
});

test('in a valid version 2 answer every adjustment is offered under exactly one hypothesis', () => {
  const page = openPage();
  const C = page.window.NemraContracts;
  let accepted = 0;
  fc.assert(fc.property(documentLike, (value) => {
    const document = page.window.JSON.parse(JSON.stringify(value));
    if (!C.response(document)) return;
    const offered = document.hypotheses.flatMap((_, i) => C.safeAdjustments(document, i));
    for (const a of offered) assert.equal(C.adjustment(a, document.hypotheses.length), true);
    if (document.schema === V2) {
      accepted += 1;
      assert.equal(offered.length, document.experimental_adjustments.length);
    }
  }), { numRuns: 600, seed: 20240502 });
  // The generator must reach the valid side as well, or the property says nothing.
  assert.ok(accepted > 0, 'no valid version 2 answer was generated');
  page.close();
});

test('on generated answers explain agrees with response, and blames exactly the adjustments that fail', () => {
  const page = openPage();
  const C = page.window.NemraContracts;
  const sides = { accepted: 0, refused: 0, blamed: 0 };
  fc.assert(fc.property(documentLike, (value) => {
    const document = page.window.JSON.parse(JSON.stringify(value));
    const entries = Array.from(C.explain(document));
    const accepted = C.response(document);
    assert.equal(entries.length === 0, accepted);
    sides[accepted ? 'accepted' : 'refused'] += 1;
    const list = document.experimental_adjustments;
    if (document.schema !== V1 && Array.isArray(list) && list.length <= 30) {
      const hcount = Array.isArray(document.hypotheses) ? document.hypotheses.length : -1;
      list.forEach((a, i) => {
        const prefix = 'experimental_adjustments[' + i + ']';
        const blamed = entries.some((e) => e.path === prefix || e.path.startsWith(prefix + '.') || e.path.startsWith(prefix + '['));
        if (hcount >= 0) assert.equal(blamed, !C.adjustment(a, hcount), prefix);
        if (blamed) sides.blamed += 1;
      });
    }
  }), { numRuns: 800, seed: 20240503 });
  assert.ok(sides.accepted > 0 && sides.refused > 0 && sides.blamed > 0, JSON.stringify(sides));
  page.close();
});
