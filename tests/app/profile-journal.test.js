'use strict';
// The real window keeps a saved machine profile and a saved test across a
// normal close and a new start: the profile comes back read-only, and the
// journal and the library list the test.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startApp, waitFor, fillFields, textOf } = require('./harness');

const MACHINE_KEY = 'nemra.ezcad2.machine.v1';
const LOG_KEY = 'nemra.ezcad2.experiments.v1';

test('a saved profile and test survive closing the window and starting again', async (t) => {
  const app = await startApp();
  t.after(() => app.dispose());

  await waitFor(async () => (await textOf(app, 'status')) === 'No hay perfil guardado en esta computadora.',
    { what: 'the first-start message' });

  const profile = {
    name: 'Fibra del taller', source: 'mopa', power: '60', model: 'JPT M7', lensX: '110', lensY: '110',
    version: '2.14.11', rotary: 'no', notes: 'Lente F254'
  };
  await fillFields(app, profile);
  await app.click('#machineForm button[type="submit"]');
  await waitFor(async () => (await textOf(app, 'status')) === 'Perfil guardado correctamente.', { what: 'profile saved' });

  await fillFields(app, { expMaterial: 'Acero inoxidable', expGoal: 'mark text', expPower: '40', expSpeed: '800', expObservation: 'Contraste bueno' });
  await app.click('#expForm button[type="submit"]');
  await waitFor(async () => (await textOf(app, 'expStatus')) === 'Prueba guardada. Registros antes: 0 · después: 1.',
    { what: 'test saved' });
  // The library, off screen while the user saves at the form, shows the save
  // the moment it is scrolled into view, with no press of its refresh.
  assert.equal(await textOf(app, 'librarySummary'), 'Registros: 0 / 0', 'not redrawn unseen');
  await app.evaluate(() => document.getElementById('libraryLab').scrollIntoView());
  await waitFor(async () => (await textOf(app, 'librarySummary')) === 'Registros: 1 / 1', { what: 'the library redrawn' });
  const before = await app.evaluate((keys) => keys.map((key) => NemraStorageBackend.getItem(key)), [MACHINE_KEY, LOG_KEY]);

  await app.restart();

  await waitFor(async () => (await textOf(app, 'status')) === 'Perfil recuperado.', { what: 'profile restored' });
  const after = await app.evaluate((keys, ids) => ({
    stored: keys.map((key) => NemraStorageBackend.getItem(key)),
    statusClass: document.getElementById('status').className,
    form: Object.fromEntries(ids.map((id) => [id, document.getElementById(id).value])),
    retry: document.getElementById('machineRetryProfile') ? document.getElementById('machineRetryProfile').hidden : 'none',
    cards: Array.from(document.querySelectorAll('#expList .lab-entry'), (card) => card.textContent),
    library: Array.from(document.querySelectorAll('#libraryList article'),
      (card) => Array.from(card.children, (line) => line.textContent)),
    librarySummary: document.getElementById('librarySummary').textContent
  }), [MACHINE_KEY, LOG_KEY], Object.keys(profile));

  assert.deepEqual(after.stored, before, 'loading wrote nothing');
  assert.equal(after.statusClass, 'ok');
  assert.deepEqual(after.form, profile);
  assert.equal(after.retry, 'none');
  assert.equal(after.cards.length, 1);
  assert.match(after.cards[0], /Material: Acero inoxidable · Objetivo: Marcar texto/);
  assert.match(after.cards[0], /Potencia: 40\u00A0% · Velocidad: 800\u00A0mm\/s/);
  assert.match(after.cards[0], /Observación: Contraste bueno/);
  assert.equal(after.librarySummary, 'Registros: 1 / 1');
  assert.equal(after.library.length, 1);
  const [title, date, ...lines] = after.library[0];
  assert.equal(title, 'Prueba');
  assert.match(date, /^Fecha: \d{1,2}\/\d{1,2}\/\d{4}, /);
  assert.deepEqual(lines, ['Material: Acero inoxidable', 'Objetivo: Marcar texto', 'Equipo: Fibra del taller',
    'Tipo de evidencia: Sin confirmar', 'Potencia: 40\u00A0% · Velocidad: 800\u00A0mm/s', 'Observaciones: Contraste bueno',
    'Reutilizar parámetros']);
  assert.match(after.cards[0], /Tipo de evidencia: Sin confirmar/, 'the journal\'s card shows it too');
  const saved = JSON.parse(after.stored[1])[0];
  assert.equal(saved.machine_profile.name, 'Fibra del taller', 'the test carries the profile of its moment');
});
