'use strict';
// NemraRecordView: display texts of stored materials and goals, and the
// one-line parameter summary, for whatever a stored record may hold.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage } = require('./harness');

function withView(body) {
  const page = openPage();
  try {
    body(page.window.NemraRecordView, page);
  } finally {
    page.close();
  }
}

test('value translates known words per field, keeps every other text as typed, and names what is missing', () => {
  const cases = [
    // raw, language, field, expected
    ['  Sterling_Silver ', 'en', 'material', 'Sterling silver'],
    ['Stainless-steel', 'es', 'material', 'Acero inoxidable'],
    ['Anodized\tAluminum\n', 'es', 'material', 'Aluminio anodizado'],
    ['ALUMINIUM', 'en', 'material', 'Aluminum'],
    ['silver', 'es', 'material', 'Plata'],
    ['silver', 'fr', 'material', 'Silver'],
    ['Plata 925', 'es', 'material', 'Plata 925'],
    ['Plata 925', 'en', 'material', 'Plata 925'],
    ['  Latón pulido  ', 'en', 'material', 'Latón pulido'],
    ['mark', 'es', 'material', 'mark'],
    ['mark', 'es', 'goal', 'Marcar'],
    ['surface - mark', 'en', 'goal', 'Surface mark'],
    ['DEPTH__engraving', 'es', 'goal', 'Grabado en profundidad'],
    ['silver', 'es', 'goal', 'silver'],
    [' silver ', 'es', 'notes', 'silver'],
    ['constructor', 'es', 'material', 'constructor'],
    ['silver', 'es', '__proto__', 'silver'],
    [null, 'es', 'goal', 'Sin indicar'],
    [undefined, 'en', 'goal', 'Not specified'],
    ['', 'es', 'material', 'Sin indicar'],
    [' \n\t ', 'en', 'material', 'Not specified']
  ];
  withView((view) => {
    for (const [raw, language, field, expected] of cases) {
      assert.equal(view.value(raw, language, field), expected, JSON.stringify([raw, language, field]));
    }
  });
});

test('value shows non-text stored values instead of dropping them or throwing', () => {
  const cases = [
    [80, '80'], [0, '0'], [-0, '0'], [1e21, '1000000000000000000000'], [1e-7, '0.0000001'],
    [true, 'true'], [false, 'false'], [{ a: 1 }, '{"a":1}'], [['silver'], '["silver"]']
  ];
  withView((view, page) => {
    for (const [raw, expected] of cases) assert.equal(view.value(raw, 'es', 'material'), expected, String(raw));
    // Values built inside the page (another realm) read the same way.
    assert.equal(page.window.eval('NemraRecordView.value(["brass"], "en", "material")'), '["brass"]');
    const hostile = page.window.eval('({ toJSON() { throw new Error("no"); } })');
    assert.equal(typeof view.value(hostile, 'es', 'material'), 'string');
    assert.equal(typeof view.params({ hatch_mm: hostile }, 'es'), 'string');
  });
});

test('params lists the present parameters in fixed order with labels and units, or a dash', () => {
  const full = { passes: 2, hatch_mm: 0.025, pulse_ns: 200, frequency_khz: 30, speed_mm_s: 1000, power_percent: 40.5 };
  const cases = [
    [{ power_percent: 80, speed_mm_s: 900, frequency_khz: null, pulse_ns: null, hatch_mm: null, passes: 1 }, 'es',
      'Potencia: 80 % · Velocidad: 900 mm/s · Pasadas: 1 ×'],
    [{ power_percent: 80, speed_mm_s: 900, passes: 1 }, 'en', 'Power: 80 % · Speed: 900 mm/s · Passes: 1 ×'],
    [full, 'en', 'Power: 40.5 % · Speed: 1000 mm/s · Frequency: 30 kHz · Pulse: 200 ns · Hatch: 0.025 mm · Passes: 2 ×'],
    [full, 'es', 'Potencia: 40.5 % · Velocidad: 1000 mm/s · Frecuencia: 30 kHz · Pulso: 200 ns · Hatch: 0.025 mm · Pasadas: 2 ×'],
    [{ power_percent: 0 }, 'es', 'Potencia: 0 %'],
    [{ hatch_mm: '1.50' }, 'es', 'Hatch: 1.50 mm'],
    [{ hatch_mm: 1.5 }, 'en', 'Hatch: 1.5 mm'],
    [{ pulse_ns: 1e-7 }, 'en', 'Pulse: 0.0000001 ns'],
    [{ power_percent: '', speed_mm_s: undefined, passes: null }, 'es', '—'],
    [{ material: 'silver', observation: 'ok' }, 'es', '—'],
    [{}, 'en', '—'],
    [null, 'es', '—'],
    [undefined, 'es', '—'],
    ['power_percent', 'es', '—']
  ];
  withView((view) => {
    for (const [item, language, expected] of cases) {
      assert.equal(view.params(item, language), expected, JSON.stringify(item) + ' ' + language);
    }
  });
});

test('a parameter change in words: the name and unit of the parameter table, the stored name after it', () => {
  withView((view) => {
    const cases = [
      // item, language, expected
      [{ parameter: 'speed_mm_s', from: 800, to: 900, unit: 'mm/s' }, 'es', 'Velocidad (speed_mm_s): 800 → 900 mm/s'],
      [{ parameter: 'speed_mm_s', from: 800, to: 900, unit: 'mm/s' }, 'en', 'Speed (speed_mm_s): 800 → 900 mm/s'],
      [{ parameter: 'passes', from: null, to: 2, unit: 'x' }, 'es', 'Pasadas (passes): ? → 2 ×'],
      [{ parameter: 'hatch_mm', to: 0.0000001 }, 'en', 'Hatch (hatch_mm): ? → 0.0000001 mm'],
      [{ parameter: 'power_percent', from: '40', to: [50] }, 'es', 'Potencia (power_percent): 40 → [50] %'],
      [{ parameter: 'Potencia', from: 1, to: 2, unit: '%%' }, 'es', 'Potencia: 1 → 2 %%'],
      [{ parameter: 'constructor', to: 2 }, 'es', 'constructor: ? → 2'],
      [{ from: 1, to: 2 }, 'en', '?: 1 → 2'],
      [null, 'es', '?: ? → ?']
    ];
    for (const [item, language, expected] of cases) {
      assert.equal(view.change(item, language), expected, JSON.stringify(item) + ' ' + language);
    }
    assert.equal(view.parameter('frequency_khz', 'es'), 'Frecuencia (frequency_khz)');
    assert.equal(view.parameter('pulse_ns', 'en'), 'Pulse (pulse_ns)');
    assert.equal(view.parameter(undefined, 'en'), '?');
  });
});

test('NemraRecordView is frozen and cannot be replaced by the page', () => {
  withView((view, page) => {
    assert.ok(Object.isFrozen(view));
    const descriptor = Object.getOwnPropertyDescriptor(page.window, 'NemraRecordView');
    assert.equal(descriptor.writable, false);
    assert.equal(descriptor.configurable, false);
    const after = page.window.eval(`
      NemraRecordView = null;
      try { NemraRecordView.value = function () { return 'x'; }; } catch (e) {}
      try { delete window.NemraRecordView; } catch (e) {}
      NemraRecordView.value('silver', 'es', 'material');
    `);
    assert.equal(after, 'Plata');
    assert.throws(() => { 'use strict'; view.params = null; }, TypeError);
    assert.deepEqual(page.errors, []);
  });
});
