'use strict';
// The bridge in the real window: a press of "Copiar consulta" puts the whole
// query on the X clipboard (read back with xclip), through the asynchronous
// clipboard and through the selection alike; a refused clipboard leaves the
// query selected; the shared table of answers judged by WebKit's own engine;
// and the native OK / Cancel of a delete.

const test = require('node:test');
const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');
const { startApp, waitFor, hasCommand, fillFields } = require('./harness');
const { ANSWERS, ASSISTANT_ANSWERS } = require('../fixtures/bridge-answers');

const KEY = 'nemra.ezcad2.bridge.v1';
const COPIED = 'Consulta copiada.';
const COPY_FAIL = 'No se pudo copiar automáticamente. Selecciona el texto y cópialo.';

/** The CLIPBOARD selection of the program's display, as another program pastes it. */
function clipboardText(app) {
  return new Promise((resolve, reject) => {
    execFile('xclip', ['-selection', 'clipboard', '-o'], { env: { ...process.env, DISPLAY: app.display }, timeout: 5000, encoding: 'utf8' },
      (error, stdout) => (error ? reject(error) : resolve(stdout)));
  });
}

function statusOf(app) {
  return app.evaluate(() => {
    const line = document.getElementById('bridgeStatus');
    return { text: line.textContent, kind: line.className };
  });
}

async function pressCopy(app) {
  await app.evaluate(() => { document.getElementById('bridgeStatus').textContent = ''; return true; });
  await app.click('#bridgeCopy');
  return waitFor(async () => {
    const status = await statusOf(app);
    return status.text !== '' && status;
  }, { what: 'the copy to finish' });
}

test('copy: the X clipboard holds the whole query; a refused clipboard selects it', { skip: !hasCommand('xclip') && 'xclip is not installed' }, async (t) => {
  const app = await startApp();
  t.after(() => app.dispose());
  await app.evaluate(() => {
    document.getElementById('bridgeQuestion').value = '¿Por qué la plata sale "clara"? 😀\n  segunda línea';
    return true;
  });
  await app.click('#bridgeMake');
  const query = await app.evaluate(() => document.getElementById('bridgePrompt').value);
  assert.ok(query.includes('¿Por qué la plata sale "clara"? 😀\n  segunda línea'));

  assert.deepEqual(await pressCopy(app), { text: COPIED, kind: 'ok' });
  assert.equal(await clipboardText(app), query);

  // Where the engine offers no asynchronous clipboard, the selected query is copied.
  await app.evaluate(() => {
    const prompt = document.getElementById('bridgePrompt');
    prompt.value = 'sin portapapeles asíncrono: ' + prompt.value;
    Object.defineProperty(navigator, 'clipboard', { configurable: true, value: undefined });
    return true;
  });
  assert.deepEqual(await pressCopy(app), { text: COPIED, kind: 'ok' });
  assert.equal(await clipboardText(app), 'sin portapapeles asíncrono: ' + query);

  await app.evaluate(() => {
    Object.defineProperty(navigator, 'clipboard', {
      configurable: true,
      value: { writeText: () => Promise.reject(new DOMException('refused', 'NotAllowedError')) }
    });
    document.getElementById('bridgePrompt').setSelectionRange(0, 0);
    return true;
  });
  assert.deepEqual(await pressCopy(app), { text: COPY_FAIL, kind: 'error' });
  const selection = await app.evaluate(() => {
    const prompt = document.getElementById('bridgePrompt');
    return [document.activeElement.id, prompt.selectionStart, prompt.selectionEnd === prompt.value.length];
  });
  assert.deepEqual(selection, ['bridgePrompt', 0, true]);
});

test('a refused answer: its correction on the X clipboard, then the corrected answer accepted', { skip: !hasCommand('xclip') && 'xclip is not installed' }, async (t) => {
  const app = await startApp();
  t.after(() => app.dispose());
  const refused = ASSISTANT_ANSWERS.find((row) => row.name.startsWith('written the way the old instruction reads'));
  const corrected = ASSISTANT_ANSWERS[0];
  await fillFields(app, { bridgeQuestion: '¿Por qué la marca sale clara en acero?' });
  await app.click('#bridgeMake');
  await fillFields(app, { bridgeAnswer: refused.answer });
  await app.click('#bridgeAnalyze');
  const card = () => app.evaluate(() => {
    const analysis = document.getElementById('bridgeAnalysis');
    return {
      verdict: analysis.querySelector('strong').textContent,
      lines: Array.from(analysis.querySelectorAll('ul.bridge-problems > li'), (item) => item.textContent)
    };
  });
  assert.deepEqual(await card(), {
    verdict: 'Se encontró JSON, pero no cumple el contrato del Lab. Se conservará el original.', lines: refused.lines
  });

  await app.evaluate(() => { document.getElementById('bridgeStatus').textContent = ''; return true; });
  await app.click('#bridgeAnalysis .bridge-correct');
  const status = await waitFor(async () => {
    const line = await statusOf(app);
    return line.text !== '' && line;
  }, { what: 'the correction to be copied' });
  assert.deepEqual(status, { text: 'Corrección copiada. Pégala en la conversación con tu IA.', kind: 'ok' });
  assert.equal(await clipboardText(app), ['El Lab no pudo aceptar el JSON de tu respuesta anterior:']
    .concat(refused.lines.map((line) => '- ' + line), ['',
      'Envía de nuevo la misma respuesta completa con el JSON corregido: JSON válido, sin comentarios ni comas finales, con los miembros de la plantilla "nemra.bridge.response.v2" de la consulta y cada elemento en la forma exacta que allí se indica. No cambies nada más.'])
    .join('\n'));

  await fillFields(app, { bridgeAnswer: corrected.answer });
  await app.click('#bridgeAnalyze');
  assert.deepEqual(await card(), { verdict: 'JSON reconocido (estructura válida, contenido no verificado)', lines: [] });
  const offered = await waitFor(() => app.evaluate(() => Array.from(document.querySelectorAll('#candidateList article p'),
    (line) => line.textContent).filter((line) => line.startsWith('Ajuste experimental'))), { what: 'the proposals' });
  // With no saved test, the speed change (based on the user's own test) is
  // held back; the reasoned one is offered, its parameter in words.
  assert.deepEqual(offered, [
    'Ajuste experimental sugerido (NO aplicado): Pasadas (passes) — Anterior: ? → Propuesto: 2; Fundamento: Una segunda pasada oscurece sin quemar'
  ]);
});

test('the shared table of answers in WebKit, and the native confirmation of a delete', async (t) => {
  const app = await startApp();
  t.after(() => app.dispose());
  const verdicts = await app.evaluate((answers) => {
    const field = document.getElementById('bridgeAnswer');
    return answers.map((answer) => {
      field.value = answer;
      document.getElementById('bridgeAnalyze').click();
      const card = document.getElementById('bridgeAnalysis');
      const details = card.querySelector('details');
      return [card.querySelector('strong').textContent, details ? details.lastElementChild.textContent : null];
    });
  }, ANSWERS.map((row) => row.answer));
  const KIND = {
    valid: 'JSON reconocido (estructura válida, contenido no verificado)',
    invalid: 'Se encontró JSON, pero no cumple el contrato del Lab. Se conservará el original.',
    missing: 'No se encontró un JSON compatible. Puedes guardar toda la respuesta igualmente.'
  };
  ANSWERS.forEach((row, index) => {
    assert.equal(verdicts[index][0], KIND[row.kind], row.name);
    if (row.kind === 'valid' && row.explanation !== '') assert.equal(verdicts[index][1], row.explanation, row.name);
  });

  await app.evaluate(() => {
    document.getElementById('bridgeQuestion').value = 'q';
    document.getElementById('bridgeMake').click();
    document.getElementById('bridgeAnswer').value = 'respuesta';
    document.getElementById('bridgeSave').click();
    return true;
  });
  const stored = await app.evaluate((key) => NemraStorageBackend.getItem(key), KEY);
  assert.equal(JSON.parse(stored).length, 1);
  for (const [response, left] of [['cancel', stored], ['ok', '[]']]) {
    await app.click('#bridgeHistory button', { wait: false });
    const dialog = await app.waitForDialog();
    assert.equal(dialog.text, '¿Eliminar este intercambio del historial?');
    await app.answer(response);
    await waitFor(() => app.evaluate((key, text) => NemraStorageBackend.getItem(key) === text, KEY, left), { what: response });
  }
  assert.equal(await app.evaluate(() => document.getElementById('bridgeHistory').textContent), 'No hay intercambios guardados.');
});
