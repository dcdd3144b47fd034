/* The exchange journal of the bridge: saves the prepared query and the
 * pasted answer (with the structured part, when one passes the contract)
 * as one exchange, draws the saved exchanges newest first and exports them.
 * It is only ever appended to or has whole records removed on request; a
 * journal that cannot be read is reported and never overwritten. It shares
 * the panel's texts and status line (NemraBridge).
 *
 * Publishes nothing. Sends nothing of its own (the owner announces each
 * write with `nemra:records-changed`). Listens to: its save and export
 * buttons, the language. */
(function () {
  'use strict';

  const Lab = window.NemraLab;
  const Panel = window.NemraBridge;
  const extract = window.NemraExtract.extract;
  const trimmed = window.NemraBridgeText.trimmed;
  const prettyJson = window.NemraBridgeText.prettyJson;
  const exchanges = Lab.records.bridge;
  const text = Panel.text;
  const show = Panel.show;
  const ORIGIN = 'external_ai_unverified';
  const HEADING_QUESTION_LENGTH = 100;
  // A journal card gives up far beyond any real answer; the export, far
  // beyond a whole record store.
  const CARD_LIMIT = 4000000;
  const DOCUMENT_LIMIT = 64000000;
  const hasOwn = Object.prototype.hasOwnProperty;

  const question = document.getElementById('bridgeQuestion');
  const promptField = document.getElementById('bridgePrompt');
  const answer = document.getElementById('bridgeAnswer');
  const saveButton = document.getElementById('bridgeSave');
  const exportButton = document.getElementById('bridgeExport');
  const history = document.getElementById('bridgeHistory');
  const status = document.getElementById('bridgeStatus');
  if (!question || !promptField || !answer) return;

  /** The member `key` a stored record itself holds; undefined otherwise. */
  function ownValue(value, key) {
    return value !== null && typeof value === 'object' && hasOwn.call(value, key) ? value[key] : undefined;
  }

  const element = Panel.element;

  /** A collapsed disclosure whose content is built when it is first opened.
   *  A journal holds up to a megabyte of queries and answers: put into the
   *  page at once, they would cost the drawing of every card, and nobody
   *  opens more than a few. The summary's click comes before the disclosure
   *  opens, so the content is there when it shows; `toggle` covers any other
   *  way of opening it. */
  function lazyDisclosure(title, build) {
    const details = element('details');
    const summary = element('summary', title);
    details.appendChild(summary);
    let built = false;
    function fill() {
      if (built) return;
      built = true;
      let content;
      try {
        content = build();
      } catch (error) {
        content = element('p', Lab.coded(text('unreadable'), 'RECORD', Lab.describe(error)), 'error');
      }
      details.appendChild(content);
    }
    summary.addEventListener('click', fill);
    details.addEventListener('toggle', fill);
    return details;
  }

  function save() {
    const asked = trimmed(question.value);
    const query = trimmed(promptField.value);
    const pasted = trimmed(answer.value);
    const missing = asked === '' ? 'need' : query === '' ? 'missingPrompt' : pasted === '' ? 'emptyAnswer' : null;
    if (missing) {
      show(text(missing), 'error');
      return;
    }
    const found = extract(pasted);
    const saved = exchanges.append({
      schema: exchanges.schema,
      id: Lab.records.newId(),
      created_at: Lab.timestamp(),
      question: asked,
      prompt: query,
      response_raw: pasted,
      parsed_response: found.kind === 'valid' ? found.document : null,
      origin: ORIGIN
    });
    if (!saved.ok) {
      show(Lab.coded(text('failed'), saved.code, saved.detail), 'error');
      return;
    }
    show(Lab.withStorageWarning(text('saved')), 'ok');
    drawJournal(saved.value);
  }

  function remove(target, position) {
    const removed = exchanges.removeAsked(text('confirm'), target, position);
    if (removed !== null && removed.ok) {
      show(text('deleted'), 'ok');
      drawJournal(removed.value);
    } else if (removed !== null) {
      show(Lab.records.failure(text('failed'), removed), 'error');
    }
  }

  function exportJournal() {
    const journal = exchanges.exported('exchanges');
    if (!journal.ok) {
      show(Lab.coded(text('corrupt'), journal.code, journal.detail), 'error');
      return;
    }
    const documentText = prettyJson(journal.value, DOCUMENT_LIMIT);
    if (Lab.offerDownload(documentText, exchanges.fileName(Lab.currentLanguage()), 'application/json')) show(text('exported'), 'ok');
    else show(text('downloadError'), 'error');
  }

  function shownText(value) {
    if (value === undefined || value === null) return '';
    return typeof value === 'string' ? value : JSON.stringify(value);
  }

  /** The first `count` UTF-16 units, never ending on half a surrogate pair. */
  function leading(value, count) {
    if (value.length <= count) return value;
    const cut = value.charCodeAt(count - 1);
    return value.slice(0, cut >= 0xd800 && cut <= 0xdbff ? count - 1 : count);
  }

  function heading(record, language) {
    const createdAt = ownValue(record, 'created_at');
    let when = '';
    if (typeof createdAt === 'string' && createdAt !== '') {
      when = Number.isNaN(new Date(createdAt).getTime()) ? createdAt : Lab.formatDate(createdAt, language);
    }
    return when + ' · ' + leading(shownText(ownValue(record, 'question')), HEADING_QUESTION_LENGTH);
  }

  function deleteButton(record, position) {
    const button = element('button', text('delete'), 'secondary');
    button.type = 'button';
    button.addEventListener('click', Lab.guard(status, 'DELETE', function () { remove(record, position); },
      function () { return text('failed'); }));
    return button;
  }

  function card(record, position, language) {
    const entry = element('div', undefined, 'bridge-card');
    entry.appendChild(element('strong', heading(record, language)));
    entry.appendChild(lazyDisclosure(text('promptLabel'), function () {
      return element('pre', shownText(ownValue(record, 'prompt')));
    }));
    entry.appendChild(lazyDisclosure(text('responseLabel'), function () {
      return element('pre', shownText(ownValue(record, 'response_raw')));
    }));
    const recognised = ownValue(record, 'parsed_response');
    if (recognised !== undefined && recognised !== null) {
      entry.appendChild(lazyDisclosure(text('analysisJson'), function () {
        return element('pre', prettyJson(recognised, CARD_LIMIT));
      }));
    }
    entry.appendChild(element('p', text('raw'), 'bridge-note'));
    entry.appendChild(deleteButton(record, position));
    return entry;
  }

  /** A record that cannot be shown is drawn as such, and the journal goes on. */
  function safeCard(record, position, language) {
    return Lab.drawnOrFault(function () { return card(record, position, language); }, 'div', 'bridge-card',
      function () { return text('unreadable'); }, function (entry) { entry.appendChild(deleteButton(record, position)); });
  }

  /** Draws the journal, newest first, a page at a time. */
  function drawJournal(records) {
    if (!history) return;
    const language = Lab.currentLanguage();
    const last = records.length - 1;
    Lab.drawPaged(history, records.length,
      function (index) { return safeCard(records[last - index], last - index, language); },
      function () { return element('p', text('noneSaved'), 'bridge-note'); });
  }

  function renderJournal() {
    if (!history) return;
    const journal = exchanges.read();
    if (!journal.ok) {
      history.replaceChildren();
      show(Lab.coded(text('corrupt'), journal.code, journal.detail), 'error');
      return;
    }
    drawJournal(journal.value);
  }

  // ---- Wiring ----------------------------------------------------------------------

  function on(control, type, code, action, message) {
    if (control) control.addEventListener(type, Lab.guard(status, code, action, message));
  }

  on(saveButton, 'click', 'SAVE', save, function () { return text('failed'); });
  on(exportButton, 'click', 'EXPORT', exportJournal);
  Lab.onLanguageChange(Lab.guard(status, 'LANGUAGE', renderJournal));
  Lab.guard(status, 'START', renderJournal)();
})();
