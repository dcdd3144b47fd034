'use strict';
// The bridge in a real engine: the shared table of pasted answers, the
// length limits of pasting, the clipboard (granted, refused, and missing),
// the real OK / Cancel dialog of a delete, the export download, and pasted
// markup where an image's error handler would really run.
process.env.TZ = 'UTC';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startBrowser, downloadBytes } = require('./harness');
const { ANSWERS, ASSISTANT_ANSWERS, HOSTILE, hostileAnswer } = require('../fixtures/bridge-answers');

const KEY = 'nemra.ezcad2.bridge.v1';
const VERDICT = {
  valid: 'JSON reconocido (estructura válida, contenido no verificado)',
  invalid: 'Se encontró JSON, pero no cumple el contrato del Lab. Se conservará el original.',
  missing: 'No se encontró un JSON compatible. Puedes guardar toda la respuesta igualmente.'
};
const JSON_ONLY = 'La respuesta contiene únicamente JSON; no hay explicación independiente.';

let browser;
test.before(async () => { browser = await startBrowser(); });
test.after(async () => { await browser.close(); });

async function openLab(storage = {}, options = {}) {
  const opened = await browser.openLab(storage, options);
  await opened.page.locator('#bridgeHistory > *').first().waitFor();
  return opened;
}

async function prepare(page, question) {
  await page.fill('#bridgeQuestion', question);
  await page.click('#bridgeMake');
}

function statusOf(page) {
  return page.evaluate(() => {
    const line = document.getElementById('bridgeStatus');
    return { text: line.textContent, kind: line.className };
  });
}

test('the table of pasted answers gives the same kinds, winners and explanations as in jsdom', async () => {
  const { page, problems } = await openLab();
  await page.fill('#bridgeQuestion', 'pregunta');
  const seen = await page.evaluate((answers) => {
    const results = [];
    let last = null;
    document.addEventListener('nemra:bridge-analyzed', (event) => { last = event.detail; });
    const field = document.getElementById('bridgeAnswer');
    for (const answer of answers) {
      field.value = answer;
      field.dispatchEvent(new Event('input', { bubbles: true }));
      last = null;
      const started = performance.now();
      document.getElementById('bridgeAnalyze').click();
      const card = document.getElementById('bridgeAnalysis');
      const details = card.querySelector('details');
      results.push({
        verdict: card.querySelector('strong').textContent,
        winner: last && last.data ? last.data.answer : null,
        question: last ? last.question : null,
        body: details ? details.lastElementChild.textContent : null,
        ms: performance.now() - started
      });
    }
    return results;
  }, ANSWERS.map((row) => row.answer));
  ANSWERS.forEach((row, index) => {
    const result = seen[index];
    assert.equal(result.verdict, VERDICT[row.kind], row.name);
    if (row.kind === 'valid') {
      assert.deepEqual([result.winner, result.question], [row.winner, 'pregunta'], row.name);
      assert.equal(result.body, row.explanation === '' ? JSON_ONLY : row.explanation, row.name);
    } else {
      assert.deepEqual([result.winner, result.question, result.body], [null, '', null], row.name);
    }
    assert.ok(result.ms < 1000, row.name + ': ' + result.ms + ' ms');
  });
  assert.deepEqual(problems, []);
});

test('answers as assistants write them: the same outcome and the same lines as in jsdom', async () => {
  const { page, problems } = await openLab();
  const seen = await page.evaluate((answers) => answers.map((answer) => {
    const field = document.getElementById('bridgeAnswer');
    field.value = answer;
    document.getElementById('bridgeAnalyze').click();
    const card = document.getElementById('bridgeAnalysis');
    return {
      verdict: card.querySelector('strong').textContent,
      lines: Array.from(card.querySelectorAll('ul.bridge-problems > li'), (item) => item.textContent),
      button: Boolean(card.querySelector('button.bridge-correct'))
    };
  }), ASSISTANT_ANSWERS.map((row) => row.answer));
  ASSISTANT_ANSWERS.forEach((row, index) => {
    if (row.lines === null) {
      assert.deepEqual(seen[index], { verdict: VERDICT.valid, lines: [], button: false }, row.name);
    } else {
      assert.deepEqual(seen[index].lines, row.lines, row.name);
      assert.equal(seen[index].button, true, row.name);
    }
  });
  assert.deepEqual(problems, []);
});

test('the correction for the assistant on the clipboard; a refused clipboard leaves it selected', async () => {
  const refusable = () => {
    const real = Object.getOwnPropertyDescriptor(Navigator.prototype, 'clipboard');
    Object.defineProperty(Navigator.prototype, 'clipboard', {
      configurable: true,
      get() {
        if (!window.__nemraRefuse) return real.get.call(this);
        return { writeText: () => Promise.reject(new DOMException('refused', 'NotAllowedError')) };
      }
    });
  };
  const { page, context, problems } = await openLab({}, { init: refusable });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: browser.origin });
  const row = ASSISTANT_ANSWERS.find((entry) => entry.name.startsWith('written the way the old instruction reads'));
  await page.fill('#bridgeAnswer', row.answer);
  await page.click('#bridgeAnalyze');
  await page.click('#bridgeAnalysis .bridge-correct');
  await page.waitForFunction(() => document.getElementById('bridgeStatus').className === 'ok');
  const copied = await page.evaluate(() => navigator.clipboard.readText());
  assert.equal(copied, ['El Lab no pudo aceptar el JSON de tu respuesta anterior:']
    .concat(row.lines.map((line) => '- ' + line), ['',
      'Envía de nuevo la misma respuesta completa con el JSON corregido: JSON válido, sin comentarios ni comas finales, con los miembros de la plantilla "nemra.bridge.response.v2" de la consulta y cada elemento en la forma exacta que allí se indica. No cambies nada más.'])
    .join('\n'));
  assert.equal(await page.isVisible('#bridgeAnalysis .bridge-correction'), false);

  await page.evaluate(() => { window.__nemraRefuse = true; });
  await page.click('#bridgeAnalysis .bridge-correct');
  await page.waitForFunction(() => document.getElementById('bridgeStatus').className === 'error');
  assert.deepEqual(await statusOf(page), {
    text: 'No se pudo copiar automáticamente. Selecciona el texto y cópialo.', kind: 'error'
  });
  const selection = await page.evaluate(() => {
    const field = document.querySelector('#bridgeAnalysis .bridge-correction');
    return [document.activeElement === field, field.selectionStart, field.selectionEnd, field.value];
  });
  assert.deepEqual(selection, [true, 0, copied.length, copied]);
  assert.equal(await page.isVisible('#bridgeAnalysis .bridge-correction'), true);
  assert.deepEqual(problems, []);
});

test('pasting beyond the limits cuts the answer at 30,000 and the question at 4,000 characters', async () => {
  const { page } = await openLab();
  await page.focus('#bridgeAnswer');
  await page.keyboard.insertText('a'.repeat(30010));
  await page.focus('#bridgeQuestion');
  await page.keyboard.insertText('q'.repeat(4010));
  assert.deepEqual(await page.evaluate(() => [document.getElementById('bridgeAnswer').value.length,
    document.getElementById('bridgeQuestion').value.length]), [30000, 4000]);
  // The program's own writes are not cut: a long question makes a longer query.
  await page.click('#bridgeMake');
  assert.ok(await page.evaluate(() => document.getElementById('bridgePrompt').value.length) > 4000);
});

test('copy puts the whole query on the clipboard', async () => {
  const { page, context, problems } = await openLab();
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: browser.origin });
  await prepare(page, 'pregunta con ñ y "comillas"');
  await page.fill('#bridgePrompt', '  ' + (await page.inputValue('#bridgePrompt')) + '\n');
  await page.click('#bridgeCopy');
  await page.waitForFunction(() => document.getElementById('bridgeStatus').textContent === 'Consulta copiada.');
  const copied = await page.evaluate(() => navigator.clipboard.readText());
  assert.equal(copied, await page.inputValue('#bridgePrompt'));
  assert.deepEqual(problems, []);
});

test('a refused clipboard selects the query for copying by hand; without one the selection is copied', async () => {
  const refuse = () => {
    Object.defineProperty(Navigator.prototype, 'clipboard', {
      configurable: true,
      get() {
        if (window.__nemraNoClipboard) return undefined;
        return { writeText: () => Promise.reject(new DOMException('refused', 'NotAllowedError')) };
      }
    });
  };
  const { page, problems } = await openLab({}, { init: refuse });
  await prepare(page, 'pregunta');
  await page.click('#bridgeCopy');
  await page.waitForFunction(() => document.getElementById('bridgeStatus').className === 'error');
  assert.deepEqual(await statusOf(page), {
    text: 'No se pudo copiar automáticamente. Selecciona el texto y cópialo.', kind: 'error'
  });
  const selection = await page.evaluate(() => {
    const prompt = document.getElementById('bridgePrompt');
    return [document.activeElement.id, prompt.selectionStart, prompt.selectionEnd, prompt.value.length];
  });
  assert.deepEqual(selection.slice(0, 3), ['bridgePrompt', 0, selection[3]]);

  await page.evaluate(() => { window.__nemraNoClipboard = true; });
  await page.click('#bridgeCopy');
  assert.deepEqual(await statusOf(page), { text: 'Consulta copiada.', kind: 'ok' });
  assert.deepEqual(problems, []);
});

test('delete through the real dialog: Cancel keeps the record, OK removes it', async () => {
  const record = {
    schema: 'nemra.bridge.exchange.v1', id: 'a', created_at: '2024-01-01T00:00:00.000Z', question: 'q', prompt: 'p',
    response_raw: 'r', parsed_response: null, origin: 'external_ai_unverified'
  };
  const text = JSON.stringify([record]);
  const { page, problems } = await openLab({ [KEY]: text });
  const messages = [];
  let accept = false;
  page.on('dialog', (dialog) => {
    messages.push(dialog.message());
    return accept ? dialog.accept() : dialog.dismiss();
  });
  await page.click('#bridgeHistory button');
  assert.equal(await page.evaluate((key) => localStorage.getItem(key), KEY), text);
  accept = true;
  await page.click('#bridgeHistory button');
  assert.deepEqual(messages, ['¿Eliminar este intercambio del historial?', '¿Eliminar este intercambio del historial?']);
  assert.equal(await page.evaluate((key) => localStorage.getItem(key), KEY), '[]');
  assert.deepEqual(await statusOf(page), { text: 'Intercambio eliminado.', kind: 'ok' });
  assert.equal(await page.textContent('#bridgeHistory'), 'No hay intercambios guardados.');

  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#bridgeExport')]);
  assert.equal(download.suggestedFilename(), 'nemra-bridge-consultas.json');
  const exported = JSON.parse((await downloadBytes(download)).toString('utf8'));
  assert.deepEqual(exported.exchanges, []);
  assert.deepEqual(problems, []);
});

test('markup in the question, the answer and the journal stays text: no element, nothing runs', async () => {
  const { page, problems } = await openLab();
  await prepare(page, HOSTILE);
  await page.fill('#bridgeAnswer', hostileAnswer());
  await page.click('#bridgeAnalyze');
  await page.click('#bridgeSave');
  await page.reload();
  await page.locator('#bridgeHistory > *').first().waitFor();
  await page.evaluate(() => document.querySelectorAll('#bridgeHistory summary').forEach((summary) => summary.click()));
  await page.fill('#bridgeAnswer', hostileAnswer());
  await page.click('#bridgeAnalyze');
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  const outcome = await page.evaluate(() => ({
    injected: window.__nemraInjected,
    elements: document.querySelectorAll('#bridgeLab img, #bridgeLab script, #bridgeLab iframe, #bridgeLab a[href^="javascript"], #bridgeLab [onerror]').length,
    heading: document.querySelector('#bridgeHistory strong').textContent,
    opened: Array.from(document.querySelectorAll('#bridgeHistory details[open] pre'), (pre) => pre.textContent)
  }));
  assert.deepEqual([outcome.injected, outcome.elements], [undefined, 0]);
  assert.ok(outcome.heading.endsWith(' · ' + HOSTILE.slice(0, 100)));
  assert.equal(outcome.opened.length, 3, 'query, answer and recognised document are open');
  assert.ok(outcome.opened.every((content) => content.includes(HOSTILE) || content.includes(JSON.stringify(HOSTILE))));
  const journal = JSON.parse(await page.evaluate((key) => localStorage.getItem(key), KEY));
  assert.equal(journal[0].response_raw, hostileAnswer());
  assert.equal(journal[0].parsed_response.answer, HOSTILE);
  assert.deepEqual(problems, []);
});
