'use strict';
// The reference catalog: which documented row fits the saved machine, how it
// is shown, and what Apply copies into the experiment form.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage, setValue, chooseLanguage, submit } = require('./harness');

const PROFILE_KEY = 'nemra.ezcad2.machine.v1';
// On screen a number is held to its unit by a no-break space; what apply
// copies into the form keeps the plain space.
const NB = '\u00A0';

const ES = {
  need: 'Registra primero tipo de fuente y potencia nominal en Mi máquina y guarda el perfil.',
  unsupported: 'Este catálogo inicial se enfoca en fibra convencional y MOPA. No extrapola valores a UV o CO₂.',
  none: 'No hay referencia utilizable para este material y objetivo en el catálogo actual. Esta combinación requiere investigación adicional antes de proponer cifras.',
  match: 'Referencia publicada, no calibrada para tu máquina. Comprueba lente, foco, tipo de fuente y límites de frecuencia antes de aplicarla.',
  hypothesis: 'HIPÓTESIS NEMRA SIN PROBAR. Valores para planear una prueba, no una receta verificada.',
  hypothesisConfirm: 'Hipótesis no probada. Utiliza únicamente una muestra de descarte representativa y verifica límites reales de tu fuente. ¿Copiar a Mis pruebas?',
  confirm: 'La referencia es de otro equipo y NO es una configuración validada para tu máquina. ¿Quieres copiarla como referencia de estudio?',
  loaded: 'Referencia copiada a Mis pruebas. Ajusta lo necesario y registra el resultado. No se ha ejecutado el láser.',
  plasticStart: 'Plástico identificado: falta indicar el polímero exacto'
};

function rationale15(gap = NB) {
  return 'Derivada de ComMarker B6 60W (40%, 750' + gap + 'mm/s): menor potencia solicitada (30%) y mayor velocidad (900' + gap +
    'mm/s), manteniendo frecuencia, pulso y Hatch. El cociente potencia nominal/velocidad disminuye aproximadamente 37.5%; NO predice el acabado ni garantiza evitar daños.';
}

// `gap` between a number and its unit: shown with NB, copied with a space;
// an unknown wattage ("?") is not a number and keeps its plain space.
function analogEs(watts, actual, gap = NB) {
  return 'REFERENCIA DE OTRO EQUIPO: ' + watts + gap + 'W. No equivale a parámetros calculados para tu máquina de ' +
    actual + (actual === '?' ? ' ' : gap) + 'W. Usar solo para orientar una cuadrícula de pruebas en material de descarte. No extrapolar porcentajes de potencia.';
}

function analogEn(watts, actual, gap = NB) {
  return 'REFERENCE FROM ANOTHER MACHINE: ' + watts + gap + 'W. These are NOT calculated settings for your ' +
    actual + gap + 'W machine. Use only to plan controlled tests on representative scrap. Do not scale power percentages.';
}

const REF = {
  1: 'Reticle Red · 304 Black Anneal, JPT 30W · Baseline (2026-08-09)',
  2: 'Lasertips · WHITE/GREY ON GOLD · 30W JPT, lens 100 mm',
  3: 'Bonny Creations · JPT MOPA 30W Silver Jewellery · Community',
  4: 'Lasertips · GREY MARKING ON SILVER (830/925) · 80W MOPA · 300×300 lens; 3mm defocus (source conditions)',
  5: 'Bonny Creations · JPT MOPA 30W Gold-filled · Community',
  6: 'ComMarker B6 MOPA 60W · White engraving on silver · published starting point',
  7: 'Reticle Red · Aluminum white/frost mark · Raycus 50W baseline',
  8: 'Reticle Red · Anodized aluminum dog tags · fiber 50W baseline',
  9: 'Reticle Red · Brass white mark · Raycus 30W baseline',
  10: 'Reticle Red · Copper engraving · fiber 20W baseline',
  11: 'Reticle Red · Titanium engraving · fiber 20W baseline',
  12: 'Nemra H-004 · Copper surface-mark exploration derived from Reticle Red 20W engraving baseline; not tested',
  13: 'Nemra H-005 · Titanium surface-mark exploration derived from Reticle Red 20W engraving baseline; not tested',
  14: 'Reticle Red · Gold engraving · fiber 20W baseline',
  15: 'Nemra H-001 · mild first comparison against ComMarker B6 60W silver-white baseline; not physically tested'
};
// The references as the result box shows them.
const SHOWN_REF = { ...REF, 2: 'Lasertips · WHITE/GREY ON GOLD · 30W JPT, lens 100' + NB + 'mm' };

const MATERIALS = ['steel304', 'aluminum', 'anodized', 'brass', 'copper', 'titanium', 'gold', 'silver',
  'goldfilled', 'plastic', 'other'];

function profileText(source, power) {
  return JSON.stringify({
    schema: 'nemra.ezcad2.machine', schema_version: 1, ezcad_version: '', saved_at: '2026-01-01T00:00:00.000Z',
    name: 'Test', source, power, model: '', lensX: null, lensY: null, rotary: 'unknown', notes: ''
  });
}

function open(options = {}) {
  const storage = {};
  if (options.raw !== undefined) storage[PROFILE_KEY] = options.raw;
  else if (options.source !== undefined) storage[PROFILE_KEY] = profileText(options.source, options.power);
  return openPage({ storage, confirm: options.confirm, storageHook: options.storageHook });
}

function choose(page, material, goal, mode) {
  if (mode) setValue(page, 'nemraReferenceMode', mode);
  setValue(page, 'matSelect', material);
  setValue(page, 'matTarget', goal);
}

/** What the result box says: its paragraphs' texts, the link, the buttons. */
function result(page) {
  const box = page.$('matResult');
  const link = box.querySelector('a');
  return {
    headline: box.firstElementChild ? box.firstElementChild.textContent : '',
    headlineMuted: Boolean(box.firstElementChild && box.firstElementChild.classList.contains('lab-muted')),
    lines: Array.from(box.querySelectorAll('p')).slice(1).filter((p) => !p.querySelector('a')).map((p) => p.textContent),
    link,
    ref: link ? link.textContent.replace(/^(Fuente|Source): /, '') : null,
    consult: !page.$('matConsult').disabled,
    apply: !page.$('matApply').disabled
  };
}

function formValues(page) {
  const out = {};
  for (const id of ['expMaterial', 'expGoal', 'expPower', 'expSpeed', 'expFrequency', 'expPulse', 'expHatch',
    'expPasses', 'expObservation']) out[id] = page.$(id).value;
  return out;
}

test('the selection rule picks the documented row for source, power, material, goal and mode', () => {
  // [source, power, material, goal, mode, row or headline, headline when a row is shown]
  const cases = [
    ['mopa', 30, 'silver', 'mark', 'published', 3, ES.match],
    ['mopa', 60, 'silver', 'mark', 'published', 6, ES.match],
    ['mopa', 80, 'silver', 'mark', 'published', 4, ES.match],
    ['mopa', 45, 'silver', 'mark', 'published', 3, analogEs(30, 45)],
    ['mopa', 70, 'silver', 'mark', 'published', 4, analogEs(80, 70)],
    ['mopa', 30, 'silver', 'mark', 'nemra', 15, ES.hypothesis],
    ['mopa', 80, 'silver', 'mark', 'nemra', 15, ES.hypothesis],
    ['mopa', 20, 'copper', 'mark', 'published', 'none'],
    ['mopa', 20, 'copper', 'mark', 'nemra', 12, ES.hypothesis],
    ['mopa', 50, 'copper', 'engrave', 'published', 10, analogEs(20, 50)],
    ['mopa', 50, 'copper', 'engrave', 'nemra', 10, analogEs(20, 50)],
    ['mopa', 20.5, 'gold', 'engrave', 'nemra', 14, analogEs(20, 20.5)],
    ['mopa', 30, 'gold', 'mark', 'nemra', 2, ES.match],
    ['mopa', 30, 'other', 'mark', 'nemra', 'none'],
    ['mopa', 30, 'other', 'engrave', 'published', 'none'],
    ['mopa', 30, 'plastic', 'mark', 'nemra', 'plastic'],
    ['mopa', 30, 'plastic', 'engrave', 'published', 'plastic'],
    ['mopa', 30, 'steel304', 'engrave', 'published', 'none'],
    ['fiber', 30, 'silver', 'mark', 'published', 'none'],
    ['fiber', 20, 'copper', 'mark', 'nemra', 'none'],
    ['fiber', 30, 'plastic', 'mark', 'nemra', 'plastic'],
    ['uv', 30, 'silver', 'mark', 'published', 'unsupported'],
    ['co2', 30, 'plastic', 'mark', 'nemra', 'unsupported'],
    ['mopa', 0, 'silver', 'mark', 'published', 'need'],
    ['mopa', null, 'silver', 'mark', 'published', 'need'],
    ['mopa', '60', 'silver', 'mark', 'published', 'need'],
    ['mopa', -30, 'silver', 'mark', 'published', 'need'],
    ['', 30, 'silver', 'mark', 'published', 'need'],
    [7, 30, 'silver', 'mark', 'published', 'need']
  ];
  for (const [source, power, material, goal, mode, expected, headline] of cases) {
    const label = `${source} ${power} W ${material}/${goal} ${mode}`;
    const page = open({ source, power });
    choose(page, material, goal, mode);
    const shown = result(page);
    assert.ok(shown.headlineMuted, label);
    if (typeof expected === 'number') {
      assert.equal(shown.ref, SHOWN_REF[expected], label);
      assert.equal(shown.headline, headline, label);
      assert.deepEqual([shown.consult, shown.apply], [true, true], label);
    } else {
      const text = expected === 'plastic' ? shown.headline.slice(0, ES.plasticStart.length) : shown.headline;
      assert.equal(text, expected === 'plastic' ? ES.plasticStart : ES[expected], label);
      assert.equal(shown.link, null, label);
      assert.deepEqual(shown.lines, [], label);
      assert.deepEqual([shown.consult, shown.apply], [false, false], label);
    }
    assert.deepEqual(page.errors, [], label);
    page.close();
  }
});

test('a UV or CO2 profile is unsupported for every material and goal', () => {
  for (const source of ['uv', 'co2']) {
    const page = open({ source, power: 30 });
    for (const material of MATERIALS) {
      for (const goal of ['mark', 'engrave']) {
        choose(page, material, goal);
        assert.equal(result(page).headline, ES.unsupported, `${source} ${material} ${goal}`);
      }
    }
    page.close();
  }
});

test('a missing, unreadable or malformed profile asks for the machine first, never throws', () => {
  const cases = [
    ['nothing stored', {}],
    ['empty text', { raw: '' }],
    ['not JSON', { raw: '{"source":"mopa","power":' }],
    ['JSON null', { raw: 'null' }],
    ['an array', { raw: '[{"source":"mopa","power":30}]' }],
    ['no power member', { raw: '{"source":"mopa"}' }],
    ['power not finite text', { raw: '{"source":"mopa","power":"1e999"}' }],
    ['source an object', { raw: '{"source":{"x":1},"power":30}' }],
    ['storage refuses reads', {
      source: 'mopa', power: 30,
      storageHook: { getItem: (key, real) => { if (key === PROFILE_KEY) throw new Error('locked'); return real(key); } }
    }]
  ];
  for (const [label, options] of cases) {
    const page = open(options);
    setValue(page, 'matSelect', 'silver');
    const shown = result(page);
    assert.equal(shown.headline, ES.need, label);
    assert.deepEqual([shown.consult, shown.apply], [false, false], label);
    assert.deepEqual(page.errors, [], label);
    page.close();
  }
});

test('every row shows its documented values, and rows citing one page share its address', () => {
  // [row, material, goal, mode, watts, value lines]
  const rows = [
    [1, 'steel304', 'mark', 'published', 30, ['Potencia: 40\u00A0%', 'Velocidad: 800\u00A0mm/s', 'Frecuencia: 35\u00A0kHz', 'Pulso: 200\u00A0ns', 'Hatch: 0.025\u00A0mm', 'Pasadas: 2']],
    [2, 'gold', 'mark', 'published', 30, ['Potencia: 45\u00A0%', 'Velocidad: 1500\u00A0mm/s', 'Frecuencia: 37\u00A0kHz', 'Pulso: 200\u00A0ns', 'Hatch: 0.05\u00A0mm']],
    [3, 'silver', 'mark', 'published', 30, ['Potencia: 32\u00A0%', 'Velocidad: 1100\u00A0mm/s', 'Pasadas: 1']],
    [4, 'silver', 'mark', 'published', 80, ['Potencia: 90\u00A0%', 'Velocidad: 1500\u00A0mm/s', 'Frecuencia: 37\u00A0kHz', 'Pulso: 200\u00A0ns', 'Hatch: 0.01\u00A0mm', 'Pasadas: 1']],
    [5, 'goldfilled', 'mark', 'published', 30, ['Potencia: 25\u00A0%', 'Velocidad: 1400\u00A0mm/s', 'Pasadas: 1']],
    [6, 'silver', 'mark', 'published', 60, ['Potencia: 40\u00A0%', 'Velocidad: 750\u00A0mm/s', 'Frecuencia: 70\u00A0kHz', 'Pulso: 120\u00A0ns', 'Hatch: 0.03\u00A0mm', 'Pasadas: 1']],
    [7, 'aluminum', 'mark', 'published', 50, ['Potencia: 100\u00A0%', 'Velocidad: 2000\u00A0mm/s', 'Frecuencia: 45\u00A0kHz', 'Hatch: 0.03\u00A0mm', 'Pasadas: 2']],
    [8, 'anodized', 'mark', 'published', 50, ['Potencia: 15\u00A0%', 'Velocidad: 1000\u00A0mm/s', 'Frecuencia: 45\u00A0kHz', 'Pulso: 200\u00A0ns', 'Hatch: 0.05\u00A0mm', 'Pasadas: 1']],
    [9, 'brass', 'mark', 'published', 30, ['Potencia: 100\u00A0%', 'Velocidad: 2000\u00A0mm/s', 'Frecuencia: 60\u00A0kHz', 'Hatch: 0.03\u00A0mm', 'Pasadas: 4']],
    [10, 'copper', 'engrave', 'published', 20, ['Potencia: 100\u00A0%', 'Velocidad: 88\u00A0mm/s', 'Frecuencia: 50\u00A0kHz', 'Hatch: 0.025\u00A0mm', 'Pasadas: 1']],
    [11, 'titanium', 'engrave', 'published', 20, ['Potencia: 100\u00A0%', 'Velocidad: 733\u00A0mm/s', 'Frecuencia: 25\u00A0kHz', 'Hatch: 0.025\u00A0mm', 'Pasadas: 1']],
    [12, 'copper', 'mark', 'nemra', 20, ['Potencia: 100\u00A0%', 'Velocidad: 440\u00A0mm/s', 'Frecuencia: 50\u00A0kHz', 'Hatch: 0.025\u00A0mm', 'Pasadas: 1']],
    [13, 'titanium', 'mark', 'nemra', 20, ['Potencia: 100\u00A0%', 'Velocidad: 1466\u00A0mm/s', 'Frecuencia: 25\u00A0kHz', 'Hatch: 0.025\u00A0mm', 'Pasadas: 1']],
    [14, 'gold', 'engrave', 'published', 20, ['Potencia: 54\u00A0%', 'Velocidad: 500\u00A0mm/s', 'Frecuencia: 25\u00A0kHz', 'Hatch: 0.025\u00A0mm', 'Pasadas: 1']],
    [15, 'silver', 'mark', 'nemra', 60, ['Potencia: 30\u00A0%', 'Velocidad: 900\u00A0mm/s', 'Frecuencia: 70\u00A0kHz', 'Pulso: 120\u00A0ns', 'Hatch: 0.03\u00A0mm', 'Pasadas: 1']]
  ];
  const address = {};
  for (const [row, material, goal, mode, watts, lines] of rows) {
    const page = open({ source: 'mopa', power: watts });
    choose(page, material, goal, mode);
    const shown = result(page);
    assert.equal(shown.ref, SHOWN_REF[row], `row ${row}`);
    assert.equal(shown.link.textContent, 'Fuente: ' + SHOWN_REF[row], `row ${row}`);
    const hypothesis = row === 12 || row === 13 || row === 15;
    assert.equal(shown.headline, hypothesis ? ES.hypothesis : ES.match, `row ${row}`);
    // A hypothesis row carries its rationale right after the headline.
    assert.deepEqual(hypothesis ? shown.lines.slice(1) : shown.lines, lines, `row ${row}`);
    if (row === 15) assert.equal(shown.lines[0], rationale15());
    assert.equal(shown.link.target, '_blank');
    assert.deepEqual(shown.link.rel.split(' ').sort(), ['noopener', 'noreferrer']);
    assert.match(shown.link.href, /^https:\/\//);
    address[row] = shown.link.href;
    page.close();
  }
  const groups = [[1, 7, 8, 9, 10, 11, 14, 12, 13], [2, 4], [3], [5], [6, 15]];
  for (const group of groups) {
    for (const row of group) assert.equal(address[row], address[group[0]], `row ${row} shares row ${group[0]}'s page`);
  }
  const distinct = new Set(groups.map((group) => address[group[0]]));
  assert.equal(distinct.size, groups.length, 'one address per cited page');
});

test('the reference-mode selector is created before the result box and starts on "nemra"', () => {
  const page = open({ source: 'mopa', power: 30 });
  const select = page.$('nemraReferenceMode');
  assert.ok(select, 'selector exists');
  assert.equal(select.value, 'nemra');
  assert.deepEqual(Array.from(select.options).map((o) => [o.value, o.textContent]), [
    ['nemra', 'Hipótesis Nemra (si existe)'],
    ['published', 'Publicada']
  ]);
  const label = page.document.querySelector('label[for="nemraReferenceMode"]');
  assert.equal(label.textContent, 'Tipo de punto de partida');
  const result = page.$('matResult');
  const consult = page.$('matConsult');
  const follows = (a, b) => Boolean(a.compareDocumentPosition(b) & page.window.Node.DOCUMENT_POSITION_FOLLOWING);
  assert.ok(follows(consult, select) && follows(select, result), 'between matConsult and matResult');
  // Its own style sets no background: the page's select rule draws its
  // colours and its drop-down arrow, as for every other select.
  assert.equal(select.style.getPropertyValue('background'), '');
  assert.equal(select.style.getPropertyValue('background-image'), '');
  chooseLanguage(page, 'en');
  assert.equal(label.textContent, 'Starting point type');
  assert.deepEqual(Array.from(select.options).map((o) => o.textContent), ['Nemra hypothesis (when available)', 'Published']);
  page.close();
});

test('a change of language redraws labels, headline and rationale but not the values', () => {
  const page = open({ source: 'mopa', power: 30 });
  choose(page, 'silver', 'mark', 'nemra');
  const before = result(page);
  assert.equal(page.$('matConsult').textContent, 'Consultar parámetros');
  chooseLanguage(page, 'en');
  const after = result(page);
  assert.equal(after.headline, 'UNTESTED NEMRA HYPOTHESIS. Values for planning a test, not a verified recipe.');
  assert.ok(after.lines[0].startsWith('Derived from ComMarker B6 60W (40%, 750' + NB + 'mm/s)'));
  assert.deepEqual(after.lines.slice(1), ['Power: 30' + NB + '%', 'Speed: 900' + NB + 'mm/s', 'Frequency: 70' + NB + 'kHz',
    'Pulse: 120' + NB + 'ns', 'Hatch: 0.03' + NB + 'mm', 'Passes: 1']);
  assert.equal(after.link.textContent, 'Source: ' + REF[15]);
  assert.equal(after.link.href, before.link.href);
  assert.equal(page.$('matSelect').selectedOptions[0].textContent, 'Solid silver / sterling silver');
  assert.equal(page.$('matTarget').options[1].textContent, 'Depth engraving');
  assert.equal(page.$('matApply').textContent, 'Use these settings in My tests');
  assert.equal(page.$('matConsult').textContent, 'Consult parameters');
  setValue(page, 'nemraReferenceMode', 'published');
  assert.equal(result(page).headline,
    'Published example, not calibrated for your machine. Check lens, focus, source type and frequency limits before applying.');
  assert.equal(result(page).ref, REF[3]);
  assert.deepEqual(page.errors, []);
  page.close();
});

test('apply copies a published row at the profile\'s own wattage without asking', () => {
  // [row setup, expected form fields]
  const cases = [
    [{ power: 30, material: 'silver', goal: 'mark', mode: 'published' }, {
      expMaterial: 'Plata maciza / plata 925', expGoal: 'Marca superficial', expPower: '32', expSpeed: '1100',
      expFrequency: '', expPulse: '', expHatch: '', expPasses: '1',
      expObservation: ['Fuente: ' + REF[3], 'URL', '', ES.match].join('\n')
    }],
    [{ power: 30, material: 'gold', goal: 'mark', mode: 'nemra' }, {
      expMaterial: 'Oro macizo', expGoal: 'Marca superficial', expPower: '45', expSpeed: '1500',
      expFrequency: '37', expPulse: '200', expHatch: '0.05', expPasses: '',
      expObservation: ['Fuente: ' + REF[2], 'URL', '', ES.match].join('\n')
    }],
    [{ power: 20, material: 'copper', goal: 'engrave', mode: 'nemra' }, {
      expMaterial: 'Cobre', expGoal: 'Grabado con profundidad', expPower: '100', expSpeed: '88',
      expFrequency: '50', expPulse: '', expHatch: '0.025', expPasses: '1',
      expObservation: ['Fuente: ' + REF[10], 'URL', '', ES.match].join('\n')
    }]
  ];
  for (const [setup, expected] of cases) {
    const page = open({ source: 'mopa', power: setup.power });
    for (const id of ['expFrequency', 'expPulse', 'expHatch', 'expPasses']) page.$(id).value = '9';
    page.$('expObservation').value = 'old notes\nto be replaced';
    choose(page, setup.material, setup.goal, setup.mode);
    const url = result(page).link.href;
    page.$('matApply').click();
    const form = formValues(page);
    expected.expObservation = expected.expObservation.replace('\nURL\n', '\n' + url + '\n');
    assert.deepEqual(form, expected, setup.material);
    assert.deepEqual(page.confirms, []);
    assert.equal(page.$('expStatus').textContent, ES.loaded);
    assert.ok(page.$('expStatus').classList.contains('ok'));
    assert.deepEqual(page.errors, []);
    page.close();
  }
});

test('a borrowed hypothesis asks both confirmations in order and records the other machine', () => {
  const page = open({ source: 'mopa', power: 30 });
  choose(page, 'silver', 'mark', 'nemra');
  const url = result(page).link.href;
  page.$('matApply').click();
  assert.deepEqual(page.confirms, [ES.hypothesisConfirm, ES.confirm]);
  const form = formValues(page);
  assert.deepEqual(form.expObservation.split('\n'), ['Fuente: ' + REF[15], url, rationale15(' '), analogEs(60, 30, ' ')]);
  assert.deepEqual([form.expPower, form.expSpeed, form.expFrequency, form.expPulse, form.expHatch, form.expPasses],
    ['30', '900', '70', '120', '0.03', '1']);
  page.close();
});

test('a hypothesis at the profile\'s own wattage asks once and ends on the match text', () => {
  const page = open({ source: 'mopa', power: 20 });
  choose(page, 'copper', 'mark', 'nemra');
  page.$('matApply').click();
  assert.deepEqual(page.confirms, [ES.hypothesisConfirm]);
  const lines = page.$('expObservation').value.split('\n');
  assert.equal(lines.length, 4);
  assert.ok(lines[2].startsWith('Cobre: alta reflectividad'));
  assert.equal(lines[3], ES.match);
  page.close();
});

test('a cancelled confirmation leaves the form untouched', () => {
  // Answer OK up to the given number of questions, then Cancel.
  for (const okCount of [0, 1]) {
    let asked = 0;
    const page = open({ source: 'mopa', power: 30, confirm: () => (asked++ < okCount) });
    choose(page, 'silver', 'mark', 'nemra');
    page.$('expMaterial').value = 'mine';
    page.$('expPower').value = '12';
    page.$('expStatus').textContent = 'before';
    const before = formValues(page);
    page.$('matApply').click();
    assert.equal(page.confirms.length, okCount + 1, `cancel at question ${okCount + 1}`);
    assert.deepEqual(formValues(page), before);
    assert.equal(page.$('expStatus').textContent, 'before');
    page.close();
  }
});

test('a borrowed published row asks only the other-machine question; the wattage is read again at apply', () => {
  const page = open({ source: 'mopa', power: 45 });
  choose(page, 'silver', 'mark', 'published');
  assert.equal(result(page).headline, analogEs(30, 45));
  // The profile changes in the store behind the panel's back (another window).
  page.window.localStorage.setItem(PROFILE_KEY, profileText('mopa', null));
  page.$('matApply').click();
  assert.deepEqual(page.confirms, [ES.confirm]);
  assert.equal(page.$('expObservation').value.split('\n')[3], analogEs(30, '?', ' '));
  page.window.localStorage.setItem(PROFILE_KEY, profileText('mopa', 50));
  page.$('matApply').click();
  assert.equal(page.$('expObservation').value.split('\n')[3], analogEs(30, 50, ' '));
  page.close();
});

test('apply in English writes English labels and texts', () => {
  const page = open({ source: 'mopa', power: 20.5 });
  chooseLanguage(page, 'en');
  choose(page, 'gold', 'engrave', 'published');
  assert.equal(result(page).headline, analogEn(20, 20.5));
  page.$('matApply').click();
  assert.deepEqual(page.confirms, ['This reference comes from another machine and is NOT validated for yours. Copy it as a study reference?']);
  const form = formValues(page);
  assert.equal(form.expMaterial, 'Solid gold');
  assert.equal(form.expGoal, 'Depth engraving');
  const lines = form.expObservation.split('\n');
  assert.equal(lines[0], 'Source: ' + REF[14]);
  assert.equal(lines[2], '');
  assert.equal(lines[3], analogEn(20, 20.5, ' '));
  assert.equal(page.$('expStatus').textContent,
    'Reference copied to My tests. Adjust as needed and record results. No laser was operated.');
  page.close();
});

test('saving the machine form redraws the result from the profile just saved, within the same submit', () => {
  const page = open();
  assert.equal(result(page).headline, ES.need);
  setValue(page, 'source', 'mopa');
  setValue(page, 'power', '30');
  submit(page, 'machineForm');
  assert.equal(JSON.parse(page.store()[PROFILE_KEY]).power, 30, 'the machine module saved');
  // Defaults at start: 304 stainless steel, surface mark.
  let shown = result(page);
  assert.equal(shown.ref, REF[1]);
  assert.equal(shown.headline, ES.match);
  assert.ok(shown.apply);

  // An edit that is not saved changes nothing, even when consulting again.
  setValue(page, 'power', '80');
  page.$('matConsult').click();
  assert.equal(result(page).headline, ES.match);

  submit(page, 'machineForm');
  shown = result(page);
  assert.equal(shown.headline, analogEs(30, 80));
  assert.deepEqual(page.errors, []);
  page.close();
});
