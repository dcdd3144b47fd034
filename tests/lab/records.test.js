'use strict';
// The record owners: every stored key is a backup section, every write path
// announces what it added and removed (and a refused write announces
// nothing), and the library redraws on the changes it shows, keeping the
// user's search and opened pages.

const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage, setValue, submit, generateGrid } = require('./harness');

const CHANGED = 'nemra:records-changed';

function listen(page) {
  const seen = [];
  page.document.addEventListener(CHANGED, (event) => {
    seen.push({ key: event.detail.key, added: Array.from(event.detail.added), removed: Array.from(event.detail.removed) });
  });
  return seen;
}

function stored(page, key) {
  return JSON.parse(page.store()[key] || '[]');
}

function saveTest(page, material) {
  setValue(page, 'expMaterial', material);
  setValue(page, 'expPower', '40');
  submit(page, 'expForm');
}

function deleteFirstTest(page) {
  page.$('expList').querySelector('article button').click();
}

function rateCell(page, cell, rating) {
  setValue(page, 'reviewCell', cell);
  setValue(page, 'reviewRating', rating);
  page.$('reviewSave').click();
}

function saveExchange(page) {
  setValue(page, 'bridgeQuestion', '¿Qué ajusto?');
  page.$('bridgeMake').click();
  setValue(page, 'bridgeAnswer', 'sin contrato');
  page.$('bridgeSave').click();
}

function deleteFirstExchange(page) {
  Array.from(page.$('bridgeHistory').querySelectorAll('button')).find((button) => button.textContent === 'Eliminar').click();
}

test('every stored key is a backup section, in the key table\'s order', () => {
  const page = openPage();
  const Lab = page.window.NemraLab;
  const keys = Object.values(Lab.KEYS);
  assert.deepEqual(Array.from(Lab.records.SECTIONS, (section) => section.key), keys);
  for (const section of Lab.records.SECTIONS) {
    assert.ok(['machine', 'language', 'records', 'strings'].includes(section.shape), section.key);
    assert.ok(section.es && section.en, section.key);
  }
  page.close();
});

test('each write path announces once, synchronously, the ids it added and removed', () => {
  const page = openPage();
  const K = page.window.NemraLab.KEYS;
  const seen = listen(page);
  // [what the user does, the events it sends, built from what was stored]
  const rows = [
    ['a test saved', () => saveTest(page, 'Acero'), () => {
      const id = stored(page, K.experiments)[0].id;
      return [{ key: K.experiments, added: [id], removed: [] }, { key: K.evidence, added: [id], removed: [] }];
    }],
    ['a test deleted', () => {
      const id = stored(page, K.experiments)[0].id;
      deleteFirstTest(page);
      return () => [{ key: K.experiments, added: [], removed: [id] }];
    }],
    ['a cell rated', () => { generateGrid(page, '40', '800', '5', '100'); rateCell(page, '1-1', 'good'); }, () => {
      const row = stored(page, K.gridResults)[0];
      return [{ key: K.gridResults, added: [row.grid_key + '/1-1'], removed: [] }];
    }],
    ['the same cell rated again', () => rateCell(page, '1-1', 'bad'), () => {
      const row = stored(page, K.gridResults)[0];
      return [{ key: K.gridResults, added: [row.grid_key + '/1-1'], removed: [row.grid_key + '/1-1'] }];
    }],
    ['an exchange saved', () => saveExchange(page), () => {
      return [{ key: K.bridge, added: [stored(page, K.bridge)[0].id], removed: [] }];
    }],
    ['an exchange deleted', () => {
      const id = stored(page, K.bridge)[0].id;
      deleteFirstExchange(page);
      return () => [{ key: K.bridge, added: [], removed: [id] }];
    }]
  ];
  for (const [title, act, expected] of rows) {
    seen.length = 0;
    const early = act();
    const events = (typeof early === 'function' ? early : expected)();
    assert.deepEqual(seen, events, title);
  }
  assert.deepEqual(page.errors, []);
  page.close();
});

test('a refused write announces nothing and the library keeps what it showed', () => {
  const page = openPage({ refuseWrites: 'nemra.ezcad2.experiments.v1' });
  const seen = listen(page);
  saveTest(page, 'Acero');
  assert.deepEqual(seen, []);
  assert.equal(page.$('librarySummary').textContent, 'Registros: 0 / 0');
  page.close();
});

test('the library shows a test saved or deleted and a rating saved at once, with the search and opened pages kept', () => {
  const tests = Array.from({ length: 150 }, (_, i) => ({
    id: 't' + i, created_at: '2024-01-01T00:00:' + String(i % 60).padStart(2, '0') + '.' + String(i).padStart(3, '0') + 'Z',
    material: 'Acero', goal: 'Marcar', power_percent: 40, observation: ''
  }));
  const page = openPage({ storage: { 'nemra.ezcad2.experiments.v1': JSON.stringify(tests) } });
  const summary = () => page.$('librarySummary').textContent;
  const cards = () => page.$('libraryList').querySelectorAll('article').length;
  setValue(page, 'libraryQuery', 'acero');
  assert.equal(summary(), 'Registros: 150 / 150');
  page.$('libraryList').querySelector('.lab-more').click();
  assert.equal(cards(), 150, 'opened to the second page');

  saveTest(page, 'Acero');
  assert.equal(summary(), 'Registros: 151 / 151', 'a test saved');
  assert.equal(page.$('libraryQuery').value, 'acero', 'the search stays');
  assert.equal(cards(), 151, 'the opened pages stay');

  saveTest(page, 'Latón');
  assert.equal(summary(), 'Registros: 151 / 152', 'a test the search leaves out still counts');

  deleteFirstTest(page);
  assert.equal(summary(), 'Registros: 151 / 151', 'a test deleted');

  setValue(page, 'libraryQuery', '');
  generateGrid(page, '40', '800', '5', '100');
  rateCell(page, '1-1', 'good');
  assert.equal(summary(), 'Registros: 152 / 152', 'a rating saved');
  assert.deepEqual(page.errors, []);
  page.close();
});
