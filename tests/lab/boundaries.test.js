'use strict';
// What keeps the page modules apart, read from their source: stored data is
// reached through the record owners alone, and a module reads or writes only
// the elements of its own panel. A module that needs another's form or list
// asks that module's public functions.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { JSDOM } = require('jsdom');

const ROOT = path.resolve(__dirname, '..', '..');
const LAB = path.join(ROOT, 'lab');

function sources() {
  const files = [];
  for (const folder of fs.readdirSync(LAB)) {
    for (const name of fs.readdirSync(path.join(LAB, folder))) {
      if (name.endsWith('.js')) files.push({ folder, file: folder + '/' + name, text: fs.readFileSync(path.join(LAB, folder, name), 'utf8') });
    }
  }
  return files;
}

/** The text with its comments blanked, so that a comment naming a function is no call. */
function code(text) {
  return text.replace(/\/\*[\s\S]*?\*\//g, '').replace(/(^|[^:'"\\])\/\/.*$/gm, '$1');
}

test('stored data is reached through the record owners alone', () => {
  // [what is looked for, the files allowed to use it]
  const rules = [
    [/\blocalStorage\b|\bsessionStorage\b/, ['common/store-backend.js']],
    [/\bNemraRecordStore\b/, ['common/store-backend.js']],
    [/\bNemraStorageBackend\b/, ['common/store-backend.js', 'common/records.js']],
    [/\.(getItem|setItem|removeItem|setMany|moveIn)\s*\(/, ['common/store-backend.js', 'common/records.js']],
    [/\bLab\.store\b|\bNemraLab\.store\b|\bNemraStore\b/, []]
  ];
  const found = [];
  for (const source of sources()) {
    const body = code(source.text);
    for (const [pattern, allowed] of rules) {
      if (pattern.test(body) && !allowed.includes(source.file)) found.push(source.file + ': ' + pattern);
    }
  }
  assert.deepEqual(found, []);
});

// Each folder of lab/ draws one panel of the page; lab/common, the page's
// own header and foot.
const PANEL_OF = {
  machine: 'machineLab', catalog: 'materialLab', grid: 'gridLab', notebook: 'experimentLab',
  library: 'libraryLab', bridge: 'bridgeLab', backup: 'backupLab'
};

function idsByPanel() {
  const document = new JSDOM(fs.readFileSync(path.join(ROOT, 'pages', 'lab.html'), 'utf8')).window.document;
  const owner = new Map();
  for (const element of document.querySelectorAll('[id]')) {
    const panel = element.closest('section.panel');
    owner.set(element.id, panel ? panel.id : 'page');
  }
  return owner;
}

test('a module reads and writes only the elements of its own panel', () => {
  const owner = idsByPanel();
  // The notebook's form ids first: the form is the one most wanted elsewhere.
  const formIds = ['expForm', 'expMaterial', 'expGoal', 'expPower', 'expSpeed', 'expFrequency', 'expPulse', 'expHatch',
    'expPasses', 'expObservation', 'nemraEvidenceType'];
  for (const id of formIds) assert.equal(owner.get(id), 'experimentLab', id);
  const found = [];
  for (const source of sources()) {
    const own = source.folder === 'common' ? 'page' : PANEL_OF[source.folder];
    assert.ok(own, 'a panel for ' + source.folder);
    const body = code(source.text);
    const named = [];
    // An id handed to a lookup, or named in a selector.
    for (const match of body.matchAll(/\b(?:getElementById|byId|fieldValue|fieldText|setField|numberOrNull)\(\s*'([\w-]+)'/g)) {
      named.push(match[1]);
    }
    for (const match of body.matchAll(/querySelector(?:All)?\(\s*'([^']*)'/g)) {
      for (const id of match[1].matchAll(/#([\w-]+)/g)) named.push(id[1]);
    }
    // The form's ids, wherever they are written: kept in a table and looked
    // up later is a read all the same.
    for (const match of body.matchAll(/'([\w-]+)'/g)) if (formIds.includes(match[1])) named.push(match[1]);
    for (const id of new Set(named)) {
      if (owner.has(id) && owner.get(id) !== own) found.push(source.file + ': ' + id + ' of ' + owner.get(id));
    }
  }
  assert.deepEqual(found, []);
});

test('no file of lab/ runs past 600 lines', () => {
  const long = sources().map((source) => [source.file, source.text.split('\n').length])
    .filter(([, lines]) => lines > 600);
  assert.deepEqual(long, []);
});

test('every file of lab/ opens with what it publishes, sends and listens to', () => {
  const missing = sources().filter((source) => {
    const header = (source.text.match(/^\/\*[\s\S]*?\*\//) || [''])[0];
    return !/Publishes/.test(header) || !/Sends|sends/.test(header) || !/Listens|listens/.test(header);
  }).map((source) => source.file);
  assert.deepEqual(missing, []);
});
