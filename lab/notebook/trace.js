/* The list of tests linked to AI hypotheses: for each link the ledger
 * wrote, newest first, the hypothesis, its question, the test's declared
 * evidence type, the chosen changes and the test as it was saved (or that
 * it was deleted since). Reads only; the ledger (ledger.js) writes.
 *
 * Publishes nothing and sends no events. Listens to:
 * `nemra:records-changed` for tests, links and classifications, the
 * language. */
(function () {
  'use strict';

  const Lab = window.NemraLab;
  const LOG_KEY = Lab.KEYS.experiments;
  const LINKS_KEY = Lab.KEYS.links;
  const EVIDENCE_KEY = Lab.KEYS.evidence;

  const TEXTS = {
    es: {
      traceTitle: 'Resultados vinculados a hipótesis',
      traceRegion: 'Procedencia de las pruebas',
      traceIntro: 'Pruebas físicas, simulaciones y registros no confirmados se distinguen. Los registros anteriores quedan sin clasificar.',
      readError: 'Error leyendo registros; no se modificó nada.',
      noLinks: 'Todavía no hay resultados vinculados.',
      hypothesis: 'Hipótesis: ',
      question: 'Pregunta: ',
      evidence: 'Tipo de evidencia: ',
      adjustments: 'Cambios seleccionados: ',
      recorded: 'Parámetros registrados: ',
      observation: 'Observación registrada: ',
      noObservation: 'Sin observación',
      deleted: 'La prueba ya no existe; referencia histórica conservada.'
    },
    en: {
      traceTitle: 'Results linked to hypotheses',
      traceRegion: 'Test provenance',
      traceIntro: 'Physical tests, simulations, and unconfirmed entries are distinguished. Older records remain unclassified.',
      readError: 'Error reading records; nothing changed.',
      noLinks: 'No linked outcomes yet.',
      hypothesis: 'Hypothesis: ',
      question: 'Question: ',
      evidence: 'Evidence type: ',
      adjustments: 'Selected adjustments: ',
      recorded: 'Recorded settings: ',
      observation: 'Recorded observation: ',
      noObservation: 'No observation',
      deleted: 'Test deleted; historical link preserved.'
    }
  };
  const text = Lab.textTable(TEXTS);

  const status = document.getElementById('nemraTraceStatus');
  const traceList = document.getElementById('nemraTraceList');
  if (!traceList) return;

  function isObject(value) {
    return value !== null && typeof value === 'object' && !Array.isArray(value);
  }

  function hasOwn(object, key) {
    return isObject(object) && Object.prototype.hasOwnProperty.call(object, key);
  }

  function testIdOf(record) {
    return hasOwn(record, 'id') ? Lab.idText(record.id) : '';
  }

  function experimentIdOf(entry) {
    return hasOwn(entry, 'experiment_id') ? Lab.idText(entry.experiment_id) : '';
  }

  /** Any stored value as display text; missing shows as `missing`. */
  function shown(value, missing) {
    return value === null || value === undefined ? missing : Lab.displayText(value, missing);
  }

  const paragraph = Lab.paragraph;

  function evidenceName(type) {
    return window.NemraRecordView.evidence(type, Lab.currentLanguage());
  }

  /** Index of the first entry per identity. */
  function firstBy(entries, identity) {
    const index = new Map();
    entries.forEach(function (entry) {
      const id = identity(entry);
      if (id !== '' && !index.has(id)) index.set(id, entry);
    });
    return index;
  }

  /** The changes of a link, each with its parameter in words and the stored
   *  name after it, "Velocidad (speed_mm_s): 800 → 900 mm/s". */
  function adjustmentLine(adjustments, language) {
    if (!Array.isArray(adjustments)) return '';
    return adjustments.map(function (adjustment) {
      return window.NemraRecordView.change(isObject(adjustment) ? adjustment : {}, language);
    }).join(' · ');
  }

  function traceCard(record, tests, entries, language) {
    const link = isObject(record) ? record : {};
    const experimentId = experimentIdOf(link);
    const card = document.createElement('article');
    card.className = 'lab-entry';

    const title = document.createElement('p');
    const strong = document.createElement('strong');
    strong.textContent = text('hypothesis') + shown(link.hypothesis, '');
    title.appendChild(strong);
    card.appendChild(title);
    card.appendChild(paragraph(text('question') + shown(link.question, '')));

    const entry = experimentId === '' ? undefined : entries.get(experimentId);
    card.appendChild(paragraph(text('evidence') + evidenceName(entry ? entry.evidence_type : undefined)));
    card.appendChild(paragraph(text('adjustments') + adjustmentLine(link.selected_adjustments, language)));

    const test = experimentId === '' ? undefined : tests.get(experimentId);
    if (test !== undefined) {
      card.appendChild(paragraph(text('recorded') + window.NemraRecordView.params(test, language), 'lab-count'));
      const observation = shown(test.observation, '');
      card.appendChild(paragraph(text('observation') + (observation === '' ? text('noObservation') : observation)));
    } else {
      card.appendChild(paragraph(text('deleted'), 'lab-muted'));
    }
    return card;
  }

  /** A link record that cannot be shown is drawn as such; the list goes on. */
  function safeTraceCard(record, tests, entries, language) {
    return Lab.drawnOrFault(function () { return traceCard(record, tests, entries, language); }, 'article', 'lab-entry',
      function () { return text('readError'); });
  }

  /** Draws the trace list from the store. */
  function drawTrace() {
    if (!traceList) return;
    const reads = [[LINKS_KEY, Lab.records.links.read()], [LOG_KEY, Lab.records.experiments.read()],
      [EVIDENCE_KEY, Lab.records.evidence.read()]];
    const broken = reads.find(function (pair) { return !pair[1].ok; });
    if (broken) {
      traceList.replaceChildren(paragraph(
        Lab.coded(text('readError'), broken[1].code, broken[1].detail + ' · ' + broken[0]), 'error'));
      return;
    }
    const links = reads[0][1].value;
    const tests = firstBy(reads[1][1].value, testIdOf);
    const entries = firstBy(reads[2][1].value, experimentIdOf);
    const language = Lab.currentLanguage();
    const last = links.length - 1;
    Lab.drawPaged(traceList, links.length,
      function (index) { return safeTraceCard(links[last - index], tests, entries, language); },
      function () { return paragraph(text('noLinks'), 'lab-muted'); });
  }

  /** Whether a change can alter what the list shows: any link, a removal,
   *  or a test or classification that a link names. A test just saved has
   *  no link yet, so a save redraws the list once, when its link is written. */
  function shows(detail) {
    if (detail.key === LINKS_KEY || (detail.removed && detail.removed.length > 0)) return true;
    const added = detail.added || [];
    if (added.length === 0) return false;
    const links = Lab.records.links.read();
    if (!links.ok) return true;
    const named = new Set(added);
    return links.value.some(function (link) { return named.has(experimentIdOf(link)); });
  }

  function label() {
    Lab.relabel('trace', text);
  }

  const guarded = function (operation, action) { return Lab.guard(status, operation, action); };
  const traceWhenSeen = Lab.whenSeen(traceList, guarded('CHANGED', drawTrace));
  Lab.records.onChange([LOG_KEY, LINKS_KEY, EVIDENCE_KEY], guarded('CHANGED', function (detail) {
    if (shows(detail)) traceWhenSeen();
  }));
  function refresh() {
    label();
    drawTrace();
  }

  Lab.onLanguageChange(guarded('LANGUAGE', refresh));
  guarded('START', refresh)();
})();
