/* Hypothesis proposals and pending test cards, at the foot of the Nemra
 * Bridge panel. Every hypothesis of the answer just analysed, or of the saved
 * exchanges, becomes a proposal with the adjustments that still pass the Lab
 * contract and agree with the latest saved test. A proposal can be dismissed
 * or kept as a test card; a card's adjustments can be ticked and carried into
 * the experiment form, on top of the very test that the card's query quoted.
 *
 * Stored exchanges, cards and answers are untrusted: they are checked again
 * by NemraContracts before anything is shown or carried over, and their texts
 * reach the page only as text. This area writes its two keys and, on a
 * confirmed transfer, the experiment form; it never saves a test. A stored
 * document of its own that cannot be read is reported and never
 * overwritten. */
(function () {
  'use strict';

  const Lab = window.NemraLab;
  const Contracts = window.NemraContracts;
  const CARDS_KEY = Lab.KEYS.candidates;
  const DISMISSED_KEY = Lab.KEYS.dismissed;
  const EXCHANGES_KEY = Lab.KEYS.bridge;
  const EXPERIMENTS_KEY = Lab.KEYS.experiments;
  const LINKS_KEY = Lab.KEYS.links;
  const View = window.NemraRecordView;

  const CARD_SCHEMA = Lab.records.candidates.schema;
  const READY = 'ready_unverified';
  const AWAITING = 'awaiting_baseline';
  // Status written by earlier versions: ready only when it carries adjustments.
  const LEGACY_PENDING = 'pending_unverified';
  const PREVIEW_PREFIX = 'preview-';
  const QUESTION_SHOWN = 180;
  // A transfer accepts a previous value within one millionth, bound included.
  const SOURCE_TOLERANCE = 0.000001;

  const TEXTS = {
    es: {
      title: 'Hipótesis para investigar',
      region: 'Revisión de hipótesis',
      guide: 'Las hipótesis aparecen al analizar la respuesta de esta consulta. Usa Revisar hipótesis guardadas para consultar las anteriores; no se borran registros ni fichas.',
      refresh: 'Revisar hipótesis guardadas',
      saved: 'Fichas pendientes',
      empty: 'No hay hipótesis estructuradas en los intercambios guardados.',
      bad: 'No se pudo leer el historial. Los datos no han sido modificados.',
      choose: 'Preparar ficha de prueba',
      from: 'Consulta',
      reason: 'Motivo',
      check: 'Comprobación propuesta',
      notest: 'Sin comprobación propuesta',
      unverified: 'Propuesta de IA, sin verificar. Realiza pruebas físicas solo sobre material de descarte apropiado y con protección y extracción.',
      created: 'Ficha guardada. No se aplicó ningún parámetro.',
      failed: 'No se pudo guardar la ficha. No se modificaron los datos anteriores.',
      none: 'Todavía no hay fichas pendientes.',
      remove: 'Eliminar ficha',
      confirm: '¿Eliminar solo esta ficha pendiente?',
      date: 'Creado',
      hyp: 'Hipótesis',
      adj: 'Ajuste experimental sugerido (NO aplicado)',
      noadj: 'Pendiente de datos: registra los parámetros reales de la prueba en «Mis pruebas», o consulta una referencia identificada en «Materiales». No pidas a la IA que invente valores.',
      baseline: 'Anterior',
      proposed: 'Propuesto',
      basis: 'Fundamento',
      discard: 'Descartar hipótesis',
      preview: 'Respuesta recién analizada (sin guardar)',
      ready: 'Lista para planificar (sin verificar)',
      waiting: 'Pendiente de datos',
      state: 'Estado',
      restore: 'Ver historial guardado',
      tested: 'Prueba guardada el {date}',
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
      prepDone: 'Propuesta copiada desde Nemra Bridge (sin verificar). Revisa material, objetivo y TODOS los parámetros antes de guardar una prueba real.',
      unexpected: 'Ocurrió un error inesperado en las hipótesis; no se modificó nada.'
    },
    en: {
      title: 'Hypotheses to investigate',
      region: 'Hypothesis review',
      guide: 'Hypotheses appear when you analyze the current AI response. Use Review saved hypotheses to revisit previous ones; no stored exchanges or cards are deleted.',
      refresh: 'Review saved hypotheses',
      saved: 'Pending test cards',
      empty: 'No structured hypotheses in saved exchanges.',
      bad: 'Cannot read history. No data has been changed.',
      choose: 'Create test card',
      from: 'Question',
      reason: 'Reason',
      check: 'Suggested check',
      notest: 'No check suggested',
      unverified: 'Unverified AI proposal. Use suitable scrap material and proper protection and fume extraction for physical tests.',
      created: 'Test card saved. No parameters were applied.',
      failed: 'Could not save card. Previous data unchanged.',
      none: 'No pending cards yet.',
      remove: 'Delete card',
      confirm: 'Delete only this pending card?',
      date: 'Created',
      hyp: 'Hypothesis',
      adj: 'Suggested experimental adjustment (NOT applied)',
      noadj: 'Awaiting baseline data: record actual settings in My tests or consult an identified reference in Materials. Do not ask AI to invent values.',
      baseline: 'Previous',
      proposed: 'Proposed',
      basis: 'Basis',
      discard: 'Dismiss hypothesis',
      preview: 'Just analyzed (not saved)',
      ready: 'Ready to plan (unverified)',
      waiting: 'Awaiting baseline data',
      state: 'Status',
      restore: 'Show saved history',
      tested: 'Test saved on {date}',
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
      prepDone: 'Unverified proposal copied from Nemra Bridge. Review material, goal and ALL settings before recording a real test.',
      unexpected: 'An unexpected error occurred in the hypotheses; nothing was changed.'
    }
  };
  const text = Lab.textTable(TEXTS);

  // The eight members of a test a transfer carries into the form.
  const FORM_MEMBERS = ['material', 'goal'].concat(Lab.PARAMS.map(function (parameter) { return parameter.name; }));
  const FIRST_FIELD = 'expMaterial';
  const EXPERIMENT_SECTION = 'experimentLab';

  const refreshButton = document.getElementById('candidateRefresh');
  const proposalList = document.getElementById('candidateList');
  const savedTitle = document.getElementById('candidateSavedTitle');
  const savedList = document.getElementById('candidateSaved');
  if (!proposalList || !savedList) return;

  // The area's only memory: whether it is open and the unsaved answer.
  const state = { open: false, preview: null };

  // ---- Small readers of untrusted values ----------------------------------------

  function isObject(value) {
    return value !== null && typeof value === 'object' && !Array.isArray(value);
  }

  function textOr(value, fallback) {
    return typeof value === 'string' ? value : fallback;
  }

  // Unicode white space, NEXT LINE and the byte-order mark included, as the
  // contract counts it for reasons.
  const VISIBLE = /[^\s\u0085]/;

  function isBlank(words) {
    return !VISIBLE.test(words);
  }

  function number(value) {
    return value === null || value === undefined ? '?' : Lab.formatNumber(value);
  }

  /** The position bound under which a stored adjustment is judged again: its
   *  own position must only be a whole number from 0 up. */
  function hypothesisCount(adjustment) {
    const position = isObject(adjustment) ? adjustment.hypothesis_index : undefined;
    return typeof position === 'number' ? Math.max(1, position + 1) : 1;
  }

  function stillValid(adjustment) {
    return Contracts.adjustment(adjustment, hypothesisCount(adjustment));
  }

  // ---- Elements -----------------------------------------------------------------

  function element(tag, className, words) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (words !== undefined) node.textContent = words;
    return node;
  }

  function removeChild(parent, className) {
    Array.from(parent.children).forEach(function (child) {
      if (child.classList.contains(className)) child.remove();
    });
  }

  function note(words) {
    return element('p', 'bridge-note', words);
  }

  function button(words, className, action, operation) {
    const node = element('button', className, words);
    node.type = 'button';
    node.addEventListener('click', guarded(operation, action));
    return node;
  }

  /** A message put at the top of the proposal list, in place of the last one. */
  function report(words, kind) {
    removeChild(proposalList, 'candidate-message');
    const line = element('p', 'candidate-message ' + kind, words);
    proposalList.insertBefore(line, proposalList.firstChild);
  }

  function failure(message, result) {
    return Lab.coded(message, result.code, result.detail);
  }

  /** No exception reaches the user: it becomes a coded message at the top of
   *  the proposal list, opened to show it. Lab.guard writes to one fixed
   *  status line, and this area's messages stand in a list it redraws. */
  function guarded(operation, action) {
    return function () {
      try {
        return action.apply(this, arguments);
      } catch (error) {
        try {
          proposalList.hidden = false;
          report(Lab.coded(text('unexpected'), operation, Lab.describe(error)), 'error');
        } catch (ignored) {
          // Nothing is left that could tell the user.
        }
        return undefined;
      }
    };
  }

  // ---- Proposals ------------------------------------------------------------------

  /** The checks of an answer, the same for each of its hypotheses. */
  function checksOf(response) {
    const checks = [];
    response.suggested_checks.forEach(function (check) {
      const words = typeof check === 'string' ? check
        : isObject(check) && typeof check.description === 'string' ? check.description : '';
      if (words !== '') checks.push(words);
    });
    return checks;
  }

  function descriptionOf(hypothesis) {
    if (typeof hypothesis === 'string') return hypothesis;
    return isObject(hypothesis) && typeof hypothesis.description === 'string' ? hypothesis.description : '';
  }

  function reasonOf(hypothesis) {
    return isObject(hypothesis) && typeof hypothesis.reason === 'string' ? hypothesis.reason : '';
  }

  /** The latest saved test, read once per drawing and only when an
   *  adjustment needs it: a full log is the largest document of the store. */
  function baselineReader() {
    let read = null;
    return function () {
      if (read === null) {
        const log = Lab.store.readList(EXPERIMENTS_KEY);
        read = log.ok ? { ok: true, latest: Lab.latestTest(log.value) } : { ok: false };
      }
      return read;
    };
  }

  /** Adjustments that survive the contract and, for those based on the
   *  user's own test, agree with the latest saved one. */
  function offeredAdjustments(response, position, baseline) {
    return Contracts.safeAdjustments(response, position).filter(function (adjustment) {
      if (adjustment.basis !== 'user_test') return true;
      const read = baseline();
      return read.ok && Contracts.matchBaseline(adjustment, read.latest);
    });
  }

  /** Every proposal of `exchanges` (newest first) not yet dismissed. */
  function collectProposals(exchanges, dismissed) {
    const baseline = baselineReader();
    const proposals = [];
    for (let e = exchanges.length - 1; e >= 0; e -= 1) {
      const exchange = exchanges[e];
      if (!isObject(exchange)) continue;
      const response = exchange.parsed_response;
      if (!Contracts.response(response)) continue;
      const exchangeId = Lab.idText(exchange.id);
      const question = textOr(exchange.question, '');
      const checks = checksOf(response);
      response.hypotheses.forEach(function (hypothesis, position) {
        const description = descriptionOf(hypothesis);
        if (isBlank(description)) return;
        const identity = exchangeId + ':' + position;
        if (dismissed.has(identity)) return;
        proposals.push({
          identity: identity,
          position: position,
          exchangeId: exchangeId,
          question: question,
          description: description,
          reason: reasonOf(hypothesis),
          checks: checks,
          adjustments: offeredAdjustments(response, position, baseline)
        });
      });
    }
    return proposals;
  }

  /** A valid adjustment: its parameter in words with the stored name after
   *  it, and the unit of the parameter table. */
  function adjustmentLine(adjustment, withBasis) {
    const language = Lab.currentLanguage();
    return text('adj') + ': ' + View.parameter(adjustment.parameter, language) + ' — ' +
      text('baseline') + ': ' + number(adjustment.from) + ' → ' +
      text('proposed') + ': ' + View.amount(number(adjustment.to), adjustment.parameter) + '; ' +
      (withBasis ? text('basis') + ': ' : '') + adjustment.reason;
  }

  function checksLine(checks) {
    return text('check') + ': ' + (checks.length ? checks.join(' · ') : text('notest'));
  }

  function proposalCard(proposal) {
    const box = element('article', 'bridge-card');
    box.appendChild(element('strong', '', text('from') + ': ' + proposal.question.slice(0, QUESTION_SHOWN)));
    box.appendChild(element('p', '', text('hyp') + ': ' + proposal.description));
    if (proposal.reason !== '') box.appendChild(note(text('reason') + ': ' + proposal.reason));
    box.appendChild(note(checksLine(proposal.checks)));
    proposal.adjustments.forEach(function (adjustment) {
      box.appendChild(note(adjustmentLine(adjustment, true)));
    });
    const ready = proposal.adjustments.length > 0;
    box.appendChild(note(text('state') + ': ' + text(ready ? 'ready' : 'waiting')));
    if (!ready) box.appendChild(note(text('noadj')));
    box.appendChild(note(text('unverified')));
    box.appendChild(button(text('choose'), 'secondary candidate-choose', function () { makeCard(proposal); }, 'CARD'));
    box.appendChild(button(text('discard'), 'secondary candidate-discard',
      function () { dismiss(proposal.identity); }, 'DISMISS'));
    return box;
  }

  function dismissedSet(values) {
    const set = new Set();
    values.forEach(function (value) { if (typeof value === 'string') set.add(value); });
    return set;
  }

  function drawProposals() {
    proposalList.replaceChildren();
    let exchanges;
    if (state.preview) {
      exchanges = [state.preview];
    } else {
      const read = Lab.store.readList(EXCHANGES_KEY);
      if (!read.ok) {
        proposalList.appendChild(element('p', 'error', failure(text('bad'), read)));
        return;
      }
      exchanges = read.value;
    }
    if (state.preview) {
      proposalList.appendChild(note(text('preview')));
      proposalList.appendChild(button(text('restore'), 'secondary', showSavedHistory, 'HISTORY'));
    }
    const dismissed = Lab.store.readList(DISMISSED_KEY);
    if (!dismissed.ok) {
      proposalList.appendChild(element('p', 'error', failure(text('bad'), dismissed)));
      return;
    }
    const proposals = collectProposals(exchanges, dismissedSet(dismissed.value));
    const items = element('div', 'candidate-items');
    proposalList.appendChild(items);
    Lab.drawPaged(items, proposals.length,
      function (index) { return proposalCard(proposals[index]); },
      function () { return note(text('empty')); });
  }

  function showSavedHistory() {
    state.preview = null;
    drawProposals();
  }

  // ---- Making a card and dismissing ------------------------------------------------

  function cardFrom(proposal) {
    return {
      schema: CARD_SCHEMA,
      id: Lab.newId('-' + proposal.position),
      created_at: Lab.timestamp(),
      exchange_id: proposal.exchangeId,
      question: proposal.question,
      hypothesis: proposal.description,
      reason: proposal.reason,
      suggested_checks: proposal.checks.slice(),
      experimental_adjustments: proposal.adjustments.slice(),
      status: proposal.adjustments.length > 0 ? READY : AWAITING
    };
  }

  function makeCard(proposal) {
    const written = Lab.records.candidates.append(cardFrom(proposal));
    if (!written.ok) {
      report(failure(text('failed'), written), 'error');
      return;
    }
    report(Lab.withStorageWarning(text('created')), 'ok');
    drawCards();
  }

  function dismiss(identity) {
    const read = Lab.store.readList(DISMISSED_KEY);
    if (!read.ok) {
      report(failure(text('failed'), read), 'error');
      return;
    }
    if (read.value.indexOf(identity) === -1) {
      const written = Lab.records.dismissed.replace(read.value.concat([identity]), [identity], []);
      if (!written.ok) {
        report(failure(text('failed'), written), 'error');
        return;
      }
    }
    drawProposals();
  }

  // ---- Cards ----------------------------------------------------------------------

  /** A stored card read defensively: restored data may hold anything. */
  function readCard(stored) {
    const card = isObject(stored) ? stored : {};
    const adjustments = Array.isArray(card.experimental_adjustments) ? card.experimental_adjustments : [];
    const checks = Array.isArray(card.suggested_checks)
      ? card.suggested_checks.filter(function (check) { return typeof check === 'string' && check !== ''; })
      : [];
    return {
      stored: stored,
      id: Lab.idText(card.id),
      hypothesis: textOr(card.hypothesis, ''),
      createdAt: textOr(card.created_at, ''),
      question: textOr(card.question, ''),
      reason: textOr(card.reason, ''),
      checks: checks,
      exchangeId: Lab.idText(card.exchange_id),
      ready: card.status === READY || (card.status === LEGACY_PENDING && adjustments.length > 0),
      eligible: adjustments.filter(stillValid)
    };
  }

  /** The state of a card: once a test prepared from it has been saved (a
   *  link record names the card), that test and its date; else whether it
   *  is ready to plan. */
  function stateLine(card, tests) {
    const tested = card.id === '' ? undefined : tests.get(card.id);
    if (tested !== undefined) {
      return text('state') + ': ' + text('tested', { date: Lab.formatDate(tested, Lab.currentLanguage()) });
    }
    return text('state') + ': ' + text(card.ready ? 'ready' : 'waiting');
  }

  function cardBox(stored, position, tests) {
    const card = readCard(stored);
    const box = element('article', 'bridge-card');
    box.appendChild(element('strong', '', text('hyp') + ': ' + card.hypothesis));
    box.appendChild(note(text('date') + ': ' + card.createdAt));
    box.appendChild(note(stateLine(card, tests)));
    box.appendChild(note(text('from') + ': ' + card.question));
    if (card.reason !== '') box.appendChild(note(text('reason') + ': ' + card.reason));
    box.appendChild(note(checksLine(card.checks)));
    card.eligible.forEach(function (adjustment) {
      box.appendChild(note(adjustmentLine(adjustment, false)));
    });
    box.appendChild(note(text('unverified')));
    if (card.eligible.length > 0) transferControls(box, card);
    box.appendChild(button(text('remove'), 'secondary candidate-remove',
      function () { removeCard(box, stored, position); }, 'DELETE'));
    return box;
  }

  function drawCards() {
    const read = Lab.store.readList(CARDS_KEY);
    if (!read.ok) {
      savedList.replaceChildren(element('p', 'error', failure(text('bad'), read)));
      return;
    }
    const cards = read.value;
    const tests = savedTests(cards);
    const last = cards.length - 1;
    Lab.drawPaged(savedList, cards.length,
      function (index) { return cardBox(cards[last - index], last - index, tests); },
      function () { return note(text('none')); });
  }

  /** Card id → the date of the newest saved test prepared from that card,
   *  from the ledger's link records: the test's own created_at while the
   *  test is saved, else the moment its link was written (the moment it was
   *  saved). The experiment log, the largest document, is read only when a
   *  link names a card on show. A store that cannot be read leaves every
   *  card as it would be without links. */
  function savedTests(cards) {
    const tests = new Map();
    if (cards.length === 0) return tests;
    const links = Lab.store.readList(LINKS_KEY);
    if (!links.ok) return tests;
    const shown = new Set();
    cards.forEach(function (card) {
      if (isObject(card)) shown.add(Lab.idText(card.id));
    });
    shown.delete('');
    const latest = new Map();
    links.value.forEach(function (link) {
      if (!isObject(link)) return;
      const cardId = Lab.idText(link.candidate_id);
      if (shown.has(cardId)) latest.set(cardId, link);
    });
    if (latest.size === 0) return tests;
    const log = Lab.store.readList(EXPERIMENTS_KEY);
    const saved = new Map();
    if (log.ok) {
      log.value.forEach(function (test) {
        if (!isObject(test)) return;
        const id = Lab.idText(test.id);
        if (id !== '' && !saved.has(id) && typeof test.created_at === 'string' && test.created_at !== '') {
          saved.set(id, test.created_at);
        }
      });
    }
    latest.forEach(function (link, cardId) {
      const testDate = saved.get(Lab.idText(link.experiment_id));
      const date = testDate !== undefined ? testDate : textOr(link.created_at, '');
      if (date !== '') tests.set(cardId, date);
    });
    return tests;
  }

  function removeCard(box, target, position) {
    if (!Lab.confirmed(text('confirm'))) return;
    const removed = Lab.records.candidates.remove(target, position);
    if (removed.ok) {
      drawCards();
      return;
    }
    const problem = failure(text('failed'), removed.moved ? { code: 'CARD_MOVED', detail: removed.detail } : removed);
    removeChild(box, 'candidate-remove-error');
    box.appendChild(element('p', 'error candidate-remove-error', problem));
  }

  // ---- Transfer ---------------------------------------------------------------------

  function formFieldShown(field) {
    const value = Lab.fieldText(field);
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
      formFieldShown(parameter.field) + ')'));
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
    const section = document.getElementById(EXPERIMENT_SECTION);
    if (section && typeof section.scrollIntoView === 'function') section.scrollIntoView({ block: 'start' });
    const first = document.getElementById(FIRST_FIELD);
    if (first && typeof first.focus === 'function') first.focus({ preventScroll: true });
  }

  // ---- The source test of a card ----------------------------------------------------

  const LAST_TEST = /"last_test"\s*:\s*\{/;
  const COMPARED = ['material', 'goal'].concat(Lab.PARAMS.map(function (parameter) { return parameter.name; }));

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
    const exchanges = Lab.store.readList(EXCHANGES_KEY);
    if (!exchanges.ok) return null;
    const exchange = exchanges.value.find(function (entry) {
      return isObject(entry) && Lab.idText(entry.id) === exchangeId;
    });
    if (!exchange) return null;
    const quoted = quotedTest(exchange.prompt);
    if (!quoted) return null;
    const log = Lab.store.readList(EXPERIMENTS_KEY);
    if (!log.ok) return null;
    const test = log.value.find(function (record) {
      return isObject(record) && record.created_at === quoted.created_at;
    });
    if (!test) return null;
    const same = COMPARED.every(function (name) { return jsonOf(test[name]) === jsonOf(quoted[name]); });
    return same ? test : null;
  }

  // ---- Opening and closing ----------------------------------------------------------

  function setOpen(open) {
    state.open = open;
    proposalList.hidden = !open;
    savedList.hidden = !open;
    if (savedTitle) savedTitle.hidden = !open;
  }

  function close() {
    state.preview = null;
    setOpen(false);
    proposalList.replaceChildren();
    savedList.replaceChildren();
  }

  function openAndDraw() {
    setOpen(true);
    drawProposals();
    drawCards();
  }

  /** The analysed answer, held apart from the sender's object. */
  function previewOf(detail) {
    const data = isObject(detail) ? detail.data : null;
    if (!isObject(data)) return null;
    let copy;
    try {
      copy = JSON.parse(JSON.stringify(data));
    } catch (error) {
      return null;
    }
    return { id: PREVIEW_PREFIX + Date.now(), question: textOr(detail.question, ''), parsed_response: copy };
  }

  function onAnalyzed(event) {
    state.preview = previewOf(event.detail);
    openAndDraw();
  }

  function onReview() {
    state.preview = null;
    openAndDraw();
  }

  function sameDocument(a, b) {
    try {
      return JSON.stringify(a) === JSON.stringify(b);
    } catch (error) {
      return false;
    }
  }

  /** After the bridge's save: once the analysed answer is the newest saved
   *  exchange it is no longer unsaved, and its proposals must carry the
   *  saved exchange's id, or no card made from them could ever find its
   *  source test. */
  function afterSave() {
    if (!state.open) return;
    if (state.preview) {
      const read = Lab.store.readList(EXCHANGES_KEY);
      const newest = read.ok && read.value.length ? read.value[read.value.length - 1] : null;
      if (isObject(newest) && sameDocument(newest.parsed_response, state.preview.parsed_response)) {
        state.preview = null;
      }
    }
    drawProposals();
  }

  function label() {
    Lab.relabel('candidates', text);
  }

  function onLanguage() {
    label();
    if (state.open) {
      drawProposals();
      drawCards();
    }
  }

  // ---- Wiring ------------------------------------------------------------------------

  document.addEventListener('nemra:bridge-new-question', guarded('CLOSE', close));
  document.addEventListener('nemra:bridge-analyzed', guarded('ANALYZED', onAnalyzed));
  if (refreshButton) refreshButton.addEventListener('click', guarded('REVIEW', onReview));
  // An exchange saved or deleted changes the proposals.
  Lab.records.onChange([EXCHANGES_KEY], guarded('SAVED', afterSave));
  // A saved or deleted test may be the one a card prepared, and the ledger
  // writes a saved test's link after the test itself: the cards follow both.
  Lab.records.onChange([EXPERIMENTS_KEY, Lab.KEYS.links], guarded('TESTED', function () {
    if (state.open) drawCards();
  }));
  Lab.onLanguageChange(guarded('LANGUAGE', onLanguage));
  guarded('START', function () {
    label();
    close();
  })();
})();
