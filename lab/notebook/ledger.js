/* Evidence and provenance ledger: the declared evidence type of every newly
 * saved test, and the link between a test and the AI hypothesis it was
 * prepared from. Both documents sit beside the experiment log and are only
 * ever appended to; a test record is never touched. The list of links
 * (trace.js) draws what is written here.
 *
 * The ledger owns no save of its own: it classifies the test the notebook
 * announces with `nemra:test-saved`, sent while the form still holds what
 * was saved. What other modules put in the form reaches it as
 * `nemra:form-staged`, a hypothesis carried from the bridge as
 * `nemra:experiment-prepared`.
 *
 * Publishes: NemraLedger.classificationText (the latest test's
 * classification, for the bridge's query). Sends: `nemra:evidence-recorded`
 * { experiment_id, evidence_type } once a test's type is stored. Listens to:
 * `nemra:test-saved`, `nemra:form-staged`, `nemra:experiment-prepared`,
 * `input` in the notebook's form, the language. */
(function () {
  'use strict';

  const Lab = window.NemraLab;
  const LINKS_KEY = Lab.KEYS.links;
  const EVIDENCE_KEY = Lab.KEYS.evidence;
  const EVIDENCE_SCHEMA = Lab.records.evidence.schema;
  const LINK_SCHEMA = Lab.records.links.schema;
  const EVIDENCE_TYPES = Lab.EVIDENCE_TYPES.map(function (entry) { return entry.type; });
  const UNCLASSIFIED = Lab.UNCLASSIFIED.type;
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
      pending: 'Vínculo pendiente: se conservará solo si no cambias los parámetros y guardas la prueba.',
      unlinked: 'Vínculo cancelado. La prueba puede guardarse sin hipótesis.',
      identityChanged: 'Material u objetivo cambiado: vínculo retirado.',
      parametersChanged: 'Se modificaron los parámetros preparados: vínculo retirado.',
      otherPreparation: 'Se inició otra preparación: vínculo anterior retirado.',
      savedUnlinked: 'Parámetros cambiados: esta prueba se guardará sin vínculo.',
      classified: 'Registro clasificado y trazabilidad actualizada.',
      ledgerFailed: 'La prueba pudo guardarse, pero falló el registro auxiliar. Conserva un respaldo.',
      panelChanges: 'Cambios seleccionados: ',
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
      pending: 'Pending link: retained only if parameters stay unchanged and the test is saved.',
      unlinked: 'Link canceled. Test can be saved without a hypothesis.',
      identityChanged: 'Material or goal changed: link removed.',
      parametersChanged: 'Prepared parameters changed: link removed.',
      otherPreparation: 'Another preparation started: old link removed.',
      savedUnlinked: 'Parameters changed: this test will be saved without a link.',
      classified: 'Entry classified and provenance updated.',
      ledgerFailed: 'Test may have saved, but the auxiliary ledger failed. Keep a backup.',
      panelChanges: 'Selected changes: ',
      blockHeading: 'LATEST TEST CLASSIFICATION (simulation is NOT physical evidence):'
    }
  };
  const text = Lab.textTable(TEXTS);

  const Notebook = window.NemraNotebook;
  const IDENTITY_MEMBERS = ['material', 'goal'];
  const NUMBER_MEMBERS = Lab.PARAMS.map(function (parameter) { return parameter.name; });

  const form = document.getElementById('expForm');
  const panel = document.getElementById('nemraPendingPanel');
  const panelDetail = document.getElementById('nemraPendingDetail');
  const cancelButton = document.getElementById('nemraPendingCancel');
  const status = document.getElementById('nemraTraceStatus');
  if (!form || !Notebook) return;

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

  function hasOwn(object, key) {
    return isObject(object) && Object.prototype.hasOwnProperty.call(object, key);
  }

  /** A card's member taken as text; "" when missing or not a text. */
  function memberText(card, key) {
    const value = hasOwn(card, key) ? card[key] : undefined;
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
      reduced[member] = detached(hasOwn(adjustment, member) ? adjustment[member] : undefined);
    });
    return reduced;
  }

  // ---- The form as the ledger reads it ---------------------------------------

  /** The six parameters the form holds: null when empty, else the numeric value. */
  function formParameters() {
    const form = Notebook.values();
    const values = {};
    Lab.PARAMS.forEach(function (parameter) {
      const field = form[parameter.name].trim();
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
    const form = Notebook.values();
    return (link.initial_material === '' || form.material === link.initial_material) &&
      (link.initial_goal === '' || form.goal === link.initial_goal);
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
    const form = Notebook.values();
    pending = {
      candidate_id: memberText(card, 'id'),
      exchange_id: memberText(card, 'exchange_id'),
      question: memberText(card, 'question'),
      hypothesis: memberText(card, 'hypothesis'),
      selected_adjustments: chosen.map(reduceAdjustment),
      prepared_at: Lab.timestamp(),
      form_parameters: formParameters(),
      initial_material: form.material,
      initial_goal: form.goal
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

  // ---- After a save ----------------------------------------------------------

  /** A pending link that the saved settings no longer match is dropped,
   *  with `messageKey` or silently when the classification will report. */
  function dropChanged(link, survives, messageKey) {
    if (!link || survives || pending !== link) return;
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
      const value = hasOwn(test, parameter.name) ? test[parameter.name] : null;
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
    return hasOwn(entry, 'experiment_id') ? Lab.idText(entry.experiment_id) : '';
  }

  // The notebook has stored the test and not yet reset the form. Each
  // document is written whole in one step, so a refused write leaves it
  // exactly as it was: nothing is ever half written.
  function classify(event) {
    const detail = event.detail;
    if (!isObject(detail)) return undefined;
    const test = detail.record;
    const link = pending;
    const survives = link !== null && matchesForm(link) && identityKept(link);
    const experimentId = hasOwn(test, 'id') ? Lab.idText(test.id) : '';
    if (experimentId === '') {
      dropChanged(link, survives, 'savedUnlinked');
      return undefined;
    }
    dropChanged(link, survives, null);
    const evidenceType = EVIDENCE_TYPES.indexOf(detail.evidenceType) === -1 ? EVIDENCE_TYPES[0] : detail.evidenceType;

    const evidenceWritten = Lab.records.evidence.append({
      schema: EVIDENCE_SCHEMA,
      experiment_id: experimentId,
      evidence_type: evidenceType,
      created_at: Lab.timestamp()
    });
    if (!evidenceWritten.ok) return failed(evidenceWritten, EVIDENCE_KEY);
    // A card the journal drew before this entry existed brings its line up to date.
    Lab.emit('nemra:evidence-recorded', { experiment_id: experimentId, evidence_type: evidenceType });

    if (survives) {
      const linkWritten = Lab.records.links.update(function (links) {
        if (links.some(function (record) { return experimentIdOf(record) === experimentId; })) return links;
        return links.concat([linkRecord(link, experimentId, test)]);
      });
      if (!linkWritten.ok) return failed(linkWritten, LINKS_KEY);
    }

    pending = null;
    drawPending();
    say('classified', 'ok');
    return undefined;
  }

  // ---- Classification for the prepared query ---------------------------------

  function classificationBlock() {
    const latest = Lab.records.experiments.latest();
    const links = Lab.records.links.read();
    const evidence = Lab.records.evidence.read();
    if (!latest.ok || !links.ok || !evidence.ok) return null;
    if (latest.value === undefined) return null;
    const test = isObject(latest.value) ? latest.value : {};
    const experimentId = hasOwn(test, 'id') ? Lab.idText(test.id) : '';
    const same = function (entry) { return experimentId !== '' && experimentIdOf(entry) === experimentId; };
    const link = links.value.find(same);
    const entry = evidence.value.find(same);

    const type = entry && EVIDENCE_TYPES.indexOf(entry.evidence_type) !== -1 ? entry.evidence_type : UNCLASSIFIED;
    const payload = {
      evidence_type: type,
      physical_evidence: type === 'physical',
      observation: typeof test.observation === 'string' ? test.observation : ''
    };
    if (link !== undefined) {
      payload.originating_question = hasOwn(link, 'question') ? link.question : '';
      payload.hypothesis = hasOwn(link, 'hypothesis') ? link.hypothesis : '';
      payload.selected_adjustments = hasOwn(link, 'selected_adjustments') ? link.selected_adjustments : [];
    }
    return '\n\n' + text('blockHeading') + '\n' + JSON.stringify(payload, null, 2);
  }

  /** The latest test's classification, to be added to a query that quotes
   *  the latest test; the empty text when it quotes none, when there is no
   *  test, or when the stored data cannot be read or written out (the query
   *  then stays as prepared). */
  function classificationText(withLatestTest) {
    if (!withLatestTest) return '';
    try {
      const block = classificationBlock();
      return block === null ? '' : block;
    } catch (error) {
      return '';
    }
  }

  // ---- Labels ----------------------------------------------------------------

  function label() {
    Lab.relabel('ledger', text);
  }

  // ---- Wiring ----------------------------------------------------------------

  /** A reference or a library record put in the form is another
   *  preparation. A grid's power and speed are judged at the save, like any
   *  other value the form holds then; a hypothesis brings its own link
   *  (`nemra:experiment-prepared`). */
  function staged(event) {
    const detail = event.detail;
    if (isObject(detail) && (detail.origin === 'catalog' || detail.origin === 'library')) discard('otherPreparation');
  }

  /** The user's edit of one of the form's fields. */
  function edited(event) {
    if (!pending) return;
    const member = Notebook.memberOf(event.target);
    if (IDENTITY_MEMBERS.indexOf(member) !== -1) {
      if (!identityKept(pending)) discard('identityChanged');
    } else if (NUMBER_MEMBERS.indexOf(member) !== -1) {
      if (!matchesForm(pending)) discard('parametersChanged');
    }
  }

  Object.defineProperty(window, 'NemraLedger', {
    value: Object.freeze({ classificationText: classificationText }),
    writable: false,
    configurable: false,
    enumerable: true
  });

  document.addEventListener('nemra:experiment-prepared', guarded('PREPARED', prepared));
  document.addEventListener('nemra:form-staged', guarded('STAGED', staged));
  document.addEventListener(Notebook.SAVED, guarded('SAVE', classify));
  if (cancelButton) cancelButton.addEventListener('click', guarded('UNLINK', function () { discard('unlinked'); }));
  // On the form, after the field's own listeners.
  form.addEventListener('input', guarded('EDIT', edited));
  function refresh() {
    label();
    drawPending();
  }

  Lab.onLanguageChange(guarded('LANGUAGE', refresh));
  guarded('START', refresh)();
})();
