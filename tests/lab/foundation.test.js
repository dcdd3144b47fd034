'use strict';
// The Lab page foundation: starting language and switching, the page-level
// and machine texts, the navigation bars and how-to boxes, and the markup
// the other modules rely on.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { JSDOM } = require('jsdom');
const { openPage, chooseLanguage, ROOT, PROGRAM_VERSION } = require('./harness');

const KEY = 'nemra.ezcad2.language.v1';
const PANELS = ['machineLab', 'materialLab', 'gridLab', 'experimentLab', 'libraryLab', 'bridgeLab', 'backupLab'];
const LINKS = [
  ['#machineLab', 'navMachine'], ['#materialLab', 'navMaterial'], ['#gridLab', 'navGrid'],
  ['#experimentLab', 'navTest'], ['#historyLab', 'navHistory'], ['#libraryLab', 'navLibrary'],
  ['#bridgeLab', 'navBridge'], ['ayuda-ezcad2.html', 'navHelp']
];

function lang(page) {
  return {
    attribute: page.document.documentElement.lang,
    select: page.$('language').value,
    stored: page.store()[KEY],
    title: page.document.querySelector('h1').textContent
  };
}

test('the starting language comes from the stored choice, else the system language, and is stored at once', () => {
  // The store refuses to read while the page starts, then opens for the checks.
  const reads = { locked: true };
  const throwingRead = { getItem: (key, real) => { if (reads.locked && key === KEY) throw new Error('locked'); return real(key); } };
  const cases = [
    { name: 'stored es, English system', storage: { [KEY]: 'es' }, languages: ['en-US'], want: 'es' },
    { name: 'stored en, Spanish system', storage: { [KEY]: 'en' }, languages: ['es-MX'], want: 'en' },
    { name: 'nothing stored, es-MX', storage: {}, languages: ['es-MX'], want: 'es' },
    { name: 'nothing stored, upper-case ES', storage: {}, languages: ['ES'], want: 'es' },
    { name: 'nothing stored, pt-BR', storage: {}, languages: ['pt-BR'], want: 'en' },
    { name: 'empty text, es-AR', storage: { [KEY]: '' }, languages: ['es-AR'], want: 'es' },
    { name: 'empty text, en-GB', storage: { [KEY]: '' }, languages: ['en-GB'], want: 'en' },
    { name: 'stored EN', storage: { [KEY]: 'EN' }, languages: ['en-US'], want: 'es' },
    { name: 'stored fr', storage: { [KEY]: 'fr' }, languages: ['en-US'], want: 'es' },
    { name: 'storage refuses to read', storage: {}, languages: ['en-US'], hook: throwingRead, want: 'es' }
  ];
  for (const c of cases) {
    reads.locked = true;
    const page = openPage({ storage: c.storage, languages: c.languages, storageHook: c.hook });
    reads.locked = false;
    const title = c.want === 'en' ? 'My Machine' : 'Mi Máquina';
    assert.deepEqual(lang(page), { attribute: c.want, select: c.want, stored: c.want, title }, c.name);
    assert.deepEqual(page.errors, [], c.name);
    page.close();
  }
});

test('switching the select relabels the page and the machine form, stores the choice and empties the machine status', () => {
  const page = openPage({ languages: ['es-MX'] });
  const status = page.$('status');
  status.textContent = 'Perfil guardado correctamente.';
  status.className = 'ok';

  chooseLanguage(page, 'en');
  assert.deepEqual(lang(page), { attribute: 'en', select: 'en', stored: 'en', title: 'My Machine' });
  const label = (id) => page.document.querySelector(`label[for="${id}"]`).textContent;
  assert.equal(label('language'), 'Language');
  assert.equal(label('lensX'), 'Lens field - width (mm)');
  assert.equal(page.$('source').options[0].textContent, 'Select');
  assert.equal(page.$('rotary').options[0].textContent, 'Not specified');
  assert.equal(page.$('name').placeholder, 'E.g. My 60\u00A0W fiber');
  assert.equal(page.$('lensY').placeholder, 'E.g. 110');
  assert.equal(page.document.querySelector('#machineForm button[type="submit"]').textContent, 'Save my machine');
  assert.equal(page.$('exportBtn').textContent, 'Export profile JSON');
  assert.equal(page.document.querySelector('main > p.muted:last-child').textContent,
    'Data is stored on this computer. Export a backup in case you change computers or delete the program data.');
  assert.equal(page.document.querySelector('header p.muted').textContent, 'Your technical profile for future tests.');
  assert.equal(status.textContent, '');
  assert.equal(status.className, '');

  chooseLanguage(page, 'es');
  assert.deepEqual(lang(page), { attribute: 'es', select: 'es', stored: 'es', title: 'Mi Máquina' });
  assert.equal(page.document.querySelector('main > p.muted:last-child').textContent,
    'Los datos se guardan en esta computadora. Exporta un respaldo para conservarlos si cambias de computadora o borras los datos del programa.');
  assert.equal(page.$('name').placeholder, 'Ej. Mi fibra 60\u00A0W');
  assert.deepEqual(page.errors, []);
  page.close();
});

test('a refused write of the language key does not stop the switch', () => {
  const page = openPage({
    storage: { [KEY]: 'es' },
    storageHook: { setItem: (key, value, real) => { if (key === KEY) throw new Error('QuotaExceededError'); return real(key, value); } }
  });
  chooseLanguage(page, 'en');
  assert.equal(page.document.documentElement.lang, 'en');
  assert.equal(page.document.querySelector('h1').textContent, 'My Machine');
  assert.equal(page.store()[KEY], 'es');
  assert.deepEqual(page.errors, []);
  page.close();
});

// The markup carries the Spanish texts so the page reads correctly before any
// script runs; they must be exactly what the modules that own them write back
// in Spanish.
test('the Spanish markup texts equal the texts written after a round trip through English', () => {
  const source = new JSDOM(fs.readFileSync(path.join(ROOT, 'pages', 'lab.html'), 'utf8')).window.document;
  const snapshot = (document) => ({
    texts: [...document.querySelectorAll('[data-text]:not([data-text*="@"])')].map((e) => [e.getAttribute('data-text'), e.textContent]),
    placeholders: [...document.querySelectorAll('[data-text$="@placeholder"]')].map((e) => e.getAttribute('placeholder')),
    names: [...document.querySelectorAll('[data-text$="@aria-label"]')].map((e) => e.getAttribute('aria-label'))
  });
  const page = openPage({ storage: { [KEY]: 'en' } });
  chooseLanguage(page, 'es');
  const written = snapshot(page.document);
  // The catalog adds its mode choice at start; the rest is the markup's.
  written.texts = written.texts.filter(([key]) => !key.startsWith('catalog.mode'));
  assert.ok(written.texts.length > 150 && written.placeholders.length > 10 && written.names.length === 3);
  assert.deepEqual(written, snapshot(source));
  page.close();
});

test('the page holds a banner, one navigation landmark and the seven panels in order, divided, six closing with a bar kept from the accessibility tree', () => {
  const page = openPage();
  const column = page.document.querySelector('body > div.page');
  assert.deepEqual([...column.children].map((e) => e.tagName), ['HEADER', 'NAV', 'MAIN']);
  const main = page.document.querySelector('main');
  const sequence = [...main.children].map((e) =>
    e.tagName === 'SECTION' ? e.id : e.tagName === 'HR' ? 'hr' : e.tagName + '.' + e.className);
  assert.deepEqual(sequence, [...PANELS.flatMap((id, i) => (i === 0 ? [id] : ['hr', id])), 'P.muted']);
  assert.equal(page.document.querySelectorAll('nav').length, 1);
  for (const id of PANELS) {
    const last = page.$(id).lastElementChild;
    assert.equal(last.matches('div.quick-nav[aria-hidden="true"]:not([aria-label])'), id !== 'backupLab', id);
  }
  const bars = page.document.querySelectorAll('.quick-nav');
  assert.equal(bars.length, 7);
  for (const bar of bars) {
    assert.equal(bar.querySelector('span.nav-caption').getAttribute('data-text'), 'navigation.navTitle');
    const links = [...bar.querySelectorAll('a')].map((a) => [a.getAttribute('href'), a.getAttribute('data-text')]);
    assert.deepEqual(links, LINKS.map(([href, key]) => [href, 'navigation.' + key]));
    // A link hidden from a screen reader must not take the focus either.
    const hidden = bar.getAttribute('aria-hidden') === 'true';
    assert.ok([...bar.querySelectorAll('a')].every((a) => (a.getAttribute('tabindex') === '-1') === hidden));
  }
  for (const anchor of ['#historyLab', ...PANELS.map((id) => '#' + id)]) {
    assert.ok(page.document.querySelector(anchor), anchor);
  }
  page.close();
});

test('ids are unique and every label names a control that exists', () => {
  const page = openPage();
  const ids = [...page.document.querySelectorAll('[id]')].map((e) => e.id);
  assert.deepEqual(ids.filter((id, i) => ids.indexOf(id) !== i), []);
  for (const label of page.document.querySelectorAll('label[for]')) {
    const control = page.$(label.htmlFor);
    assert.ok(control && /^(INPUT|SELECT|TEXTAREA)$/.test(control.tagName), label.htmlFor);
  }
  page.close();
});

const HOWTO = {
  es: {
    machineLab: ['¿Cómo usar Mi máquina?', 'Escribe lo que conozcas de tu equipo; puedes dejar campos vacíos.',
      'Pulsa «Guardar mi máquina». Los datos quedan en esta computadora.',
      'Usa «Exportar perfil JSON» para conservar una copia de respaldo.'],
    materialLab: ['¿Cómo utilizar las referencias?', 'Elige un material y el objetivo de marcado o grabado.',
      'Revisa el equipo de origen y la advertencia de compatibilidad de la referencia.',
      'Si hay valores utilizables, pulsa «Usar estos valores en Mis pruebas»; no son parámetros garantizados.'],
    gridLab: ['¿Cómo preparar una cuadrícula?',
      'En «Mis pruebas», escribe primero una potencia y velocidad de partida, o cárgalas desde Materiales.',
      'Vuelve aquí, ajusta las variaciones y pulsa «Generar cuadrícula 3 × 3».',
      'Selecciona una celda para enviarla a «Mis pruebas» o exporta el CSV. Usa muestras de descarte.'],
    test: ['¿Cómo registrar una prueba?', 'Indica el material, objetivo y los parámetros que realmente ensayaste.',
      'Tras la prueba física, escribe qué observaste; no es necesario rellenar todos los campos.',
      'Pulsa «Guardar prueba» y luego consulta el registro en «Bitácora».'],
    history: ['¿Cómo consultar tu bitácora?', 'Aquí aparecen las pruebas que guardaste y sus condiciones originales.',
      'Compara tus observaciones con los valores usados en cada prueba.',
      'Usa «Exportar bitácora JSON» en Mis pruebas para crear un respaldo; no depende de un servidor.']
  },
  en: {
    machineLab: ['How to use My machine', 'Enter the equipment details you know; every field may be left blank.',
      'Select “Save my machine”. The data stays on this computer.', 'Use “Export profile JSON” to keep a backup copy.'],
    materialLab: ['How to use reference settings', 'Choose a material and your marking or engraving goal.',
      'Review the reference machine and compatibility warnings.',
      'If settings are available, select “Use these settings in My tests”; results are not guaranteed.'],
    gridLab: ['How to prepare a test grid',
      'In “My tests”, first enter a starting power and speed, or load them from Materials.',
      'Return here, set the increments, then select “Generate 3 × 3 grid”.',
      'Select a cell to copy its settings to “My tests”, or export CSV. Use scrap samples.'],
    test: ['How to record a test', 'Enter the material, goal, and settings you actually tested.',
      'After the physical test, describe what happened; all fields are optional.',
      'Select “Save test”, then find the entry in the Journal.'],
    history: ['How to use your journal', 'Your saved tests and their original conditions appear here.',
      'Compare your observations with the settings used in each test.',
      'Use “Export journal JSON” in My tests for a backup; no server is needed.']
  }
};
const BAR = {
  es: { caption: 'NAVEGACIÓN RÁPIDA · disponible en cada sección',
    links: ['Mi máquina', 'Materiales', 'Cuadrícula', 'Mis pruebas', 'Bitácora', 'Mi biblioteca', 'Mi IA', 'Ayuda'] },
  en: { caption: 'QUICK NAVIGATION · available in every section',
    links: ['My machine', 'Materials', 'Test grid', 'My tests', 'Journal', 'My library', 'My AI', 'Help'] }
};
// Each bar's accessible name, top to bottom: the one navigation landmark is
// named; the six closing bars stand outside the accessibility tree.
const BAR_LABELS = {
  es: ['Navegación del laboratorio', null, null, null, null, null, null],
  en: ['Lab navigation', null, null, null, null, null, null]
};

function navigationTexts(page) {
  const box = (root) => {
    const heading = root.querySelector(':scope > h2, :scope > h3').textContent;
    return [heading, ...[...root.querySelectorAll(':scope > ol > li')].map((li) => li.textContent)];
  };
  const experimentBoxes = page.$('experimentLab').querySelectorAll(':scope > .lab-howto');
  return {
    howto: {
      machineLab: box(page.$('machineLab').querySelector('.lab-howto')),
      materialLab: box(page.$('materialLab').querySelector('.lab-howto')),
      gridLab: box(page.$('gridLab').querySelector('.lab-howto')),
      test: box(experimentBoxes[0]),
      history: box(experimentBoxes[1])
    },
    bars: [...page.document.querySelectorAll('.quick-nav')].map((bar) => ({
      caption: bar.querySelector('.nav-caption').textContent,
      label: bar.getAttribute('aria-label'),
      links: [...bar.querySelectorAll('a')].map((a) => a.textContent)
    })),
    fixedLine: page.document.querySelector('header small').textContent,
    consult: page.$('matConsult').textContent
  };
}

function expectedNavigation(language) {
  return {
    howto: HOWTO[language],
    bars: BAR_LABELS[language].map((label) => ({ caption: BAR[language].caption, label, links: BAR[language].links })),
    fixedLine: 'LAB NEMRA · EZCAD2 · V' + PROGRAM_VERSION,
    consult: language === 'en' ? 'Consult parameters' : 'Consultar parámetros'
  };
}

test('navigation bars and how-to boxes are written in the starting language and follow every switch', () => {
  for (const start of ['es', 'en']) {
    const page = openPage({ storage: { [KEY]: start } });
    assert.deepEqual(navigationTexts(page), expectedNavigation(start), 'at load in ' + start);
    const other = start === 'es' ? 'en' : 'es';
    chooseLanguage(page, other);
    assert.deepEqual(navigationTexts(page), expectedNavigation(other), 'after switching to ' + other);
    chooseLanguage(page, start);
    assert.deepEqual(navigationTexts(page), expectedNavigation(start), 'after switching back to ' + start);
    assert.deepEqual(page.errors, []);
    page.close();
  }
});

test('the named regions of the panels follow the language, as the markup starts them in Spanish', () => {
  const regions = (page) => [...page.document.querySelectorAll('section[aria-label]')].map((e) => e.getAttribute('aria-label'));
  const source = new JSDOM(fs.readFileSync(path.join(ROOT, 'pages', 'lab.html'), 'utf8')).window.document;
  const spanish = ['Procedencia de las pruebas', 'Revisión de hipótesis'];
  assert.deepEqual([...source.querySelectorAll('section[aria-label]')].map((e) => e.getAttribute('aria-label')), spanish);
  const page = openPage({ storage: { [KEY]: 'en' } });
  assert.deepEqual(regions(page), ['Test provenance', 'Hypothesis review']);
  chooseLanguage(page, 'es');
  assert.deepEqual(regions(page), spanish);
  page.close();
});

// A module writes the elements that name it, and no other: the same key
// under another module's name, or under none, is left alone.
test('a module relabels only the elements that name it', () => {
  const page = openPage({ storage: { [KEY]: 'es' } });
  const element = (attribute, name, words) => {
    const made = page.document.createElement('span');
    made.setAttribute(attribute, name);
    made.textContent = words;
    page.$('libraryLab').appendChild(made);
    return made;
  };
  const own = element('data-text', 'navigation.navHelp', 'Ayuda');
  const foreign = element('data-text', 'elsewhere.navHelp', 'texto de otro módulo');
  const prefixed = element('data-text', 'navigationx.navHelp', 'otro módulo de nombre parecido');
  const named = element('data-text', 'library.navHelp@aria-label', 'sin nombre');
  chooseLanguage(page, 'en');
  assert.equal(own.textContent, 'Help');
  assert.equal(foreign.textContent, 'texto de otro módulo');
  assert.equal(prefixed.textContent, 'otro módulo de nombre parecido');
  // A key its module's table lacks shows as the key, so the gap is seen;
  // words meant for an attribute leave the element's own alone.
  assert.equal(named.getAttribute('aria-label'), 'navHelp');
  assert.equal(named.textContent, 'sin nombre');
  assert.deepEqual(page.errors, []);
  page.close();
});
