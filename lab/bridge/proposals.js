/* Hypothesis proposals, the first list of the hypothesis area. Every
 * hypothesis of the answer just analysed, or of the saved exchanges, becomes
 * a proposal with the adjustments that still pass the Lab contract and agree
 * with the latest saved test. A proposal can be dismissed (its identity is
 * kept, so it stays away) or kept as a test card, which the cards' list then
 * shows.
 *
 * Stored exchanges are untrusted: each is checked again by NemraContracts
 * before any of it is shown, and its texts reach the page only as text. The
 * unsaved answer just analysed is held here alone, as a copy. This part
 * writes new cards and dismissed identities, nothing else; a stored list
 * that cannot be read is reported and never overwritten.
 *
 * Publishes nothing (it registers with NemraCandidates). Sends nothing
 * of its own (the owners announce each write). Listens to:
 * `nemra:records-changed` for exchanges. */
(function () {
  'use strict';

  const Lab = window.NemraLab;
  const Contracts = window.NemraContracts;
  const Area = window.NemraCandidates;
  if (!Area) return;
  const EXCHANGES_KEY = Lab.KEYS.bridge;

  const CARD_SCHEMA = Lab.records.candidates.schema;
  const READY = Area.CARD_READY;
  const AWAITING = 'awaiting_baseline';
  const PREVIEW_PREFIX = 'preview-';
  const QUESTION_SHOWN = 180;

  const TEXTS = {
    es: {
      empty: 'No hay hipótesis estructuradas en los intercambios guardados.',
      choose: 'Preparar ficha de prueba',
      created: 'Ficha guardada. No se aplicó ningún parámetro.',
      noadj: 'Pendiente de datos: registra los parámetros reales de la prueba en «Mis pruebas», o consulta una referencia identificada en «Materiales». No pidas a la IA que invente valores.',
      discard: 'Descartar hipótesis',
      preview: 'Respuesta recién analizada (sin guardar)',
      restore: 'Ver historial guardado'
    },
    en: {
      empty: 'No structured hypotheses in saved exchanges.',
      choose: 'Create test card',
      created: 'Test card saved. No parameters were applied.',
      noadj: 'Awaiting baseline data: record actual settings in My tests or consult an identified reference in Materials. Do not ask AI to invent values.',
      discard: 'Dismiss hypothesis',
      preview: 'Just analyzed (not saved)',
      restore: 'Show saved history'
    }
  };
  const text = Area.texts(TEXTS);

  const isObject = Area.isObject;
  const textOr = Area.textOr;
  const element = Area.element;
  const note = Area.note;
  const button = Area.button;
  const report = Area.report;
  const failure = Area.failure;
  const adjustmentLine = Area.adjustmentLine;
  const checksLine = Area.checksLine;

  // The part's only memory: the unsaved answer just analysed, when it is
  // the one on show.
  const state = { preview: null };

  const proposalList = Area.part('proposals', {
    draw: drawProposals,
    opened: function (detail) { state.preview = previewOf(detail); },
    closed: function () { state.preview = null; }
  });

  // Unicode white space, NEXT LINE and the byte-order mark included, as the
  // contract counts it for reasons.
  const VISIBLE = /[^\s\u0085]/;

  function isBlank(words) {
    return !VISIBLE.test(words);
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
        const found = Lab.records.experiments.latest();
        read = found.ok ? { ok: true, latest: found.value === undefined ? null : found.value } : { ok: false };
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
      const read = Lab.records.bridge.read();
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
    const dismissed = Lab.records.dismissed.read();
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
    Area.draw('cards');
  }

  function dismiss(identity) {
    // A hypothesis dismissed already stays as it is: nothing is written.
    const written = Lab.records.dismissed.update(function (dismissed) {
      return dismissed.indexOf(identity) === -1 ? dismissed.concat([identity]) : dismissed;
    });
    if (!written.ok) {
      report(failure(text('failed'), written), 'error');
      return;
    }
    drawProposals();
  }

  // ---- The answer just analysed, and the saved one -------------------------------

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
    if (!Area.isOpen()) return;
    if (state.preview) {
      const read = Lab.records.bridge.read();
      const newest = read.ok && read.value.length ? read.value[read.value.length - 1] : null;
      if (isObject(newest) && sameDocument(newest.parsed_response, state.preview.parsed_response)) {
        state.preview = null;
      }
    }
    drawProposals();
  }

  // An exchange saved or deleted changes the proposals.
  Lab.records.onChange([EXCHANGES_KEY], Area.guarded('SAVED', afterSave));
})();
