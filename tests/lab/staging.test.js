'use strict';
// The experiment form has one writer besides the user: whatever module puts
// values in it, the fields it names change, the others stay, and one
// `nemra:form-staged` names the origin and the values as written.

const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage, setValue, generateGrid } = require('./harness');
const LIBRARY = require('../fixtures/library-cases');
const F = require('../fixtures/candidate-transfers');

const FIELDS = {
  material: 'expMaterial', goal: 'expGoal', power_percent: 'expPower', speed_mm_s: 'expSpeed',
  frequency_khz: 'expFrequency', pulse_ns: 'expPulse', hatch_mm: 'expHatch', passes: 'expPasses',
  observation: 'expObservation'
};
const BEFORE = {
  expMaterial: 'Latón', expGoal: 'Marcar', expPower: '40', expSpeed: '800', expFrequency: '20',
  expPulse: '4', expHatch: '0.05', expPasses: '3', expObservation: 'nota previa'
};
const PROFILE = JSON.stringify({ schema: 'nemra.ezcad2.machine', source: 'mopa', power: 30 });

function form(page) {
  return Object.fromEntries(Object.values(FIELDS).map((id) => [id, page.$(id).value]));
}

function fill(page, values) {
  for (const [id, value] of Object.entries(values)) page.$(id).value = value;
}

function listen(page) {
  const seen = [];
  page.document.addEventListener('nemra:form-staged', (event) => {
    // A plain copy: the page's objects belong to another realm.
    seen.push(JSON.parse(JSON.stringify({ origin: event.detail.origin, values: event.detail.values })));
  });
  return seen;
}

function transfer(page) {
  page.$('candidateRefresh').click();
  const box = page.$('candidateSaved').querySelector('article.bridge-card');
  const named = (root, words) => Array.from(root.querySelectorAll('button')).find((b) => b.textContent === words);
  named(box, 'Preparar prueba con esta hipótesis').click();
  named(box.querySelector('.lab-review'), 'Confirmar y preparar Mis pruebas').click();
}

// [origin, store, what the user does (and then does to stage, where it takes two steps), the fields it writes (the rest stay)]
const ORIGINS = [
  ['catalog', { 'nemra.ezcad2.machine.v1': PROFILE }, (page) => {
    setValue(page, 'nemraReferenceMode', 'nemra');
    setValue(page, 'matSelect', 'gold');
    setValue(page, 'matTarget', 'mark');
    page.$('matApply').click();
  }, {
    material: 'Oro macizo', goal: 'Marca superficial', power_percent: '45', speed_mm_s: '1500',
    frequency_khz: '37', pulse_ns: '200', hatch_mm: '0.05', passes: '', observation: null
  }],
  ['grid-cell', {}, (page) => {
    generateGrid(page, '40', '800', '5', '100');
    page.$('gridOutput').querySelector('button[data-cell="1-3"]').click();
  }, { power_percent: '35', speed_mm_s: '900' }],
  ['refine', {}, (page) => {
    generateGrid(page, '40', '800', '5', '100');
    setValue(page, 'reviewCell', '3-1');
    page.$('reviewRefine').click();
  }, { power_percent: '45', speed_mm_s: '700' }],
  ['refine-back', {}, (page) => {
    generateGrid(page, '40', '800', '5', '100');
    setValue(page, 'reviewCell', '3-1');
    page.$('reviewRefine').click();
    // The form changed meanwhile: only the way back is looked at.
    fill(page, BEFORE);
    fill(page, { expMaterial: 'Cobre', expGoal: 'Grabar' });
    return true;
  }, (page) => page.$('reviewBack').click(), { material: 'Latón', goal: 'Marcar', power_percent: '40', speed_mm_s: '800' }],
  ['library', LIBRARY.STORE, (page) => {
    Array.from(page.$('libraryList').querySelectorAll('article'))
      .find((card) => card.textContent.includes('n-c1')).querySelector('button').click();
  }, { material: 'brass', goal: 'mark', power_percent: '35', speed_mm_s: '900', observation: '' }],
  ['hypothesis', Object.assign({ 'nemra.ezcad2.language.v1': 'es' }, F.TRANSFER_CASES[0].storage), transfer, Object.fromEntries(
    Object.entries(F.TRANSFER_CASES[0].fields).map(([id, value]) => [Object.keys(FIELDS).find((name) => FIELDS[name] === id), value])
      .concat([['observation', '']]))]
];

// Where the user is brought after the staging: what is scrolled into view
// (the form's own elements only) and which field takes the focus.
const REVEALED = {
  catalog: { scrolled: ['expForm'], focus: 'BODY' },
  'grid-cell': { scrolled: ['expPower'], focus: 'BODY' },
  hypothesis: { scrolled: ['experimentLab'], focus: 'expMaterial' }
};

test('each staging origin writes its fields, leaves the rest, and is announced once with what it wrote', () => {
  for (const row of ORIGINS) {
    const [origin, storage, prepare] = row;
    const act = row.length === 5 ? row[3] : prepare;
    const written = row[row.length - 1];
    const page = openPage({ storage });
    fill(page, BEFORE);
    if (act !== prepare) prepare(page);
    const before = form(page);
    const seen = listen(page);
    const scrolled = [];
    page.window.HTMLElement.prototype.scrollIntoView = function () { scrolled.push(this.id); };
    act(page);
    const expected = Object.assign({}, before);
    const announced = {};
    for (const [name, value] of Object.entries(written)) {
      if (value === null) {
        announced[name] = page.$(FIELDS[name]).value;
        continue;
      }
      expected[FIELDS[name]] = value;
      announced[name] = value;
    }
    if (written.observation === null) {
      assert.notEqual(page.$('expObservation').value, before.expObservation, origin + ': the reference says where it came from');
      expected.expObservation = page.$('expObservation').value;
    }
    assert.deepEqual(form(page), expected, origin + ': the form');
    assert.deepEqual(seen, [{ origin, values: announced }], origin + ': the event');
    if (REVEALED[origin]) {
      const focused = page.document.activeElement;
      assert.deepEqual({ scrolled: scrolled.filter((id) => ['expForm', 'experimentLab'].includes(id) || id.startsWith('exp')),
        focus: focused.id || focused.tagName }, REVEALED[origin], origin + ': the form brought into view');
    }
    assert.deepEqual(page.errors, [], origin);
    page.close();
  }
});

test('stage: a member left out stays, null empties, a refused strict staging puts every field back and says nothing', () => {
  const page = openPage();
  fill(page, BEFORE);
  const seen = listen(page);
  const { stage } = page.window.NemraNotebook;

  assert.equal(stage({ material: 'Acero', hatch_mm: null, pulse_ns: undefined }, 'library').ok, true);
  assert.deepEqual(form(page), Object.assign({}, BEFORE, { expMaterial: 'Acero', expHatch: '' }));
  assert.deepEqual(seen.pop(), { origin: 'library', values: { material: 'Acero', hatch_mm: '' } });

  fill(page, BEFORE);
  const refusals = [
    ['a number the field cannot hold', { material: 'Plata', speed_mm_s: 'rápido' }],
    ['a value the form refuses', { material: 'Plata', power_percent: 250 }]
  ];
  for (const [title, values] of refusals) {
    assert.equal(stage(values, 'hypothesis', { strict: true }).code, 'REJECTED', title);
    assert.deepEqual(form(page), BEFORE, title + ': every field as it was');
  }
  assert.equal(stage({ material: 'x' }, 'somewhere').code, 'ORIGIN');
  assert.deepEqual(form(page), BEFORE, 'an unknown origin writes nothing');
  assert.deepEqual(seen, [], 'a refusal is never announced');

  // Not strict, a number field keeps what it could hold, as the library's
  // reuse of an odd stored value always did.
  assert.equal(stage({ speed_mm_s: 'rápido' }, 'library').ok, true);
  assert.equal(page.$('expSpeed').value, '');
  assert.deepEqual(seen.pop(), { origin: 'library', values: { speed_mm_s: '' } });
  page.close();
});
