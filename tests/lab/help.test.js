'use strict';
// The Help page: it starts in the language the Lab page stored, switches
// every bilingual element, and writes the shared choice back.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { JSDOM } = require('jsdom');
const { openPage, setValue, ROOT, PROGRAM_VERSION } = require('./harness');

const KEY = 'nemra.ezcad2.language.v1';

function openHelp(options = {}) {
  return openPage({ ...options, page: 'ayuda-ezcad2.html' });
}

function state(page) {
  return {
    attribute: page.document.documentElement.lang,
    select: page.$('lang').value,
    stored: page.store()[KEY],
    heading: page.document.querySelector('h1').textContent
  };
}

test('the Help page starts in the stored language, else the system language, and stores it', () => {
  const reads = { locked: true };
  const throwingRead = { getItem: (key, real) => { if (reads.locked && key === KEY) throw new Error('locked'); return real(key); } };
  const cases = [
    { name: 'stored en', storage: { [KEY]: 'en' }, languages: ['es-MX'], want: 'en' },
    { name: 'stored es', storage: { [KEY]: 'es' }, languages: ['en-US'], want: 'es' },
    { name: 'nothing stored, es-MX', storage: {}, languages: ['es-MX'], want: 'es' },
    { name: 'nothing stored, pt-BR', storage: {}, languages: ['pt-BR'], want: 'en' },
    { name: 'empty text, Es-ES', storage: { [KEY]: '' }, languages: ['Es-ES'], want: 'es' },
    { name: 'stored EN', storage: { [KEY]: 'EN' }, languages: ['en-US'], want: 'es' },
    { name: 'stored fr', storage: { [KEY]: 'fr' }, languages: ['en-US'], want: 'es' },
    { name: 'storage refuses to read', storage: {}, languages: ['en-US'], hook: throwingRead, want: 'es' }
  ];
  for (const c of cases) {
    reads.locked = true;
    const page = openHelp({ storage: c.storage, languages: c.languages, storageHook: c.hook });
    reads.locked = false;
    const heading = c.want === 'en' ? 'Getting started' : 'Ayuda para comenzar';
    assert.deepEqual(state(page), { attribute: c.want, select: c.want, stored: c.want, heading }, c.name);
    assert.deepEqual(page.errors, [], c.name);
    page.close();
  }
});

// Every word of the page in both languages is held in tests/fixtures/labels.json
// (labels.test.js); here, what a switch does as a whole.
test('switching the Help language rewrites every bilingual element and stores the choice', () => {
  const page = openHelp({ storage: { [KEY]: 'es' } });
  const bilingual = [...page.document.querySelectorAll('[data-text]:not([data-text*="@"])')];
  assert.ok(bilingual.length > 40);
  const spanish = bilingual.map((element) => element.textContent);
  const fixed = [...page.document.querySelectorAll('body *')]
    .filter((e) => !e.closest('[data-text]:not([data-text*="@"])') && e.children.length === 0 && e.textContent.trim() !== '')
    .map((e) => [e, e.textContent]);

  const named = () => [...page.document.querySelectorAll('nav, [role="group"][aria-label], section[aria-label]')].map((e) => e.getAttribute('aria-label'));
  const notes = () => [...page.document.querySelectorAll('main .help-notes p')].map((p) => p.textContent.replace(/\s+/g, ' '));
  assert.deepEqual(named(), ['Contenido de la ayuda', 'Al final de la ayuda', 'Notas']);
  assert.equal(page.document.title, 'Lab Nemra EZCAD2 — Ayuda');
  assert.match(notes()[0], /^Preparar una prueba desde una hipótesis/);
  assert.match(notes()[1], /^Respaldo completo: el panel de respaldo descarga un solo archivo JSON\./);

  setValue(page, 'lang', 'en');
  assert.deepEqual(state(page), { attribute: 'en', select: 'en', stored: 'en', heading: 'Getting started' });
  // No element keeps its Spanish words, and none is left with a bare key.
  assert.deepEqual(bilingual.filter((element, i) => element.textContent === spanish[i] ||
    element.textContent === element.getAttribute('data-text').slice('help.'.length)), []);
  // One language at a time: the title, the landmarks' names and the two
  // closing notes follow the switch too.
  assert.equal(page.document.title, 'Lab Nemra EZCAD2 — Help');
  assert.deepEqual(named(), ['Help contents', 'End of help', 'Notes']);
  assert.deepEqual(notes(), [
    'Preparing a test from a hypothesis takes every setting from the original test identified in the exchange and applies only the adjustments you select; if that test cannot be identified, nothing is applied.',
    'Full backup: the backup panel downloads one JSON file. To restore, choose that file, review the detected sections and confirm: only completely empty sections are restored and existing data is never overwritten.'
  ]);
  // The term "Hatch:", the version line, a price and the phone number stay as they are.
  for (const [element, text] of fixed) assert.equal(element.textContent, text);
  assert.deepEqual(fixed.filter(([element]) => element.tagName !== 'SCRIPT').map(([, text]) => text), ['Español', 'English', 'LAB NEMRA · EZCAD2 · V' + PROGRAM_VERSION, 'Hatch:',
    '$650\u00A0MXN · 60\u00A0min', '+52 1 000 000 0000']);

  setValue(page, 'lang', 'es');
  assert.equal(state(page).stored, 'es');
  assert.deepEqual(bilingual.map((element) => element.textContent), spanish);
  assert.deepEqual(named(), ['Contenido de la ayuda', 'Al final de la ayuda', 'Notas']);
  assert.deepEqual(page.errors, []);
  page.close();
});

test('the Help page switches even when the language cannot be stored', () => {
  const page = openHelp({
    storage: { [KEY]: 'es' },
    storageHook: { setItem: () => { throw new Error('QuotaExceededError'); } }
  });
  setValue(page, 'lang', 'en');
  assert.equal(page.document.documentElement.lang, 'en');
  assert.equal(page.document.querySelector('h1').textContent, 'Getting started');
  assert.equal(page.store()[KEY], 'es');
  assert.match(page.$('langStatus').textContent,
    /^The chosen language could not be saved; the next start will use the previous one\. \[STORAGE_WRITE: \w+\]$/);
  assert.deepEqual(page.errors, []);
  page.close();
});

test('the Help page links back to the Lab, to its own cards, and out to the support chat', () => {
  const page = openHelp();
  const hrefs = [...page.document.querySelectorAll('.nav a')].map((a) => a.getAttribute('href'));
  assert.deepEqual(hrefs, ['lab-nemra-ezcad2.html', '#start', '#terms', '#faq', 'lab-nemra-ezcad2.html', '#start']);
  for (const id of ['start', 'terms', 'faq']) assert.ok(page.$(id).matches('.card.anchor'), id);
  assert.equal(page.document.querySelectorAll('#faq details').length, 5);
  assert.equal(page.document.querySelectorAll('#faq details[open]').length, 0);
  const contact = page.document.querySelector('a.contact-link');
  assert.match(contact.href, /^https:\/\/wa\.me\/\d+$/);
  assert.equal(contact.target, '_blank');
  assert.deepEqual(contact.rel.split(' ').sort(), ['noopener', 'noreferrer']);
  assert.equal(page.document.querySelectorAll('.service-prices > .service-item').length, 2);
  assert.match(page.document.querySelector('.payment-rule').textContent, /^PAGO ANTICIPADO:/);
  page.close();
});

// The markup reads correctly before any script runs: its Spanish words are
// the ones the page writes back in Spanish.
test('the Help markup holds the Spanish words its table writes', () => {
  const source = new JSDOM(fs.readFileSync(path.join(ROOT, 'pages', 'help.html'), 'utf8')).window.document;
  const words = (document) => [...document.querySelectorAll('[data-text]')].map((e) => {
    const name = e.getAttribute('data-text');
    const at = name.indexOf('@');
    return [name, at === -1 ? e.textContent : e.getAttribute(name.slice(at + 1))];
  });
  const page = openHelp({ storage: { [KEY]: 'en' } });
  setValue(page, 'lang', 'es');
  assert.deepEqual(words(page.document), words(source));
  page.close();
});
