/* Saved test cards, the second list of the hypothesis area: each kept
 * proposal with its state (waiting for data, ready to plan, or the date of the
 * test prepared from it once that test is saved), its adjustments that still
 * pass the contract, the step that carries them into the experiment form, and
 * its deletion on request.
 *
 * A stored card is untrusted, restored data included: it is read
 * defensively and its adjustments are checked again before they are shown.
 * A card list that cannot be read is reported and never overwritten.
 *
 * Publishes nothing (it registers with NemraCandidates). Sends nothing
 * of its own (the owner announces each write). Listens to:
 * `nemra:records-changed` for tests and links. */
(function () {
  'use strict';

  const Lab = window.NemraLab;
  const Area = window.NemraCandidates;
  const Transfer = window.NemraTransfer;
  if (!Area || !Transfer) return;
  const EXPERIMENTS_KEY = Lab.KEYS.experiments;
  const LINKS_KEY = Lab.KEYS.links;

  const READY = Area.CARD_READY;
  // Status written by earlier versions: ready only when it carries adjustments.
  const LEGACY_PENDING = 'pending_unverified';

  const TEXTS = {
    es: {
      none: 'Todavía no hay fichas pendientes.',
      remove: 'Eliminar ficha',
      confirm: '¿Eliminar solo esta ficha pendiente?',
      date: 'Creado',
      tested: 'Prueba guardada el {date}'
    },
    en: {
      none: 'No pending cards yet.',
      remove: 'Delete card',
      confirm: 'Delete only this pending card?',
      date: 'Created',
      tested: 'Test saved on {date}'
    }
  };
  const text = Area.texts(TEXTS);

  const isObject = Area.isObject;
  const textOr = Area.textOr;
  const stillValid = Area.stillValid;
  const element = Area.element;
  const removeChild = Area.removeChild;
  const note = Area.note;
  const button = Area.button;
  const failure = Area.failure;
  const adjustmentLine = Area.adjustmentLine;
  const checksLine = Area.checksLine;

  const savedList = Area.part('cards', { draw: drawCards });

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
    if (card.eligible.length > 0) Transfer.controls(box, card);
    box.appendChild(button(text('remove'), 'secondary candidate-remove',
      function () { removeCard(box, stored, position); }, 'DELETE'));
    return box;
  }

  function drawCards() {
    const read = Lab.records.candidates.read();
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
    const links = Lab.records.links.read();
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
    const log = Lab.records.experiments.read();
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
    const removed = Lab.records.candidates.removeAsked(text('confirm'), target, position);
    if (removed === null) return;
    if (removed.ok) {
      drawCards();
      return;
    }
    const problem = failure(text('failed'), removed.moved ? { code: 'CARD_MOVED', detail: removed.detail } : removed);
    removeChild(box, 'candidate-remove-error');
    box.appendChild(element('p', 'error candidate-remove-error', problem));
  }

  // A saved or deleted test may be the one a card prepared, and the ledger
  // writes a saved test's link after the test itself: the cards follow both.
  Lab.records.onChange([EXPERIMENTS_KEY, LINKS_KEY], Area.guarded('TESTED', function () {
    if (Area.isOpen()) drawCards();
  }));
})();
