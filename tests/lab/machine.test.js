'use strict';
// Machine profile: the read-only loader over every kind of stored document,
// the saved and exported document shapes, and writes that fail without
// losing anything.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage, setValue, submit, chooseLanguage, downloadText } = require('./harness');

const KEY = 'nemra.ezcad2.machine.v1';
const SCHEMA = 'nemra.ezcad2.machine';
const ES = {
  restored: 'Perfil recuperado.',
  partial: 'Perfil recuperado parcialmente. Revisa los campos indicados antes de guardar. Campos por revisar: ',
  invalid: 'El perfil guardado no tiene el formato esperado. No se ha modificado. [PROFILE_PARSE: ',
  nothing: 'No hay perfil guardado en este origen.',
  retry: 'Reintentar recuperación (sin guardar)',
  backup: 'Descargar perfil original'
};
const FORM_IDS = ['name', 'source', 'power', 'model', 'lensX', 'lensY', 'version', 'rotary', 'notes'];
const START = { name: '', source: '', power: '', model: '', lensX: '', lensY: '', version: '', rotary: 'unknown', notes: '' };
const ISO = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/;

function profile(members) {
  return JSON.stringify(Object.assign({ schema: SCHEMA, schema_version: 1 }, members));
}

function formValues(page) {
  const out = {};
  for (const id of FORM_IDS) out[id] = page.$(id).value;
  return out;
}

/** The on-demand buttons in document order after the status line. */
function extraButtons(page) {
  const out = [];
  for (let node = page.$('status').nextElementSibling; node; node = node.nextElementSibling) {
    if (node.id === 'machineRetryProfile' || node.id === 'machineBackupOriginal') {
      out.push({ id: node.id, text: node.textContent, hidden: node.hidden });
    }
  }
  return out;
}


const RETRY = { id: 'machineRetryProfile', text: ES.retry, hidden: false };
const BACKUP = { id: 'machineBackupOriginal', text: ES.backup, hidden: false };

// Each case: the stored text, the expected status, the form afterwards and the
// on-demand buttons. Every case also proves that loading left the text as it was.
const LOAD_CASES = [
  {
    title: 'a complete profile fills every field',
    stored: profile({ ezcad_version: '2.14.11', saved_at: '2024-01-01T00:00:00.000Z', name: 'Fibra 60', source: 'mopa', power: 60, model: 'JPT M7', lensX: 110, lensY: 110.5, rotary: 'yes', notes: 'línea 1\nlínea 2' }),
    status: ES.restored, kind: 'ok',
    form: { name: 'Fibra 60', source: 'mopa', power: '60', model: 'JPT M7', lensX: '110', lensY: '110.5', version: '2.14.11', rotary: 'yes', notes: 'línea 1\nlínea 2' },
    buttons: []
  },
  {
    title: 'a power stored as the text "60" reads as 60',
    stored: profile({ power: '60' }),
    status: ES.restored, kind: 'ok', form: { power: '60' }, buttons: []
  },
  {
    title: 'a power with a leading space is listed and left empty',
    stored: profile({ power: ' 60', name: 'kept' }),
    status: ES.partial + 'power', kind: 'error', form: { power: '', name: 'kept' }, buttons: [BACKUP]
  },
  {
    title: 'a hexadecimal power is listed and left empty',
    stored: profile({ power: '0x10' }),
    status: ES.partial + 'power', kind: 'error', form: { power: '' }, buttons: [BACKUP]
  },
  {
    title: 'a power of 0 breaks the lower bound',
    stored: profile({ power: 0 }),
    status: ES.partial + 'power', kind: 'error', form: { power: '' }, buttons: [BACKUP]
  },
  {
    title: 'lens fields above 2000 and below 1 are listed; an exponent reads as a number',
    stored: profile({ lensX: 2001, lensY: 0.5, power: '1e3' }),
    status: ES.partial + 'lensX, lensY', kind: 'error', form: { lensX: '', lensY: '', power: '1e3' }, buttons: [BACKUP]
  },
  {
    title: 'unknown source and rotary values fall back to their defaults, listed in field order',
    stored: profile({ rotary: 'maybe', source: 'diode', power: 'sixty' }),
    status: ES.partial + 'source, power, rotary', kind: 'error', form: { source: '', rotary: 'unknown', power: '' }, buttons: [BACKUP]
  },
  {
    title: 'an empty rotary is "unknown" without a problem',
    stored: profile({ rotary: '', source: null }),
    status: ES.restored, kind: 'ok', form: { rotary: 'unknown', source: '' }, buttons: []
  },
  {
    title: 'notes with CR LF are shown with LF and listed',
    stored: profile({ notes: 'uno\r\ndos' }),
    status: ES.partial + 'notes', kind: 'error', form: { notes: 'uno\ndos' }, buttons: [BACKUP]
  },
  {
    title: 'a one-line field drops a line break and is listed, except the version field',
    stored: profile({ name: 'mi\nmáquina', ezcad_version: '2.14\n.10' }),
    status: ES.partial + 'name', kind: 'error', form: { name: 'mimáquina', version: '2.14.10' }, buttons: [BACKUP]
  },
  {
    title: 'a version that is not text is listed; booleans and numbers become words',
    stored: profile({ ezcad_version: 2.14, name: true, model: 7 }),
    status: ES.partial + 'version', kind: 'error', form: { version: '', name: 'true', model: '7' }, buttons: [BACKUP]
  },
  {
    title: 'a list or object where a text belongs is listed, not shown as "[object Object]"',
    stored: profile({ name: { first: 'x' }, model: ['a', 'b'] }),
    status: ES.partial + 'name, model', kind: 'error', form: { name: '', model: '' }, buttons: [BACKUP]
  },
  {
    title: 'a legacy profile without schema_version carries its version under "version"',
    stored: JSON.stringify({ schema: SCHEMA, version: '2.7.6', name: 'Vieja' }),
    status: ES.restored, kind: 'ok', form: { version: '2.7.6', name: 'Vieja' }, buttons: []
  },
  {
    title: 'ezcad_version wins over a legacy version',
    stored: profile({ ezcad_version: '3.0', version: '2.7.6' }),
    status: ES.restored, kind: 'ok', form: { version: '3.0' }, buttons: []
  },
  {
    title: 'schema_version 2 is not supported',
    stored: profile({ schema_version: 2, name: 'futuro' }),
    status: ES.invalid + 'UNSUPPORTED_SCHEMA_VERSION]', kind: 'error', form: {}, buttons: [RETRY, BACKUP]
  },
  {
    title: 'schema_version as the text "1" is not supported',
    stored: profile({ schema_version: '1', name: 'texto' }),
    status: ES.invalid + 'UNSUPPORTED_SCHEMA_VERSION]', kind: 'error', form: {}, buttons: [RETRY, BACKUP]
  },
  {
    title: 'another schema is incompatible',
    stored: JSON.stringify({ schema: 'nemra.ezcad2.other', name: 'otro' }),
    status: ES.invalid + 'INCOMPATIBLE_PROFILE]', kind: 'error', form: {}, buttons: [RETRY, BACKUP]
  },
  {
    title: 'an array is incompatible',
    stored: JSON.stringify([{ schema: SCHEMA }]),
    status: ES.invalid + 'INCOMPATIBLE_PROFILE]', kind: 'error', form: {}, buttons: [RETRY, BACKUP]
  },
  {
    title: 'a JSON text is incompatible',
    stored: '"nemra.ezcad2.machine"',
    status: ES.invalid + 'INCOMPATIBLE_PROFILE]', kind: 'error', form: {}, buttons: [RETRY, BACKUP]
  },
  {
    title: 'JSON null is incompatible',
    stored: 'null',
    status: ES.invalid + 'INCOMPATIBLE_PROFILE]', kind: 'error', form: {}, buttons: [RETRY, BACKUP]
  },
  {
    title: 'invalid JSON is reported with the parser\'s own message',
    stored: '{"schema": "nemra.ezcad2.machine", "name": ',
    status: null, kind: 'error', form: {}, buttons: [RETRY, BACKUP]
  },
  {
    title: 'nothing stored: a first start, greeted by a neutral note and no retry',
    stored: null,
    status: ES.nothing, kind: 'lab-muted', form: {}, buttons: []
  },
  {
    title: 'an empty text counts as nothing stored',
    stored: '',
    status: ES.nothing, kind: 'lab-muted', form: {}, buttons: []
  }
];

test('loading a stored profile: every case reports, fills and leaves the stored text byte-identical', () => {
  for (const c of LOAD_CASES) {
    const page = openPage({ storage: c.stored === null ? {} : { [KEY]: c.stored } });
    let expected = c.status;
    if (expected === null) {
      let message = 'ERROR';
      try { page.window.JSON.parse(c.stored); } catch (error) { message = error.message; }
      expected = ES.invalid + message + ']';
    }
    assert.equal(page.$('status').textContent, expected, c.title);
    assert.ok(page.$('status').classList.contains(c.kind), c.title + ': class');
    assert.deepEqual(formValues(page), Object.assign({}, START, c.form), c.title + ': form');
    assert.deepEqual(extraButtons(page), c.buttons, c.title + ': buttons');
    assert.equal(page.window.localStorage.getItem(KEY), c.stored, c.title + ': stored text');
    assert.deepEqual(page.errors, [], c.title);
    page.close();
  }
});

test('a storage that cannot be read is reported by error name, with only the retry button', () => {
  const page = openPage({
    storageHook: {
      getItem(key, real) {
        if (key === KEY) { const e = new Error('denied'); e.name = 'SecurityError'; throw e; }
        return real(key);
      }
    }
  });
  assert.equal(page.$('status').textContent, 'No se pudo recuperar el perfil guardado. [STORAGE_READ: SecurityError]');
  assert.ok(page.$('status').classList.contains('error'));
  assert.deepEqual(extraButtons(page), [RETRY]);
  page.close();
});

test('retry loads again: a clean load hides it, a later failure shows it again relabelled', () => {
  const page = openPage({ storage: { [KEY]: '{broken' } });
  assert.deepEqual(extraButtons(page).map((button) => button.id), ['machineRetryProfile', 'machineBackupOriginal']);
  page.window.localStorage.setItem(KEY, profile({ name: 'Nueva' }));
  page.$('machineRetryProfile').click();
  assert.equal(page.$('status').textContent, ES.restored);
  assert.equal(page.$('name').value, 'Nueva');
  assert.equal(page.$('machineRetryProfile').hidden, true);

  chooseLanguage(page, 'en');
  page.window.localStorage.setItem(KEY, '{broken');
  page.$('machineRetryProfile').click();
  assert.match(page.$('status').textContent, /^The stored profile has an unexpected format\. It has not been modified\. \[PROFILE_PARSE: .+\]$/);
  assert.equal(page.$('name').value, 'Nueva', 'a failed load leaves the form as it was');
  assert.deepEqual(extraButtons(page), [
    { id: 'machineRetryProfile', text: 'Retry recovery (read-only)', hidden: false },
    { id: 'machineBackupOriginal', text: 'Download original profile', hidden: false }
  ]);
  assert.equal(page.window.localStorage.getItem(KEY), '{broken');
  page.close();
});

test('the retry stands only while a stored profile cannot be read: a save or a load that succeeds hides it', () => {
  // Each case: what is stored at start, what the user does next, and
  // whether the retry stands afterwards.
  const cases = [
    ['a first start, then a save', null, 'save', false],
    ['an unreadable profile, replaced by a save', '{broken', 'save', false],
    ['an unreadable profile, retried once mended', '{broken', 'mend', false],
    ['an unreadable profile, retried after it was removed', '{broken', 'remove', false],
    ['an unreadable profile, retried while still broken', '{broken', 'retry', true],
    ['an unreadable profile, a save the storage refuses', '{broken', 'refused', true]
  ];
  for (const [title, stored, action, stands] of cases) {
    let refuse = false;
    const page = openPage({
      storage: stored === null ? {} : { [KEY]: stored },
      storageHook: {
        setItem(key, value, real) {
          if (refuse && key === KEY) { const e = new Error('full'); e.name = 'QuotaExceededError'; throw e; }
          return real(key, value);
        }
      }
    });
    if (action === 'save' || action === 'refused') {
      refuse = action === 'refused';
      setValue(page, 'name', 'Fibra');
      submit(page, 'machineForm');
    } else {
      if (action === 'mend') page.window.localStorage.setItem(KEY, profile({ name: 'Fibra' }));
      if (action === 'remove') page.window.localStorage.removeItem(KEY);
      page.$('machineRetryProfile').click();
    }
    const retry = page.$('machineRetryProfile');
    assert.equal(Boolean(retry && !retry.hidden), stands, title);
    assert.deepEqual(page.errors, [], title);
    page.close();
  }
});

test('the original backup downloads the exact text each load read, under one name in both languages', async () => {
  const first = '{"schema":"nemra.ezcad2.machine", "name": "roto"';
  const page = openPage({ storage: { [KEY]: first } });
  page.$('machineBackupOriginal').click();
  assert.equal(page.$('status').textContent, 'Respaldo del perfil original descargado.');
  assert.ok(page.$('status').classList.contains('ok'));

  chooseLanguage(page, 'en');
  assert.equal(page.$('status').textContent, '', 'a language change clears the status line');
  assert.equal(page.$('machineBackupOriginal').textContent, ES.backup, 'the buttons keep their text');
  assert.equal(page.$('machineRetryProfile').textContent, ES.retry);

  const second = '{"schema":"nemra.ezcad2.machine","schema_version":1,"power":" 60",  "notes":"a\\r\\nb"}';
  page.window.localStorage.setItem(KEY, second);
  page.$('machineRetryProfile').click();
  assert.equal(page.$('status').textContent,
    'Profile partially restored. Review the listed fields before saving. Fields to review: power, notes');
  assert.equal(page.$('machineBackupOriginal').textContent, 'Download original profile', 'a new offer renews the label');
  page.$('machineBackupOriginal').click();
  assert.equal(page.$('status').textContent, 'Original profile backup downloaded.');

  assert.deepEqual(page.downloads.map((d) => [d.name, d.type]), [
    ['nemra-perfil-original-respaldo.json', 'application/json'],
    ['nemra-perfil-original-respaldo.json', 'application/json']
  ]);
  assert.equal(await downloadText(page.downloads[0]), first);
  assert.equal(await downloadText(page.downloads[1]), second);
  assert.equal(page.window.localStorage.getItem(KEY), second);
  assert.deepEqual(page.errors, []);
  page.close();
});

test('save writes the compact document with members in order, trimmed texts and numbers', () => {
  const page = openPage();
  const typed = {
    name: '  Mi fibra  ', source: 'fiber', power: '2.50', model: ' JPT ', lensX: '1e3', lensY: '110',
    version: ' 2.14.11 ', rotary: 'no', notes: '\n  línea 1\nlínea 2  \n'
  };
  for (const [id, value] of Object.entries(typed)) setValue(page, id, value);
  submit(page, 'machineForm');

  const text = page.window.localStorage.getItem(KEY);
  const doc = JSON.parse(text);
  assert.equal(text, JSON.stringify(doc), 'stored without indentation');
  assert.deepEqual(Object.keys(doc), ['schema', 'schema_version', 'ezcad_version', 'saved_at', 'name', 'source', 'power', 'model', 'lensX', 'lensY', 'rotary', 'notes']);
  assert.match(doc.saved_at, ISO);
  delete doc.saved_at;
  assert.deepEqual(doc, {
    schema: SCHEMA, schema_version: 1, ezcad_version: '2.14.11', name: 'Mi fibra', source: 'fiber', power: 2.5,
    model: 'JPT', lensX: 1000, lensY: 110, rotary: 'no', notes: 'línea 1\nlínea 2'
  });
  assert.equal(page.$('name').value, '  Mi fibra  ', 'the field keeps its spaces until the next load');
  assert.equal(page.$('status').textContent, 'Perfil guardado correctamente.');
  assert.ok(page.$('status').classList.contains('ok'));
  assert.deepEqual(page.errors, []);
  page.close();
});

test('an empty form saves empty texts, "unknown" rotary and null numbers', () => {
  const page = openPage();
  submit(page, 'machineForm');
  const doc = JSON.parse(page.window.localStorage.getItem(KEY));
  delete doc.saved_at;
  assert.deepEqual(doc, {
    schema: SCHEMA, schema_version: 1, ezcad_version: '', name: '', source: '', power: null,
    model: '', lensX: null, lensY: null, rotary: 'unknown', notes: ''
  });
  page.close();
});

test('a legacy profile saved again becomes a version 1 profile without the legacy member', () => {
  const page = openPage({ storage: { [KEY]: JSON.stringify({ schema: SCHEMA, version: '2.7.6', power: 30 }) } });
  submit(page, 'machineForm');
  const doc = JSON.parse(page.window.localStorage.getItem(KEY));
  assert.equal(doc.schema_version, 1);
  assert.equal(doc.ezcad_version, '2.7.6');
  assert.equal(doc.power, 30);
  assert.equal(Object.prototype.hasOwnProperty.call(doc, 'version'), false);
  page.close();
});

test('a field outside its bounds blocks save and export: nothing written, no message', () => {
  const stored = profile({ name: 'antes' });
  const page = openPage({ storage: { [KEY]: stored } });
  setValue(page, 'power', '10001');
  page.$('status').textContent = '';
  submit(page, 'machineForm');
  page.$('exportBtn').click();
  assert.equal(page.window.localStorage.getItem(KEY), stored);
  assert.equal(page.$('status').textContent, '');
  assert.equal(page.downloads.length, 0);
  page.close();
});

test('export offers the indented document named by the language and leaves the store alone', async () => {
  const stored = profile({ name: 'guardado' });
  const page = openPage({ storage: { [KEY]: stored } });
  setValue(page, 'name', ' sin guardar ');
  setValue(page, 'power', '20');
  page.$('exportBtn').click();
  assert.equal(page.$('status').textContent, 'Perfil JSON preparado para descargar.');
  chooseLanguage(page, 'en');
  page.$('exportBtn').click();
  assert.equal(page.$('status').textContent, 'Profile JSON ready to download.');

  assert.deepEqual(page.downloads.map((d) => [d.name, d.type]), [
    ['nemra-mi-maquina.json', 'application/json'], ['nemra-my-machine.json', 'application/json']
  ]);
  const text = await downloadText(page.downloads[1]);
  const doc = JSON.parse(text);
  assert.equal(text, JSON.stringify(doc, null, 2));
  assert.equal(doc.name, 'sin guardar');
  assert.equal(doc.power, 20);
  assert.match(doc.saved_at, ISO);
  assert.equal(page.window.localStorage.getItem(KEY), stored);
  page.close();
});

test('a refused write keeps the previous profile and the form, and says so', () => {
  const stored = profile({ name: 'anterior', power: 50 });
  const page = openPage({ storage: { [KEY]: stored }, refuseWrites: KEY });
  setValue(page, 'name', 'nueva');
  submit(page, 'machineForm');
  assert.equal(page.$('status').textContent, 'No se pudo guardar en este navegador. [STORAGE_WRITE: QuotaExceededError]');
  assert.ok(page.$('status').classList.contains('error'));
  assert.equal(page.window.localStorage.getItem(KEY), stored);
  assert.equal(page.$('name').value, 'nueva');
  assert.equal(page.$('power').value, '50');
  chooseLanguage(page, 'en');
  submit(page, 'machineForm');
  assert.equal(page.$('status').textContent, 'Could not save in this browser. [STORAGE_WRITE: QuotaExceededError]');
  assert.deepEqual(page.errors, []);
  page.close();
});

test('a language choice the store refuses is said, in the chosen language, and the switch still happens', () => {
  const page = openPage({ storage: { 'nemra.ezcad2.language.v1': 'es' }, refuseWrites: 'nemra.ezcad2.language.v1' });
  chooseLanguage(page, 'en');
  assert.equal(page.window.document.documentElement.lang, 'en');
  assert.equal(page.$('languageStatus').textContent,
    'The chosen language could not be saved; the next start will use the previous one. [STORAGE_WRITE: QuotaExceededError]');
  assert.ok(page.$('languageStatus').classList.contains('error'));
  assert.equal(page.window.localStorage.getItem('nemra.ezcad2.language.v1'), 'es');
  page.close();
});
