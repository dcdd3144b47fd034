/* The hypothesis area at the foot of the Nemra Bridge panel, and what binds
 * its three parts: the proposals of an analysed answer or of the saved
 * exchanges (proposals.js), the saved test cards (cards.js) and a card's
 * step into the experiment form (transfer.js).
 *
 * The area opens on an analysed answer or on its review button and closes on
 * a new question; each of its two lists is drawn by the part that registers
 * for it, which is handed the list and never looks for the area's elements.
 * The area keeps the texts, labels and lines the parts share, and its one
 * message line: no exception of any part reaches the user except as a coded
 * message there. The parts meet here, through `NemraCandidates`, and through
 * the record owners' change events; their own state stays their own.
 *
 * Publishes: NemraCandidates. Sends nothing. Listens to:
 * `nemra:bridge-analyzed` (opens), `nemra:bridge-new-question` (closes),
 * the language. */
(function () {
  'use strict';

  const Lab = window.NemraLab;
  const Contracts = window.NemraContracts;
  const View = window.NemraRecordView;
  const hasOwn = Object.prototype.hasOwnProperty;

  // Texts more than one part writes; each part adds its own (see `texts`).
  const TEXTS = {
    es: {
      title: 'Hipótesis para investigar',
      region: 'Revisión de hipótesis',
      guide: 'Las hipótesis aparecen al analizar la respuesta de esta consulta. Usa Revisar hipótesis guardadas para consultar las anteriores; no se borran registros ni fichas.',
      refresh: 'Revisar hipótesis guardadas',
      saved: 'Fichas pendientes',
      bad: 'No se pudo leer el historial. Los datos no han sido modificados.',
      from: 'Consulta',
      reason: 'Motivo',
      check: 'Comprobación propuesta',
      notest: 'Sin comprobación propuesta',
      unverified: 'Propuesta de IA, sin verificar. Realiza pruebas físicas solo sobre material de descarte apropiado y con protección y extracción.',
      failed: 'No se pudo guardar la ficha. No se modificaron los datos anteriores.',
      hyp: 'Hipótesis',
      adj: 'Ajuste experimental sugerido (NO aplicado)',
      baseline: 'Anterior',
      proposed: 'Propuesto',
      basis: 'Fundamento',
      ready: 'Lista para planificar (sin verificar)',
      waiting: 'Pendiente de datos',
      state: 'Estado',
      unexpected: 'Ocurrió un error inesperado en las hipótesis; no se modificó nada.'
    },
    en: {
      title: 'Hypotheses to investigate',
      region: 'Hypothesis review',
      guide: 'Hypotheses appear when you analyze the current AI response. Use Review saved hypotheses to revisit previous ones; no stored exchanges or cards are deleted.',
      refresh: 'Review saved hypotheses',
      saved: 'Pending test cards',
      bad: 'Cannot read history. No data has been changed.',
      from: 'Question',
      reason: 'Reason',
      check: 'Suggested check',
      notest: 'No check suggested',
      unverified: 'Unverified AI proposal. Use suitable scrap material and proper protection and fume extraction for physical tests.',
      failed: 'Could not save card. Previous data unchanged.',
      hyp: 'Hypothesis',
      adj: 'Suggested experimental adjustment (NOT applied)',
      baseline: 'Previous',
      proposed: 'Proposed',
      basis: 'Basis',
      ready: 'Ready to plan (unverified)',
      waiting: 'Awaiting baseline data',
      state: 'Status',
      unexpected: 'An unexpected error occurred in the hypotheses; nothing was changed.'
    }
  };
  const text = Lab.textTable(TEXTS);

  const refreshButton = document.getElementById('candidateRefresh');
  const proposalList = document.getElementById('candidateList');
  const savedTitle = document.getElementById('candidateSavedTitle');
  const savedList = document.getElementById('candidateSaved');
  if (!proposalList || !savedList) return;

  // The area's only memory: whether it is open. The unsaved answer is the
  // proposals' own.
  const state = { open: false };

  // A card's status once it carries adjustments: the proposals write it, the
  // cards read it.
  const CARD_READY = 'ready_unverified';

  // The parts, by the list each draws, in the order they are drawn.
  const ORDER = ['proposals', 'cards'];
  const lists = { proposals: proposalList, cards: savedList };
  const parts = {};

  // ---- Small readers of untrusted values ----------------------------------------

  function isObject(value) {
    return value !== null && typeof value === 'object' && !Array.isArray(value);
  }

  function textOr(value, fallback) {
    return typeof value === 'string' ? value : fallback;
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

  // ---- Lines both lists write -----------------------------------------------------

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

  /** A text function over the shared texts and a part's own `table`. */
  function texts(table) {
    const merged = {};
    Object.keys(TEXTS).forEach(function (language) {
      merged[language] = Object.assign({}, TEXTS[language], table[language]);
    });
    return Lab.textTable(merged);
  }

  // ---- The parts ----------------------------------------------------------------------

  /** Registers the part that draws the list `name` with `hooks`: draw() (its
   *  whole list, again), opened(detail) before the area opens (the analysed
   *  answer's event detail, or null for the review button) and closed()
   *  before it closes. → the list it draws into. */
  function part(name, hooks) {
    if (!hasOwn.call(lists, name) || hasOwn.call(parts, name)) throw new Error('no free list ' + name);
    parts[name] = hooks;
    return lists[name];
  }

  /** Draws the list of the part `name` again, when that part is there. */
  function draw(name) {
    if (hasOwn.call(parts, name)) parts[name].draw();
  }

  function tell(hook, value) {
    ORDER.forEach(function (name) {
      if (hasOwn.call(parts, name) && typeof parts[name][hook] === 'function') parts[name][hook](value);
    });
  }

  // ---- Opening and closing ----------------------------------------------------------

  function setOpen(open) {
    state.open = open;
    proposalList.hidden = !open;
    savedList.hidden = !open;
    if (savedTitle) savedTitle.hidden = !open;
  }

  function close() {
    tell('closed');
    setOpen(false);
    proposalList.replaceChildren();
    savedList.replaceChildren();
  }

  function openAndDraw(detail) {
    tell('opened', detail);
    setOpen(true);
    ORDER.forEach(draw);
  }

  function onAnalyzed(event) {
    openAndDraw(event.detail);
  }

  function onReview() {
    openAndDraw(null);
  }

  function label() {
    Lab.relabel('candidates', text);
  }

  function onLanguage() {
    label();
    if (state.open) ORDER.forEach(draw);
  }

  // ---- Wiring ------------------------------------------------------------------------

  document.addEventListener('nemra:bridge-new-question', guarded('CLOSE', close));
  document.addEventListener('nemra:bridge-analyzed', guarded('ANALYZED', onAnalyzed));
  if (refreshButton) refreshButton.addEventListener('click', guarded('REVIEW', onReview));
  Lab.onLanguageChange(guarded('LANGUAGE', onLanguage));
  guarded('START', function () {
    label();
    close();
  })();

  Object.defineProperty(window, 'NemraCandidates', {
    value: Object.freeze({
      CARD_READY: CARD_READY,
      texts: texts,
      part: part,
      draw: draw,
      isOpen: function () { return state.open; },
      isObject: isObject,
      textOr: textOr,
      stillValid: stillValid,
      element: element,
      removeChild: removeChild,
      note: note,
      button: button,
      report: report,
      failure: failure,
      guarded: guarded,
      adjustmentLine: adjustmentLine,
      checksLine: checksLine
    }),
    writable: false,
    configurable: false,
    enumerable: true
  });
})();
