/* Evidence and provenance ledger: the declared evidence type of every newly
 * saved test, and the link between a test and the AI hypothesis it was
 * prepared from. Both documents sit beside the experiment log and are only
 * ever appended to; a test record is never touched.
 *
 * The ledger owns no save of its own. It brackets the notebook's save of the
 * experiment form, whose evidence choice it keeps (a capture listener on
 * document runs before the save, a bubble listener after it has finished, in
 * the same user action), and learns which test the save added from the
 * test owner's `nemra:records-changed` in between. What other modules put in
 * the form reaches it as `nemra:form-staged`, a hypothesis carried from the
 * bridge as `nemra:experiment-prepared`, and it adds the latest test's
 * classification to a query the bridge prepares (`nemra:query-prepared`). */
(function () {
  'use strict';

  const Lab = window.NemraLab;
  const LOG_KEY = Lab.KEYS.experiments;
  const LINKS_KEY = Lab.KEYS.links;
  const EVIDENCE_KEY = Lab.KEYS.evidence;
  const EVIDENCE_SCHEMA = Lab.records.evidence.schema;
  const LINK_SCHEMA = Lab.records.links.schema;
  const EVIDENCE_TYPES = ['unconfirmed', 'simulated', 'physical'];
  const UNCLASSIFIED = 'unclassified_legacy';
  const ADJUSTMENT_MEMBERS = ['parameter', 'from', 'to', 'unit', 'basis', 'status'];

  const TEXTS = {
    es: {
      evidenceLabel: 'Naturaleza de esta prueba',
      evidenceHelp: 'Declara prueba física solo cuando realmente la hayas realizado. Las pruebas antiguas quedan sin clasificar.',
      choice_unconfirmed: 'Sin confirmar / solo registro',
      choice_simulated: 'Simulación o demostración (sin disparar el láser)',
      choice_physical: 'Prueba física realizada',
      pendingTitle: 'Hipótesis preparada (aún no guardada)',
      pendingCancel: 'Desvincular hipótesis de esta prueba',
      traceTitle: 'Resultados vinculados a hipótesis',
      traceRegion: 'Procedencia de las pruebas',
      traceIntro: 'Pruebas físicas, simulaciones y registros no confirmados se distinguen. Los registros anteriores quedan sin clasificar.',
      pending: 'Vínculo pendiente: se conservará solo si no cambias los parámetros y guardas la prueba.',
      unlinked: 'Vínculo cancelado. La prueba puede guardarse sin hipótesis.',
      identityChanged: 'Material u objetivo cambiado: vínculo retirado.',
      parametersChanged: 'Se modificaron los parámetros preparados: vínculo retirado.',
      otherPreparation: 'Se inició otra preparación: vínculo anterior retirado.',
      savedUnlinked: 'Parámetros cambiados: esta prueba se guardará sin vínculo.',
      classified: 'Registro clasificado y trazabilidad actualizada.',
      ledgerFailed: 'La prueba pudo guardarse, pero falló el registro auxiliar. Conserva un respaldo.',
      readError: 'Error leyendo registros; no se modificó nada.',
      noLinks: 'Todavía no hay resultados vinculados.',
      panelChanges: 'Cambios seleccionados: ',
      hypothesis: 'Hipótesis: ',
      question: 'Pregunta: ',
      evidence: 'Tipo de evidencia: ',
      adjustments: 'Cambios seleccionados: ',
      recorded: 'Parámetros registrados: ',
      observation: 'Observación registrada: ',
      noObservation: 'Sin observación',
      deleted: 'La prueba ya no existe; referencia histórica conservada.',
      blockHeading: 'CLASIFICACIÓN DE LA ÚLTIMA PRUEBA (simulación NO es evidencia física):'
    },
    en: {
      evidenceLabel: 'Nature of this test',
      evidenceHelp: 'Declare a physical test only after performing it. Older tests remain unclassified.',
      choice_unconfirmed: 'Unconfirmed / record only',
      choice_simulated: 'Simulation / demonstration (no laser firing)',
      choice_physical: 'Physical test performed',
      pendingTitle: 'Prepared hypothesis (not saved yet)',
      pendingCancel: 'Unlink hypothesis from this test',
      traceTitle: 'Results linked to hypotheses',
      traceRegion: 'Test provenance',
      traceIntro: 'Physical tests, simulations, and unconfirmed entries are distinguished. Older records remain unclassified.',
      pending: 'Pending link: retained only if parameters stay unchanged and the test is saved.',
      unlinked: 'Link canceled. Test can be saved without a hypothesis.',
      identityChanged: 'Material or goal changed: link removed.',
      parametersChanged: 'Prepared parameters changed: link removed.',
      otherPreparation: 'Another preparation started: old link removed.',
      savedUnlinked: 'Parameters changed: this test will be saved without a link.',
      classified: 'Entry classified and provenance updated.',
      ledgerFailed: 'Test may have saved, but the auxiliary ledger failed. Keep a backup.',
      readError: 'Error reading records; nothing changed.',
      noLinks: 'No linked outcomes yet.',
      panelChanges: 'Selected changes: ',
      hypothesis: 'Hypothesis: ',
      question: 'Question: ',
      evidence: 'Evidence type: ',
      adjustments: 'Selected adjustments: ',
      recorded: 'Recorded settings: ',
      observation: 'Recorded observation: ',
      noObservation: 'No observation',
      deleted: 'Test deleted; historical link preserved.',
      blockHeading: 'LATEST TEST CLASSIFICATION (simulation is NOT physical evidence):'
    }
  };
  const text = Lab.textTable(TEXTS);

  const IDENTITY_FIELDS = ['expMaterial', 'expGoal'];
  const NUMBER_FIELDS = Lab.PARAMS.map(function (parameter) { return parameter.field; });

  const form = document.getElementById('expForm');
  const evidenceChoice = document.getElementById('nemraEvidenceType');
  const panel = document.getElementById('nemraPendingPanel');
  const panelDetail = document.getElementById('nemraPendingDetail');
  const cancelButton = document.getElementById('nemraPendingCancel');
  const status = document.getElementById('nemraTraceStatus');
  const traceList = document.getElementById('nemraTraceList');
  if (!form) return;

  // The one piece of state: the hypothesis link waiting for the next save.
  let pending = null;

  function say(key, kind) {
    Lab.showStatus(status, text(key), kind);
  }

  /** A fault around a save is reported as the ledger failing to record it;
   *  any other fault names the operation that failed. */
  function guarded(operation, action) {
    const message = operation === 'SAVE' ? function () { return text('ledgerFailed'); } : undefined;
    return Lab.guard(status, operation, action, message);
  }

  // ---- Values ----------------------------------------------------------------

  function isObject(value) {
    return value !== null && typeof value === 'object' && !Array.isArray(value);
  }

  function own(object, key) {
    return isObject(object) && Object.prototype.hasOwnProperty.call(object, key);
  }

  /** An identity compared as text: restored data may hold a number where
   *  the notebook writes a string. Anything else has no identity. */
  function idText(value) {
    if (typeof value === 'string') return value;
    if (typeof value === 'number' || typeof value === 'boolean') return String(value);
    return null;
  }

  /** A card's member taken as text; "" when missing or not a text. */
  function memberText(card, key) {
    const value = own(card, key) ? card[key] : undefined;
    if (typeof value === 'string') return value;
    if (typeof value === 'number' && Number.isFinite(value)) return Lab.formatNumber(value);
    return '';
  }

  /** Any stored value as display text; missing shows as `missing`. */
  function shown(value, missing) {
    return value === null || value === undefined ? missing : Lab.displayText(value, missing);
  }

  /** A value as received, detached from the sender's object. */
  function detached(value) {
    if (value === undefined) return null;
    if (value === null || typeof value !== 'object') return value;
    return JSON.parse(JSON.stringify(value));
  }

  function reduceAdjustment(adjustment) {
    const reduced = {};
    ADJUSTMENT_MEMBERS.forEach(function (member) {
      reduced[member] = detached(own(adjustment, member) ? adjustment[member] : undefined);
    });
    return reduced;
  }

  // ---- The form as the ledger reads it ---------------------------------------

  function rawField(id) {
    const element = document.getElementById(id);
    return element ? String(element.value) : '';
  }

  /** The six number fields: null when empty, else the numeric value. */
  function formParameters() {
    const values = {};
    Lab.PARAMS.forEach(function (parameter) {
      const field = Lab.fieldText(parameter.field);
      values[parameter.name] = field === '' ? null : Number(field);
    });
    return values;
  }

  function sameSetting(a, b) {
    if (a === null || b === null) return a === b;
    return typeof a === 'number' && typeof b === 'number' && a === b;
  }

  function matchesForm(link) {
    const now = formParameters();
    return Lab.PARAMS.every(function (parameter) {
      return sameSetting(link.form_parameters[parameter.name], now[parameter.name]);
    });
  }

  // An empty initial text was never prepared, so typing one in is completing
  // the test, not changing it.
  function identityKept(link) {
    return (link.initial_material === '' || rawField('expMaterial') === link.initial_material) &&
      (link.initial_goal === '' || rawField('expGoal') === link.initial_goal);
  }

  function chosenEvidence() {
    const value = evidenceChoice ? evidenceChoice.value : '';
    return EVIDENCE_TYPES.indexOf(value) === -1 ? EVIDENCE_TYPES[0] : value;
  }

  // ---- The pending link ------------------------------------------------------

  /** A chosen change as the pending link shows it: the parameter in words
   *  with its stored name, and the value it was given,
   *  "Velocidad (speed_mm_s): 900 mm/s". */
  function proposedValue(adjustment) {
    const View = window.NemraRecordView;
    const name = adjustment.parameter;
    return View.parameter(name, Lab.currentLanguage()) + ': ' + View.amount(shown(adjustment.to, '?'), name, adjustment.unit);
  }

  function drawPending() {
    if (!panel) return;
    if (!pending) {
      panel.hidden = true;
      if (panelDetail) panelDetail.textContent = '';
      return;
    }
    if (panelDetail) {
      panelDetail.textContent = pending.hypothesis + ' · ' + text('panelChanges') +
        pending.selected_adjustments.map(proposedValue).join(', ');
    }
    panel.hidden = false;
  }

  function prepared(event) {
    const detail = event.detail;
    if (!isObject(detail)) return;
    const card = detail.candidate;
    const chosen = detail.selected_adjustments;
    if (!isObject(card) || !Array.isArray(chosen) || chosen.length === 0) return;
    pending = {
      candidate_id: memberText(card, 'id'),
      exchange_id: memberText(card, 'exchange_id'),
      question: memberText(card, 'question'),
      hypothesis: memberText(card, 'hypothesis'),
      selected_adjustments: chosen.map(reduceAdjustment),
      prepared_at: Lab.timestamp(),
      form_parameters: formParameters(),
      initial_material: rawField('expMaterial'),
      initial_goal: rawField('expGoal')
    };
    drawPending();
    say('pending', 'lab-muted');
  }

  function discard(messageKey) {
    if (!pending) return;
    pending = null;
    drawPending();
    say(messageKey || 'unlinked', 'lab-muted');
  }

  // ---- Around a save ---------------------------------------------------------
  // The first half keeps what the form says before the notebook resets it;
  // the test owner then announces the record the save added, with the
  // record itself, so the second half never reads the log back.

  // What the first half of a save hands to the second, tied to its event.
  let bracket = null;

  function testId(record) {
    return own(record, 'id') ? idText(record.id) : null;
  }

  // Before the notebook: the fields still hold what the user entered.
  function beforeSave(event) {
    if (!form.checkValidity()) return null;
    return {
      event: event,
      added: [],
      evidenceType: chosenEvidence(),
      link: pending,
      survives: pending !== null && matchesForm(pending) && identityKept(pending)
    };
  }

  /** A pending link that the saved settings no longer match is dropped,
   *  with `messageKey` or silently when the classification will report. */
  function dropChanged(state, messageKey) {
    if (!state.link || state.survives || pending !== state.link) return;
    if (messageKey) discard(messageKey);
    else {
      pending = null;
      drawPending();
    }
  }

  function failed(result, key) {
    Lab.showStatus(status, Lab.coded(text('ledgerFailed'), result.code, result.detail + ' · ' + key), 'error');
  }

  function observedParameters(test) {
    const observed = {};
    Lab.PARAMS.forEach(function (parameter) {
      const value = own(test, parameter.name) ? test[parameter.name] : null;
      observed[parameter.name] = value === undefined ? null : value;
    });
    return observed;
  }

  function linkRecord(link, experimentId, test) {
    return {
      schema: LINK_SCHEMA,
      id: Lab.newId(''),
      experiment_id: experimentId,
      created_at: Lab.timestamp(),
      candidate_id: link.candidate_id,
      exchange_id: link.exchange_id,
      question: link.question,
      hypothesis: link.hypothesis,
      selected_adjustments: link.selected_adjustments,
      prepared_at: link.prepared_at,
      observed_parameters: observedParameters(test)
    };
  }

  function experimentIdOf(entry) {
    return own(entry, 'experiment_id') ? idText(entry.experiment_id) : null;
  }

  // After the notebook: the record is stored and the form reset. Each
  // document is written whole in one step, so a refused write leaves it
  // exactly as it was: nothing is ever half written.
  function afterSave(event) {
    const state = bracket;
    bracket = null;
    if (!state || state.event !== event) return undefined;
    saving = true;
    try {
      return classify(state);
    } finally {
      saving = false;
    }
  }

  // True while a save's own writes run: the trace is drawn once, at the end.
  let saving = false;

  function classify(state) {
    if (state.added.length === 0) {
      // Nothing was saved. The notebook refused an unreadable log, about
      // which the ledger says nothing; any other refusal still ends the
      // pending link that the settings no longer match.
      if (Lab.store.readList(LOG_KEY).ok) dropChanged(state, 'savedUnlinked');
      return undefined;
    }
    const fresh = state.added.filter(function (record) { return testId(record) !== null; });
    if (fresh.length !== 1) {
      dropChanged(state, 'savedUnlinked');
      return undefined;
    }
    dropChanged(state, null);
    const test = fresh[0];
    const experimentId = testId(test);

    const evidence = Lab.store.readList(EVIDENCE_KEY);
    if (!evidence.ok) return failed(evidence, EVIDENCE_KEY);
    const classified = {
      schema: EVIDENCE_SCHEMA,
      experiment_id: experimentId,
      evidence_type: state.evidenceType,
      created_at: Lab.timestamp()
    };
    const entries = evidence.value.concat([classified]);
    const evidenceWritten = Lab.records.evidence.replace(entries, [classified], []);
    if (!evidenceWritten.ok) return failed(evidenceWritten, EVIDENCE_KEY);
    // The journal drew the test's card before this entry existed.
    Lab.emit('nemra:evidence-recorded', { experiment_id: experimentId, evidence_type: state.evidenceType });

    const links = Lab.store.readList(LINKS_KEY);
    if (!links.ok) {
      if (state.survives) return failed(links, LINKS_KEY);
    } else if (state.survives && !links.value.some(function (record) { return experimentIdOf(record) === experimentId; })) {
      const link = linkRecord(state.link, experimentId, test);
      links.value = links.value.concat([link]);
      const linkWritten = Lab.records.links.replace(links.value, [link], []);
      if (!linkWritten.ok) return failed(linkWritten, LINKS_KEY);
    }

    pending = null;
    drawPending();
    traceWhenSeen();
    say('classified', 'ok');
    return undefined;
  }

  // ---- Trace list ------------------------------------------------------------

  function paragraph(content, className) {
    const element = document.createElement('p');
    element.textContent = content;
    if (className) element.className = className;
    return element;
  }

  function evidenceName(type) {
    return window.NemraRecordView.evidence(type, Lab.currentLanguage());
  }

  /** Index of the first entry per identity. */
  function firstBy(entries, identity) {
    const index = new Map();
    entries.forEach(function (entry) {
      const id = identity(entry);
      if (id !== null && !index.has(id)) index.set(id, entry);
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

    const entry = experimentId === null ? undefined : entries.get(experimentId);
    card.appendChild(paragraph(text('evidence') + evidenceName(entry ? entry.evidence_type : undefined)));
    card.appendChild(paragraph(text('adjustments') + adjustmentLine(link.selected_adjustments, language)));

    const test = experimentId === null ? undefined : tests.get(experimentId);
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
    try {
      return traceCard(record, tests, entries, language);
    } catch (error) {
      const card = document.createElement('article');
      card.className = 'lab-entry';
      card.appendChild(paragraph(Lab.coded(text('readError'), 'RECORD', Lab.describe(error)), 'error'));
      return card;
    }
  }

  /** Draws the trace list from the store. */
  function drawTrace() {
    if (!traceList) return;
    const reads = [[LINKS_KEY, Lab.store.readList(LINKS_KEY)], [LOG_KEY, Lab.store.readList(LOG_KEY)],
      [EVIDENCE_KEY, Lab.store.readList(EVIDENCE_KEY)]];
    const broken = reads.find(function (pair) { return !pair[1].ok; });
    if (broken) {
      traceList.replaceChildren(paragraph(
        Lab.coded(text('readError'), broken[1].code, broken[1].detail + ' · ' + broken[0]), 'error'));
      return;
    }
    const links = reads[0][1].value;
    const tests = firstBy(reads[1][1].value, testId);
    const entries = firstBy(reads[2][1].value, experimentIdOf);
    const language = Lab.currentLanguage();
    const last = links.length - 1;
    Lab.drawPaged(traceList, links.length,
      function (index) { return safeTraceCard(links[last - index], tests, entries, language); },
      function () { return paragraph(text('noLinks'), 'lab-muted'); });
  }

  // ---- Classification block for the prepared query ---------------------------

  function classificationBlock() {
    const log = Lab.store.readList(LOG_KEY);
    const links = Lab.store.readList(LINKS_KEY);
    const evidence = Lab.store.readList(EVIDENCE_KEY);
    if (!log.ok || !links.ok || !evidence.ok) return null;
    const position = Lab.latestPosition(log.value);
    if (position === -1) return null;
    const test = isObject(log.value[position]) ? log.value[position] : {};
    const experimentId = testId(test);
    const same = function (entry) { return experimentId !== null && experimentIdOf(entry) === experimentId; };
    const link = links.value.find(same);
    const entry = evidence.value.find(same);

    const type = entry && EVIDENCE_TYPES.indexOf(entry.evidence_type) !== -1 ? entry.evidence_type : UNCLASSIFIED;
    const payload = {
      evidence_type: type,
      physical_evidence: type === 'physical',
      observation: typeof test.observation === 'string' ? test.observation : ''
    };
    if (link !== undefined) {
      payload.originating_question = own(link, 'question') ? link.question : '';
      payload.hypothesis = own(link, 'hypothesis') ? link.hypothesis : '';
      payload.selected_adjustments = own(link, 'selected_adjustments') ? link.selected_adjustments : [];
    }
    return '\n\n' + text('blockHeading') + '\n' + JSON.stringify(payload, null, 2);
  }

  function addClassification(event) {
    const detail = event.detail;
    if (!isObject(detail) || !detail.withLatestTest || !Array.isArray(detail.additions)) return;
    let block;
    try {
      block = classificationBlock();
    } catch (error) {
      // Stored data that cannot be written out: the query stays as prepared.
      return;
    }
    if (block !== null) detail.additions.push(block);
  }

  // ---- Labels ----------------------------------------------------------------

  function label() {
    Lab.relabel('ledger', text);
  }

  // ---- Wiring ----------------------------------------------------------------

  function isId(ids) {
    return function (target) { return ids.indexOf(target.id) !== -1; };
  }

  /** A reference or a library record put in the form is another
   *  preparation. A grid's power and speed are judged at the save, like any
   *  other value the form holds then; a hypothesis brings its own link
   *  (`nemra:experiment-prepared`). */
  function staged(event) {
    const detail = event.detail;
    if (isObject(detail) && (detail.origin === 'catalog' || detail.origin === 'library')) discard('otherPreparation');
  }

  document.addEventListener('nemra:experiment-prepared', guarded('PREPARED', prepared));
  document.addEventListener('nemra:form-staged', guarded('STAGED', staged));
  document.addEventListener('nemra:query-prepared', guarded('PREPARE', addClassification));
  if (cancelButton) cancelButton.addEventListener('click', guarded('UNLINK', function () { discard('unlinked'); }));

  Lab.after('input', isId(IDENTITY_FIELDS), guarded('EDIT', function () {
    if (pending && !identityKept(pending)) discard('identityChanged');
  }));
  Lab.after('input', isId(NUMBER_FIELDS), guarded('EDIT', function () {
    if (pending && !matchesForm(pending)) discard('parametersChanged');
  }));

  // Before the notebook's save: the fields still hold what the user entered.
  document.addEventListener('submit', guarded('SAVE', function (event) {
    bracket = null;
    if (event.target === form) bracket = beforeSave(event);
  }), true);
  // After it: the record is stored and the form reset.
  Lab.after('submit', function (target) { return target === form; }, guarded('SAVE', afterSave));

  // During a save, the test owner names what the save added; any other
  // change of a test, link or classification redraws the trace.
  const traceWhenSeen = Lab.whenSeen(traceList, guarded('CHANGED', drawTrace));
  Lab.records.onChange([LOG_KEY, LINKS_KEY, EVIDENCE_KEY], function (detail) {
    if (bracket !== null) {
      if (detail.key === LOG_KEY) bracket.added = bracket.added.concat(detail.entries || []);
    } else if (!saving) {
      traceWhenSeen();
    }
  });
  Lab.onLanguageChange(guarded('LANGUAGE', function () {
    label();
    drawPending();
    drawTrace();
  }));
  guarded('START', function () {
    label();
    drawPending();
    drawTrace();
  })();
})();
