/* The step from a saved test card into the experiment form: a review pane
 * with the card's adjustments to tick, and the transfer of the ticked ones on
 * top of the very test that the card's query quoted, through the notebook's
 * one writer of the form. It never saves a test; the saved test is tied to
 * the card by the ledger, from `nemra:experiment-prepared`.
 *
 * The source test is the one the stored query quoted, found again only while
 * the exchange and that test are both saved unchanged, and every ticked
 * adjustment is checked again by the contract and against it: a refusal
 * leaves every field as it was.
 *
 * Publishes: NemraTransfer. Sends: `nemra:experiment-prepared`
 * { candidate, selected_adjustments } after a transfer. Listens to its own
 * controls only; it reads the form through NemraNotebook.values. */
(function () {
  'use strict';

  const Lab = window.NemraLab;
  const Area = window.NemraCandidates;
  const View = window.NemraRecordView;
  if (!Area) return;

  // A transfer accepts a previous value within one millionth, bound included.
  const SOURCE_TOLERANCE = 0.000001;

  const TEXTS = {
    es: {
      prepOpen: 'Preparar prueba con esta hipótesis',
      prepTitle: 'Revisar ajustes antes de preparar',
      prepNote: 'Selecciona únicamente los cambios que deseas trasladar. No se guardará ninguna prueba ni se activará el láser. Los demás parámetros se recuperarán de la prueba original verificada, sin inventar valores.',
      prepInForm: 'en formulario',
      prepConfirm: 'Confirmar y preparar Mis pruebas',
      prepNone: 'Selecciona al menos un ajuste.',
      prepInvalid: 'Una propuesta ya no supera la validación. No se cambió ningún campo.',
      prepNoSource: 'No se identificó la prueba original de esta hipótesis. No se aplicó nada. Recupera esa prueba desde Mi biblioteca y prepara una consulta nueva.',
      prepMismatch: 'Los valores anteriores no coinciden con la prueba original. No se aplicó nada.',
      prepRejected: 'El formulario no acepta esos valores. No se cambió ningún campo.',
      prepDone: 'Propuesta copiada desde Nemra Bridge (sin verificar). Revisa material, objetivo y TODOS los parámetros antes de guardar una prueba real.'
    },
    en: {
      prepOpen: 'Prepare test from this hypothesis',
      prepTitle: 'Review adjustments before preparing',
      prepNote: 'Select only the changes to transfer. No test is saved and the laser is never activated. Other settings will be restored from the verified source test without guessing values.',
      prepInForm: 'in form',
      prepConfirm: 'Confirm and prepare My tests',
      prepNone: 'Select at least one adjustment.',
      prepInvalid: 'A proposal failed validation. No field was changed.',
      prepNoSource: 'The original test for this hypothesis could not be identified. Nothing was applied. Retrieve it from My library and prepare a new question.',
      prepMismatch: 'Previous values do not match the original test. Nothing was applied.',
      prepRejected: 'The form rejects these values. No field was changed.',
      prepDone: 'Unverified proposal copied from Nemra Bridge. Review material, goal and ALL settings before recording a real test.'
    }
  };
  const text = Area.texts(TEXTS);

  const isObject = Area.isObject;
  const stillValid = Area.stillValid;
  const element = Area.element;
  const note = Area.note;
  const button = Area.button;

  // The eight members of a test a transfer carries into the form, each of
  // which must be what the card's query quoted.
  const FORM_MEMBERS = ['material', 'goal'].concat(Lab.PARAMS.map(function (parameter) { return parameter.name; }));

  // ---- Transfer ---------------------------------------------------------------------

  /** A parameter as the form holds it now, trimmed; '—' when empty. */
  function formValueShown(name) {
    const value = window.NemraNotebook.values()[name].trim();
    return value === '' ? '—' : value;
  }

  function transferRow(adjustment) {
    const parameter = Lab.PARAM_BY_NAME[adjustment.parameter];
    const row = element('label', 'candidate-row');
    const tick = element('input');
    tick.type = 'checkbox';
    tick.checked = true;
    row.appendChild(tick);
    row.appendChild(element('span', '', View.change(adjustment, Lab.currentLanguage()) + ' (' + text('prepInForm') + ': ' +
      formValueShown(parameter.name) + ')'));
    return { row: row, tick: tick, adjustment: adjustment };
  }

  function transferControls(box, card) {
    const pane = element('div', 'lab-review');
    pane.hidden = true;
    const open = button(text('prepOpen'), 'secondary candidate-open', function () {
      pane.hidden = !pane.hidden;
      open.setAttribute('aria-expanded', String(!pane.hidden));
    }, 'PREPARE');
    open.setAttribute('aria-expanded', 'false');

    pane.appendChild(element('h4', '', text('prepTitle')));
    pane.appendChild(note(text('prepNote')));
    const rows = card.eligible.map(transferRow);
    rows.forEach(function (entry) { pane.appendChild(entry.row); });
    const errorLine = element('p', 'error candidate-prep-error');
    errorLine.setAttribute('role', 'alert');
    pane.appendChild(errorLine);
    pane.appendChild(button(text('prepConfirm'), 'candidate-confirm', function () {
      const ticked = rows.filter(function (entry) { return entry.tick.checked; })
        .map(function (entry) { return entry.adjustment; });
      const refusal = transfer(card, ticked);
      errorLine.textContent = refusal ? text(refusal) : '';
    }, 'TRANSFER'));

    box.appendChild(open);
    box.appendChild(pane);
  }

  /** Carries a card into the experiment form. Returns the key of the text
   *  that refuses it, or null once the form is filled and announced; a
   *  refusal leaves every field as it was. */
  function transfer(card, ticked) {
    if (ticked.length === 0) return 'prepNone';
    if (!ticked.every(stillValid)) return 'prepInvalid';
    const source = findSource(card.exchangeId);
    if (!source) return 'prepNoSource';
    if (!ticked.every(function (adjustment) { return agreesWithSource(adjustment, source); })) {
      return 'prepMismatch';
    }
    const staged = window.NemraNotebook.stage(formValues(source, ticked), 'hypothesis',
      { strict: true, status: { text: text('prepDone'), kind: 'lab-muted' } });
    if (!staged.ok) return 'prepRejected';
    Lab.emit('nemra:experiment-prepared', { candidate: card.stored, selected_adjustments: ticked });
    showExperimentSection();
    return null;
  }

  function agreesWithSource(adjustment, source) {
    if (adjustment.from === null) return true;
    const value = source[adjustment.parameter];
    return typeof value === 'number' && Number.isFinite(value) &&
      Math.abs(value - adjustment.from) <= SOURCE_TOLERANCE;
  }

  /** The eight members of the source test with the ticked values over
   *  them, and an empty observation: what the form is to hold. */
  function formValues(source, ticked) {
    const values = { observation: '' };
    FORM_MEMBERS.forEach(function (name) {
      values[name] = source[name] === undefined ? null : source[name];
    });
    ticked.forEach(function (adjustment) { values[adjustment.parameter] = adjustment.to; });
    return values;
  }

  function showExperimentSection() {
    window.NemraNotebook.reveal('section', { block: 'start' }, FORM_MEMBERS[0]);
  }

  // ---- The source test of a card ----------------------------------------------------

  const LAST_TEST = /"last_test"\s*:\s*\{/;

  /** The braced text that opens at `start`, braces inside JSON strings not
   *  counted; null when it never closes. */
  function bracedText(words, start) {
    let depth = 0;
    let inString = false;
    let escaped = false;
    for (let i = start; i < words.length; i += 1) {
      const character = words[i];
      if (inString) {
        if (escaped) escaped = false;
        else if (character === '\\') escaped = true;
        else if (character === '"') inString = false;
      } else if (character === '"') {
        inString = true;
      } else if (character === '{') {
        depth += 1;
      } else if (character === '}') {
        depth -= 1;
        if (depth === 0) return words.slice(start, i + 1);
      }
    }
    return null;
  }

  /** The test quoted in an exchange's stored query, as the query gave it. */
  function quotedTest(prompt) {
    if (typeof prompt !== 'string') return null;
    const match = LAST_TEST.exec(prompt);
    if (!match) return null;
    const braced = bracedText(prompt, match.index + match[0].length - 1);
    if (braced === null) return null;
    let quoted;
    try {
      quoted = JSON.parse(braced);
    } catch (error) {
      return null;
    }
    return isObject(quoted) && typeof quoted.created_at === 'string' && quoted.created_at !== '' ? quoted : null;
  }

  function jsonOf(value) {
    return JSON.stringify(value === undefined ? null : value);
  }

  /** The saved test whose values went into the card's query, only while the
   *  exchange and that very test are both still saved unchanged; else null. */
  function findSource(exchangeId) {
    const exchanges = Lab.records.bridge.read();
    if (!exchanges.ok) return null;
    const exchange = exchanges.value.find(function (entry) {
      return isObject(entry) && Lab.idText(entry.id) === exchangeId;
    });
    if (!exchange) return null;
    const quoted = quotedTest(exchange.prompt);
    if (!quoted) return null;
    const log = Lab.records.experiments.read();
    if (!log.ok) return null;
    const test = log.value.find(function (record) {
      return isObject(record) && record.created_at === quoted.created_at;
    });
    if (!test) return null;
    const same = FORM_MEMBERS.every(function (name) { return jsonOf(test[name]) === jsonOf(quoted[name]); });
    return same ? test : null;
  }

  Object.defineProperty(window, 'NemraTransfer', {
    value: Object.freeze({
      /** Adds to a card's `box` the button that opens its review pane, and
       *  the pane; `card` as the cards' list reads it. */
      controls: transferControls
    }),
    writable: false,
    configurable: false,
    enumerable: true
  });
})();
