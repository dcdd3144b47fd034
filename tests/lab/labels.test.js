'use strict';
// Every word the user reads on both pages, in both languages, against a table
// taken from the pages as they stood before their modules shared one way of
// naming what a language switch rewrites: an element's own text, its
// placeholder, its accessible name and its tooltip, found by its place in
// the page. A label that goes missing, moves or changes in either language
// fails here.
//
// After a deliberate change of wording, rewrite the table with
//   NEMRA_WRITE_LABELS=1 node --test tests/lab/labels.test.js
// and read its difference before committing it.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { openPage, chooseLanguage, setValue, generateGrid, PROGRAM_VERSION } = require('./harness');

const KEY = 'nemra.ezcad2.language.v1';
const TABLE = path.join(__dirname, '..', 'fixtures', 'labels.json');
const WRITE = process.env.NEMRA_WRITE_LABELS === '1';

/** Where an element stands: the nearest ancestor with an id, then the tag
 *  and place among same-tag siblings of each step down. */
function locator(element) {
  const steps = [];
  let node = element;
  while (node && node.nodeType === 1) {
    if (node.id) {
      steps.unshift('#' + node.id);
      break;
    }
    const parent = node.parentElement;
    if (!parent) {
      steps.unshift(node.tagName.toLowerCase());
      break;
    }
    const same = [...parent.children].filter((child) => child.tagName === node.tagName);
    steps.unshift(node.tagName.toLowerCase() + (same.length > 1 ? '[' + (same.indexOf(node) + 1) + ']' : ''));
    node = parent;
  }
  return steps.join('>');
}

const ATTRIBUTES = ['placeholder', 'aria-label', 'title'];

/** Every readable word of `root` (the whole document by default): the own
 *  text of each element (its text nodes, not its children's) and the named
 *  attributes, keyed by place. */
function words(document, root) {
  const out = {};
  const scope = root ? [root, ...root.querySelectorAll('*')] : [...document.querySelectorAll('*')];
  for (const element of scope) {
    if (element.tagName === 'SCRIPT' || element.tagName === 'STYLE') continue;
    const where = locator(element);
    const own = [...element.childNodes].filter((n) => n.nodeType === 3).map((n) => n.nodeValue).join('')
      .replace(/\s+/g, ' ').trim().split(PROGRAM_VERSION).join('{version}');
    if (own) out[where] = own;
    for (const name of ATTRIBUTES) {
      const value = element.getAttribute(name);
      if (value) out[where + '@' + name] = value;
    }
  }
  return out;
}

/** The two languages side by side: { place: [es, en] }. */
function sideBySide(es, en) {
  const out = {};
  for (const place of new Set([...Object.keys(es), ...Object.keys(en)])) out[place] = [es[place] ?? null, en[place] ?? null];
  return out;
}

// Each view: how to open it, what to take, and how to reach the other
// language (as the user does, through the page's select).
const VIEWS = {
  // The Lab page at start, its store empty.
  lab: {
    open: (language) => openPage({ storage: { [KEY]: language } }),
    take: (page) => words(page.document),
    choose: (page, language) => chooseLanguage(page, language)
  },
  // The grid panel once a grid is drawn: its table, its results journal.
  grid: {
    open: (language) => {
      const page = openPage({ storage: { [KEY]: language } });
      generateGrid(page, '50', '1000', '5', '100');
      return page;
    },
    take: (page) => words(page.document, page.$('gridLab')),
    choose: (page, language) => chooseLanguage(page, language)
  },
  help: {
    open: (language) => openPage({ page: 'ayuda-ezcad2.html', storage: { [KEY]: language } }),
    take: (page) => words(page.document),
    choose: (page, language) => setValue(page, 'lang', language)
  }
};

function readTable() {
  return JSON.parse(fs.readFileSync(TABLE, 'utf8'));
}

/** A view's three states from a start in `start`: at start, switched to
 *  the other language, switched back. */
function states(view, start) {
  const other = start === 'es' ? 'en' : 'es';
  const page = view.open(start);
  const taken = [view.take(page)];
  view.choose(page, other);
  taken.push(view.take(page));
  view.choose(page, start);
  taken.push(view.take(page));
  const errors = page.errors;
  page.close();
  return { taken, errors };
}

/** What the page shows, started in `start` and now in `language`, after
 *  `switched` switches or none: a status line keeps the words it was
 *  written in, or a switch clears it, as the table's entry says; a line
 *  that only answers a switch (the language's own) shows only after one. */
function expected(entry, start, language, switched) {
  const out = {};
  for (const [place, pair] of Object.entries(entry.words)) {
    let words = pair[language === 'es' ? 0 : 1];
    if (switched && entry.cleared.includes(place)) words = null;
    else if (switched && entry.kept.includes(place)) words = pair[start === 'es' ? 0 : 1];
    if (words !== null) out[place] = words;
  }
  if (switched) {
    for (const [place, pair] of Object.entries(entry.switched)) out[place] = pair[language === 'es' ? 0 : 1];
  }
  return out;
}

if (WRITE) {
  const table = {};
  for (const [name, view] of Object.entries(VIEWS)) {
    const es = states(view, 'es').taken;
    const en = states(view, 'en').taken;
    const words = {};
    for (const place of new Set([...Object.keys(es[0]), ...Object.keys(en[0])])) {
      words[place] = [es[0][place] ?? null, en[0][place] ?? null];
    }
    const entry = { words, cleared: [], kept: [], switched: {} };
    for (const place of Object.keys(words)) {
      if (en[1][place] === undefined && words[place][0] !== null) entry.cleared.push(place);
      else if (en[1][place] !== words[place][0] && en[1][place] === words[place][1]) entry.kept.push(place);
    }
    // Switched to Spanish from English (en[1]), to English from Spanish (es[1]).
    for (const place of Object.keys(en[1])) {
      if (!(place in words)) entry.switched[place] = [en[1][place], es[1][place] ?? null];
    }
    table[name] = entry;
  }
  fs.writeFileSync(TABLE, JSON.stringify(table, null, 1) + '\n');
}

test('every label reads as in the table in both languages: at start, after a switch and after switching back', () => {
  const table = readTable();
  for (const [name, view] of Object.entries(VIEWS)) {
    for (const start of ['es', 'en']) {
      const other = start === 'es' ? 'en' : 'es';
      const { taken, errors } = states(view, start);
      assert.deepEqual(taken[0], expected(table[name], start, start, false), `${name}: at start in ${start}`);
      assert.deepEqual(taken[1], expected(table[name], start, other, true), `${name}: switched to ${other}`);
      assert.deepEqual(taken[2], expected(table[name], start, start, true), `${name}: back in ${start}`);
      assert.deepEqual(errors, [], name);
    }
  }
});
