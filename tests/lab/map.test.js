'use strict';
// The library's results map: which matches become points and where, their
// colour by rating, the search and choices it follows, its keyboard path to
// a record's card, and the ratings marked on the drawn grid's cells.
process.env.TZ = 'UTC';

const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage, setValue, chooseLanguage, generateGrid } = require('./harness');

const EXPERIMENTS = 'nemra.ezcad2.experiments.v1';
const RESULTS = 'nemra.ezcad2.grid.results.v1';

// The plotting area of the drawing (its own units): speed runs from x = 46
// to 350, power from y = 200 up to 24. With speeds 200…1000 and powers
// 0…60 the scales end exactly there.
const x = (speed) => Math.round((46 + ((speed - 200) / 800) * 304) * 10) / 10;
const y = (power) => Math.round((200 - (power / 60) * 176) * 10) / 10;

// Each case: the stored record (a test or a cell, named by its material) and
// the point it must give, or null when it must stay off the map.
const CASES = [
  ['a test is a ring at its values', 'test', { power_percent: 20, speed_mm_s: 200 }, ['test', 20, 200]],
  ['a promising cell, top right', 'cell', { rating: 'good', power_percent: 60, speed_mm_s: 1000 }, ['good', 60, 1000]],
  ['an unsatisfactory cell', 'cell', { rating: 'bad', power_percent: 40, speed_mm_s: 600 }, ['bad', 40, 600]],
  ['an inconclusive cell', 'cell', { rating: 'uncertain', power_percent: 30, speed_mm_s: 400 }, ['uncertain', 30, 400]],
  ['an unrated cell', 'cell', { rating: 'pending', power_percent: 50, speed_mm_s: 800 }, ['pending', 50, 800]],
  ['a rating the page does not know shows as unrated', 'cell', { rating: 'excellent', power_percent: 45, speed_mm_s: 700 }, ['pending', 45, 700]],
  ['a cell without a rating shows as unrated', 'cell', { power_percent: 25, speed_mm_s: 300 }, ['pending', 25, 300]],
  ['a test without power is left out', 'test', { power_percent: null, speed_mm_s: 500 }, null],
  ['a test without a speed member is left out', 'test', { power_percent: 35 }, null],
  ['a speed stored as text is left out', 'cell', { rating: 'good', power_percent: 35, speed_mm_s: '800' }, null],
  ['a power beyond any number is left out', 'test', { power_percent: 'INFINITY', speed_mm_s: 500 }, null],
  ['a power above 100 % is left out', 'cell', { rating: 'good', power_percent: 100.5, speed_mm_s: 500 }, null],
  ['a speed of 0 is left out', 'test', { power_percent: 40, speed_mm_s: 0 }, null],
  ['power 0 and 100 % are settings', 'cell', { rating: 'bad', power_percent: 0, speed_mm_s: 1000 }, ['bad', 0, 1000]]
];

function storeOf(cases) {
  const tests = [];
  const cells = [];
  cases.forEach(([title, kind, values], index) => {
    const time = '2024-05-' + String(10 + index).padStart(2, '0') + 'T00:00:00.000Z';
    const base = { material: 'm' + index, goal: 'g' + index };
    if (kind === 'test') tests.push(Object.assign({ id: 't' + index, created_at: time }, base, values));
    else cells.push(Object.assign({ grid_key: '{"machine":"M"}', cell_id: '2-2', updated_at: time }, base, values));
  });
  // JSON has no infinite number; a restored file can still hold one this big.
  return {
    [EXPERIMENTS]: JSON.stringify(tests).replace('"INFINITY"', '1e999'),
    [RESULTS]: JSON.stringify(cells)
  };
}

/** Every point drawn, as [rating class, x, y] in paint order: one circle
 *  of radius r per point, in one path per class, each starting r left of
 *  its centre. */
function points(page) {
  const drawn = [];
  page.$('libraryMap').querySelectorAll('path.map-point').forEach((path) => {
    const mark = path.getAttribute('class').replace('map-point map-', '');
    for (const [, left, top, radius] of path.getAttribute('d').matchAll(/M(-?[\d.]+) (-?[\d.]+)a([\d.]+) /g)) {
      drawn.push([mark, Math.round((Number(left) + Number(radius)) * 10) / 10, Number(top)]);
    }
  });
  return drawn;
}

function titleOf(ring) {
  return ring.querySelector('title').textContent;
}

function key(page, element, name) {
  element.dispatchEvent(new page.window.KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true }));
}

function tabStop(page) {
  return page.$('libraryMap').querySelector('.map-cursor');
}

test('each match with a power and a speed is one point, placed by its values and coloured by its rating', () => {
  const page = openPage({ storage: storeOf(CASES) });
  const map = page.$('libraryMap');
  assert.equal(map.hidden, false);
  // Every case has a place of its own, so a point tells which case it is.
  const drawn = points(page).map((point) => point.join(' '));
  CASES.forEach(([title, , , expected]) => {
    if (expected !== null) assert.ok(drawn.includes([expected[0], x(expected[2]), y(expected[1])].join(' ')), title);
  });
  assert.equal(drawn.length, CASES.filter((entry) => entry[3] !== null).length, 'the left-out records have no point');
  assert.deepEqual(drawn.map((point) => point.split(' ')[0]),
    ['test', 'pending', 'pending', 'pending', 'uncertain', 'bad', 'bad', 'good'], 'tests beneath, promising on top');
  const ticks = [...map.querySelectorAll('.map-tick')].map((tick) => tick.textContent);
  assert.deepEqual(ticks, ['200', '400', '600', '800', '1000', '0', '20', '40', '60']);
  const axes = [...map.querySelectorAll('.map-axis')].map((label) => label.textContent);
  assert.deepEqual(axes, ['Velocidad (mm/s)', 'Potencia (%)']);
  assert.equal(map.querySelector('.lab-count').textContent,
    'Puntos en el mapa: 8 de 14. Sin potencia o velocidad válidas, fuera del mapa: 6.');
  assert.deepEqual([...map.querySelectorAll('.library-map-legend li')].map((item) => item.textContent),
    ['Prometedor', 'No satisfactorio', 'Inconcluso', 'Sin calificación', 'Prueba (sin calificación)']);
  assert.deepEqual(page.errors, []);
  page.close();
});

test('a point names its record in one line, in the current language', () => {
  const store = storeOf([
    ['', 'cell', { rating: 'good', material: 'brass', goal: 'engrave', power_percent: 42.5, speed_mm_s: 0.025 }],
    ['', 'test', { material: '', goal: 'Grabado', power_percent: 40, speed_mm_s: 800 }]
  ]);
  const page = openPage({ storage: store });
  const titles = () => {
    key(page, tabStop(page), 'Home');
    const slowest = titleOf(tabStop(page));
    key(page, tabStop(page), 'ArrowRight');
    return [slowest, titleOf(tabStop(page))];
  };
  assert.deepEqual(titles(), [
    'Latón · Grabar · 42.5\u00A0% · 0.025\u00A0mm/s · Prometedor',
    'Sin indicar · Grabado · 40\u00A0% · 800\u00A0mm/s · Prueba (sin calificación)'
  ]);
  assert.equal(tabStop(page).getAttribute('aria-label'), titleOf(tabStop(page)));
  chooseLanguage(page, 'en');
  assert.deepEqual(titles(), [
    'Brass · Engrave · 42.5\u00A0% · 0.025\u00A0mm/s · Promising',
    'Not specified · Grabado · 40\u00A0% · 800\u00A0mm/s · Test (no rating)'
  ]);
  const labels = [...page.$('libraryMap').querySelectorAll('.map-axis, .library-map-legend li, h3')].map((e) => e.textContent);
  assert.deepEqual(labels, ['Results map', 'Speed (mm/s)', 'Power (%)', 'Promising', 'Unsatisfactory', 'Inconclusive', 'Unrated', 'Test (no rating)']);
  page.close();
});

test('the map follows the search and the choices, and hides with fewer than two points', () => {
  const page = openPage({ storage: storeOf(CASES) });
  const state = () => page.$('libraryMap').hidden ? 'hidden' : points(page).map((point) => point[0]).sort().join(' ');
  const steps = [
    ['all records', '', 'all', 'all', 'bad bad good pending pending pending test uncertain'],
    ['grid cells only', '', 'cell', 'all', 'bad bad good pending pending pending uncertain'],
    ['tests only: one placed, the others lack a value', '', 'test', 'all', 'hidden'],
    ['promising: one placed, one with its speed as text, one above 100 %', '', 'all', 'good', 'hidden'],
    ['unrated, tests included; an unknown rating is not "unrated" to the choice', '', 'all', 'pending', 'pending pending test'],
    ['a search for one record', 'm4', 'all', 'all', 'hidden'],
    ['a search for nothing', 'zzz', 'all', 'all', 'hidden']
  ];
  for (const [title, term, type, rating, expected] of steps) {
    setValue(page, 'libraryType', type);
    setValue(page, 'libraryRating', rating);
    setValue(page, 'libraryQuery', term);
    assert.equal(state(), expected, title);
  }
  page.close();
});

test('a store the library cannot read hides the map', () => {
  const store = Object.assign(storeOf(CASES), { [RESULTS]: '{"not":"a list"}' });
  const page = openPage({ storage: store });
  assert.equal(page.$('libraryMap').hidden, true);
  assert.equal(page.$('libraryMap').children.length, 0);
  page.close();
});

test('the keyboard walks the points; a press brings the card into view, on the next page or by itself at the head', () => {
  // 250 unrated cells and one promising cell, the oldest: its card is on
  // the third page of the list, the 150th match on the second.
  const cells = [];
  for (let i = 0; i < 250; i += 1) {
    cells.push({ grid_key: 'k', cell_id: '1-1', material: 'm' + i, goal: '', rating: 'pending',
      power_percent: 30 + (i % 20), speed_mm_s: 500 + i, updated_at: new Date(Date.UTC(2024, 5, 1) + i * 1000).toISOString() });
  }
  cells.unshift({ grid_key: 'k', cell_id: '2-2', material: 'oldest', goal: '', rating: 'good', power_percent: 10,
    speed_mm_s: 100, updated_at: '2020-01-01T00:00:00.000Z' });
  const store = { [RESULTS]: JSON.stringify(cells) };
  const page = openPage({ storage: store });
  const scrolled = [];
  page.window.HTMLElement.prototype.scrollIntoView = function () { scrolled.push(this); };
  const listPresses = [];
  page.document.addEventListener('click', (event) => {
    if (event.target.closest && event.target.closest('#libraryList')) listPresses.push(event.target);
  });
  const before = page.store();

  // One tab stop, on the newest record; the arrows move it and the focus.
  assert.equal(page.$('libraryMap').querySelectorAll('[tabindex]').length, 1);
  const first = tabStop(page);
  assert.match(titleOf(first), /^m249 · /);
  assert.equal(first.getAttribute('role'), 'button');
  assert.equal(first.getAttribute('aria-label'), titleOf(first));
  first.focus();
  key(page, first, 'Home');
  const home = titleOf(tabStop(page));
  assert.equal(page.document.activeElement, tabStop(page));
  assert.equal(home, 'oldest · Sin indicar · 10\u00A0% · 100\u00A0mm/s · Prometedor');
  key(page, tabStop(page), 'ArrowLeft');
  assert.equal(titleOf(tabStop(page)), home, 'nothing lies left of the slowest point');
  key(page, tabStop(page), 'ArrowRight');
  assert.match(titleOf(tabStop(page)), / · 500\u00A0mm\/s · /);
  assert.equal(page.document.activeElement, tabStop(page), 'the focus follows');
  key(page, tabStop(page), 'ArrowLeft');
  assert.equal(titleOf(tabStop(page)), home);
  key(page, tabStop(page), 'ArrowUp');
  assert.match(titleOf(tabStop(page)), / · 30\u00A0% · /, 'the next power up');
  key(page, tabStop(page), 'ArrowDown');
  assert.equal(titleOf(tabStop(page)), home);
  assert.equal(page.$('libraryMap').querySelectorAll('[tabindex]').length, 1, 'still one tab stop');

  const list = page.$('libraryList');
  assert.equal(list.querySelectorAll('article').length, 100);
  key(page, tabStop(page), 'Enter');
  const found = list.querySelector('.library-found');
  assert.equal(found, list.firstElementChild, 'two pages ahead: the card alone, at the head of the list');
  assert.deepEqual([found.children[0].textContent, found.children[1].textContent],
    ['Elegido en el mapa; en la lista está más abajo.', 'Celda de cuadrícula · 2-2']);
  assert.equal(found.getAttribute('data-lib-match'), '250');
  assert.deepEqual(scrolled, [found]);
  assert.equal(list.querySelectorAll('article').length, 101, 'no page drawn for it');
  // Its reuse is a press inside the list, as for every card.
  found.querySelector('button').click();
  assert.equal(page.$('expMaterial').value, 'oldest');
  assert.equal(listPresses.length, 1);

  // The 150th match, cell 99: speed 599 mm/s, the 101st point across.
  key(page, tabStop(page), 'Home');
  for (let i = 0; i < 100; i += 1) key(page, tabStop(page), 'ArrowRight');
  assert.match(titleOf(tabStop(page)), /^m99 · Sin indicar · 49\u00A0% · 599\u00A0mm\/s · /);
  key(page, tabStop(page), ' ');
  const next = list.querySelector('.library-found');
  assert.equal(next.getAttribute('data-lib-match'), '150');
  assert.equal(list.querySelectorAll('.library-pinned').length, 0, 'the card shown by itself before is gone');
  assert.equal(list.querySelectorAll('article').length, 200, 'the next page was drawn');
  assert.equal(scrolled.at(-1), next);
  assert.equal(listPresses.length, 1, 'the page was drawn without a press inside the list');

  // End walks to the fastest point, the newest record; a press on the ring
  // moves the mark to its card, drawn on the first page.
  key(page, tabStop(page), 'End');
  assert.match(titleOf(tabStop(page)), /^m249 · /);
  tabStop(page).dispatchEvent(new page.window.MouseEvent('click', { bubbles: true }));
  assert.deepEqual([...page.$('libraryList').querySelectorAll('.library-found')].map((card) => card.getAttribute('data-lib-match')), ['0']);
  assert.deepEqual(page.store(), before, 'the map and the reuse write nothing');
  assert.deepEqual(page.errors, []);
  page.close();
});

test('values at the edge of what numbers hold leave the map drawable', () => {
  // A tiny spread at a huge magnitude, and a single value: the scales still
  // end, with a few ticks.
  for (const [power, speed] of [[[50, 50.0000000001], [99999.9999999, 100000]], [[40, 40], [800, 800]]]) {
    const store = storeOf([
      ['', 'test', { power_percent: power[0], speed_mm_s: speed[0] }],
      ['', 'test', { power_percent: power[1], speed_mm_s: speed[1] }]
    ]);
    const page = openPage({ storage: store });
    assert.equal(page.$('libraryMap').hidden, false, String(power));
    const ticks = page.$('libraryMap').querySelectorAll('.map-tick').length;
    assert.ok(ticks >= 2 && ticks <= 22, String(power) + ': ' + ticks);
    assert.deepEqual(page.errors, []);
    page.close();
  }
});

test('stored markup reaches the map only as text', () => {
  const store = storeOf([
    ['', 'test', { material: '<img src=x onerror="window.hit=1">', power_percent: 40, speed_mm_s: 800 }],
    ['', 'test', { goal: '<svg onload="window.hit=1">', power_percent: 41, speed_mm_s: 810 }]
  ]);
  const page = openPage({ storage: store });
  key(page, tabStop(page), 'Home');
  assert.match(titleOf(tabStop(page)), /^<img src=x/);
  assert.equal(page.$('libraryMap').querySelectorAll('img, svg svg').length, 0);
  assert.equal(page.window.hit, undefined);
  page.close();
});

// ---- Ratings on the drawn grid --------------------------------------------------

function marks(page) {
  return [...page.$('gridOutput').querySelectorAll('button[data-cell]')].map((button) => {
    const mark = button.querySelector('.grid-mark');
    const rated = [...button.classList].find((name) => name.startsWith('grid-rated-'));
    return mark ? button.getAttribute('data-cell') + ' ' + rated.slice(11) + ' ' + mark.textContent.replace(/\u00ad/g, '') : null;
  }).filter(Boolean);
}

function saveCell(page, cell, rating) {
  setValue(page, 'reviewCell', cell);
  setValue(page, 'reviewRating', rating);
  page.$('reviewSave').click();
}

test('the drawn grid shows each cell\'s stored rating, after generating, saving, pressing a cell and a language change', () => {
  const page = openPage();
  setValue(page, 'expMaterial', 'Acero 304');
  generateGrid(page, '40', '800', '5', '100');
  assert.deepEqual(marks(page), [], 'a new grid has nothing to show');
  saveCell(page, '1-1', 'good');
  saveCell(page, '2-3', 'bad');
  saveCell(page, '3-2', 'uncertain');
  saveCell(page, '3-3', 'pending');
  const rated = ['1-1 good Prometedor', '2-3 bad No satisfactorio', '3-2 uncertain Inconcluso', '3-3 pending Sin probar'];
  assert.deepEqual(marks(page), rated, 'after each save');
  saveCell(page, '2-3', 'good');
  rated[1] = '2-3 good Prometedor';
  assert.deepEqual(marks(page), rated, 'a changed rating replaces the mark');

  page.$('gridOutput').querySelector('button[data-cell="2-2"]').click();
  assert.deepEqual(marks(page), rated, 'after the generator redraws the table for a press');
  assert.equal(page.$('gridOutput').querySelector('button[data-cell="1-1"]').textContent, '1-135% · 700Prome\u00adtedor');

  chooseLanguage(page, 'en');
  assert.deepEqual(marks(page), ['1-1 good Promising', '2-3 good Promising', '3-2 uncertain Inconclusive', '3-3 pending Not tested']);
  chooseLanguage(page, 'es');

  setValue(page, 'expMaterial', 'Acero 316');
  generateGrid(page, '40', '800', '5', '100');
  assert.deepEqual(marks(page), [], 'another material is another grid');
  setValue(page, 'expMaterial', 'Acero 304');
  generateGrid(page, '40', '800', '5', '100');
  assert.deepEqual(marks(page), rated, 'the same grid generated again');
  assert.deepEqual(page.errors, []);
  page.close();
});

test('a new page run marks a re-generated grid from the stored journal; unreadable rows mark nothing', () => {
  const page = openPage();
  setValue(page, 'expMaterial', 'Latón');
  generateGrid(page, '40', '800', '5', '100');
  saveCell(page, '2-2', 'good');
  const stored = JSON.parse(page.store()[RESULTS]);
  page.close();
  stored.push(7, null, { grid_key: stored[0].grid_key, cell_id: '1-1', rating: '<b>x</b>' });
  const again = openPage({ storage: { [RESULTS]: JSON.stringify(stored) } });
  setValue(again, 'expMaterial', 'Latón');
  generateGrid(again, '40', '800', '5', '100');
  assert.deepEqual(marks(again), ['2-2 good Prometedor']);
  assert.deepEqual(again.errors, []);
  again.close();
});

test('records at the same setting are counted at their point, the walk reaches each one, and a crowded map stays legible', () => {
  const same = { power_percent: 40, speed_mm_s: 800 };
  const store = storeOf([
    ['', 'test', same], ['', 'test', same], ['', 'cell', Object.assign({ rating: 'good' }, same)],
    ['', 'test', { power_percent: 20, speed_mm_s: 200 }],
    ['', 'cell', { rating: 'bad', power_percent: 60, speed_mm_s: 1000 }],
    ['', 'cell', { rating: 'bad', power_percent: 60, speed_mm_s: 1000 }]
  ]);
  const page = openPage({ storage: store });
  const map = page.$('libraryMap');
  // The largest stack first, its number just beside its ring (radius 5 + 2)
  // at the upper right of a drawn point.
  const drawn = points(page);
  const labels = [...map.querySelectorAll('.map-stack-count')];
  assert.deepEqual(labels.map((label) => label.textContent), ['3', '2']);
  labels.forEach((label) => {
    const at = [Number(label.getAttribute('x')) - 8, Number(label.getAttribute('y')) + 7];
    assert.ok(drawn.some((point) => Math.abs(point[1] - at[0]) < 0.2 && Math.abs(point[2] - at[1]) < 0.2), label.textContent);
  });
  assert.equal(map.querySelectorAll('path.map-stack').length, 1);
  assert.equal(map.querySelector('.library-map-note').textContent,
    'Un número junto a un punto dice cuántos registros tienen esa misma velocidad y potencia.');

  // Walking across by speed meets every record once, the shared ones named as such.
  key(page, tabStop(page), 'Home');
  const seen = [titleOf(tabStop(page))];
  for (let i = 1; i < 6; i += 1) {
    key(page, tabStop(page), 'ArrowRight');
    seen.push(titleOf(tabStop(page)));
  }
  assert.equal(new Set(seen).size, 6, 'six records, six stops: ' + seen.join(' | '));
  assert.equal(seen.filter((title) => title.endsWith(' · 3 registros en este punto')).length, 3);
  assert.equal(seen.filter((title) => title.endsWith(' · 2 registros en este punto')).length, 2);
  assert.equal(seen.filter((title) => /registros en este punto$/.test(title)).length, 5);

  chooseLanguage(page, 'en');
  assert.equal(page.$('libraryMap').querySelector('.library-map-note').textContent,
    'A number beside a point says how many records share that speed and power.');
  page.close();

  // A thousand records on forty settings: every setting has its ring, the
  // points let those beneath show through, and only the largest stacks carry numbers.
  const many = Array.from({ length: 1000 }, (_, i) => ['', 'test', { power_percent: 10 + (i % 40), speed_mm_s: 500 }]);
  const crowded = openPage({ storage: storeOf(many) });
  const drawing = crowded.$('libraryMap').querySelector('svg');
  assert.ok(drawing.classList.contains('library-map-crowded'));
  assert.equal(crowded.$('libraryMap').querySelector('path.map-stack').getAttribute('d').match(/M/g).length, 40);
  assert.equal(crowded.$('libraryMap').querySelectorAll('.map-stack-count').length, 24);
  assert.deepEqual(crowded.errors, []);
  crowded.close();
});
