/* Experiment notebook: the test form, the journal of saved tests and its
 * export. The log is only ever appended to or has whole records removed on
 * request; a log that cannot be read is reported and never overwritten.
 *
 * The form is the page's staging area for the next test: `stage` below is
 * its one writer besides the user, `values` the one way other modules read
 * it, and the form's fields are known by their record member outside this
 * file, never by their element ids.
 *
 * Publishes: NemraNotebook (stage, reveal, values, memberOf, STAGED, SAVED).
 * Sends: `nemra:form-staged` { origin, values, message } after a staging;
 * `nemra:test-saved` { record, evidenceType } once a test is stored and
 * before the form is reset. Listens to: `nemra:form-staged` (the note at
 * the head of the form), `nemra:evidence-recorded` (a card's evidence line),
 * the language. */
(function () {
  'use strict';

  const Lab = window.NemraLab;
  const tests = Lab.records.experiments;
  const STAGED = 'nemra:form-staged';
  const SAVED = 'nemra:test-saved';

  const TEXTS = {
    es: {
      heading: 'Mis pruebas',
      testHowTitle: '¿Cómo registrar una prueba?',
      testHow1: 'Indica el material, objetivo y los parámetros que realmente ensayaste.',
      testHow2: 'Tras la prueba física, escribe qué observaste; no es necesario rellenar todos los campos.',
      testHow3: 'Pulsa «Guardar prueba» y luego consulta el registro en «Bitácora».',
      intro: 'Registra una prueba real y sus resultados. Este módulo no controla el láser.',
      material: 'Material (y acabado, si aplica)',
      materialPh: 'Ej. Acero inoxidable 304',
      goal: 'Objetivo de la prueba',
      goalPh: 'Ej. Marcar texto con contraste',
      power: 'Potencia (%)',
      speed: 'Velocidad (mm/s)',
      frequency: 'Frecuencia (kHz)',
      pulse: 'Pulso (ns), si aplica',
      hatch: 'Separación Hatch (mm)',
      passes: 'Pasadas',
      observation: '¿Qué ocurrió? Observaciones',
      observationPh: 'Ej. El borde quedó definido pero el relleno fue irregular',
      save: 'Guardar prueba',
      export: 'Exportar bitácora JSON',
      history: 'Bitácora de pruebas',
      historyHowTitle: '¿Cómo consultar tu bitácora?',
      historyHow1: 'Aquí aparecen las pruebas que guardaste y sus condiciones originales.',
      historyHow2: 'Compara tus observaciones con los valores usados en cada prueba.',
      historyHow3: 'Usa «Exportar bitácora JSON» en Mis pruebas para crear un respaldo; no depende de un servidor.',
      disclaimer: 'Parámetros introducidos por ti, no recomendaciones verificadas. Las pruebas físicas requieren protección y extracción adecuadas.',
      empty: 'Todavía no hay pruebas registradas.',
      saved: 'Prueba guardada.',
      saveCount: 'Registros antes: {before} · después: {after}.',
      storeError: 'No se pudo guardar. Exporta una copia si tienes otros registros.',
      exported: 'Bitácora preparada para descargar.',
      exportError: 'No se pudo leer la bitácora guardada.',
      downloadError: 'No se pudo preparar la descarga.',
      delete: 'Eliminar',
      confirm: '¿Eliminar esta prueba definitivamente?',
      deleted: 'Prueba eliminada.',
      materialLabel: 'Material',
      goalLabel: 'Objetivo',
      observationLabel: 'Observación',
      evidenceLabel: 'Tipo de evidencia',
      unreadable: 'Este registro no se puede mostrar.'
    },
    en: {
      heading: 'My tests',
      testHowTitle: 'How to record a test',
      testHow1: 'Enter the material, goal, and settings you actually tested.',
      testHow2: 'After the physical test, describe what happened; all fields are optional.',
      testHow3: 'Select “Save test”, then find the entry in the Journal.',
      intro: 'Record a real test and its results. This module does not control your laser.',
      material: 'Material (and finish, if applicable)',
      materialPh: 'E.g. 304 stainless steel',
      goal: 'Test goal',
      goalPh: 'E.g. Mark text with contrast',
      power: 'Power (%)',
      speed: 'Speed (mm/s)',
      frequency: 'Frequency (kHz)',
      pulse: 'Pulse (ns), if applicable',
      hatch: 'Hatch spacing (mm)',
      passes: 'Passes',
      observation: 'What happened? Notes',
      observationPh: 'E.g. Sharp edges, uneven fill',
      save: 'Save test',
      export: 'Export journal JSON',
      history: 'Test journal',
      historyHowTitle: 'How to use your journal',
      historyHow1: 'Your saved tests and their original conditions appear here.',
      historyHow2: 'Compare your observations with the settings used in each test.',
      historyHow3: 'Use “Export journal JSON” in My tests for a backup; no server is needed.',
      disclaimer: 'Settings entered by you, not verified recommendations. Physical tests require appropriate protection and fume extraction.',
      empty: 'No tests recorded yet.',
      saved: 'Test saved.',
      saveCount: 'Records before: {before} · after: {after}.',
      storeError: 'Could not save. Export a backup if you have previous entries.',
      exported: 'Journal ready to download.',
      exportError: 'Could not read saved journal.',
      downloadError: 'Could not prepare the download.',
      delete: 'Delete',
      confirm: 'Delete this test permanently?',
      deleted: 'Test deleted.',
      materialLabel: 'Material',
      goalLabel: 'Goal',
      observationLabel: 'Observation',
      evidenceLabel: 'Evidence type',
      unreadable: 'This record cannot be shown.'
    }
  };
  const text = Lab.textTable(TEXTS);

  // Record member → the form's field, in the order of the test record.
  const FIELDS = [
    { name: 'material', field: 'expMaterial', number: false },
    { name: 'goal', field: 'expGoal', number: false },
    { name: 'power_percent', field: 'expPower', number: true },
    { name: 'speed_mm_s', field: 'expSpeed', number: true },
    { name: 'frequency_khz', field: 'expFrequency', number: true },
    { name: 'pulse_ns', field: 'expPulse', number: true },
    { name: 'hatch_mm', field: 'expHatch', number: true },
    { name: 'passes', field: 'expPasses', number: true },
    { name: 'observation', field: 'expObservation', number: false }
  ];
  const FIELD_BY_NAME = new Map(FIELDS.map(function (entry) { return [entry.name, entry]; }));
  const EVIDENCE_FIELD = 'nemraEvidenceType';

  const form = document.getElementById('expForm');
  const status = document.getElementById('expStatus');
  const list = document.getElementById('expList');
  const exportButton = document.getElementById('expExport');
  const staged = document.getElementById('expStaged');
  if (!form) return;

  function show(message, kind) {
    Lab.showStatus(status, message, kind);
  }

  // ---- The log -------------------------------------------------------------

  /** → { ok: true, value: records } or { ok: false, code, detail }; never
   *  writes, never repairs. Read once per operation. */
  function readLog() {
    return tests.read();
  }

  // ---- Building a record ---------------------------------------------------

  /** The stored profile, whole, when it is this program's profile; one the
   *  notebook cannot read is simply not attached. */
  function machineProfile() {
    const machine = Lab.records.machine.profile();
    return machine.current ? machine.profile : null;
  }

  function numberOrNull(id) {
    const value = Lab.fieldText(id);
    return value === '' ? null : Number(value);
  }

  function buildRecord() {
    const record = {
      id: Lab.records.newId(),
      created_at: Lab.timestamp(),
      machine_profile: machineProfile(),
      origin: 'user_observation',
      validation: 'unverified'
    };
    FIELDS.forEach(function (entry) {
      record[entry.name] = entry.number ? numberOrNull(entry.field) : Lab.fieldText(entry.field);
    });
    return record;
  }

  /** The declared evidence type chosen for the test; the first type when
   *  the choice holds none of them. */
  function chosenEvidence() {
    const value = Lab.fieldValue(EVIDENCE_FIELD);
    const known = Lab.EVIDENCE_TYPES.some(function (entry) { return entry.type === value; });
    return known ? value : Lab.EVIDENCE_TYPES[0].type;
  }

  function resetForm() {
    form.reset();
    FIELDS.forEach(function (entry) { Lab.setField(entry.field, ''); });
    const evidence = document.getElementById(EVIDENCE_FIELD);
    if (evidence && evidence.options && evidence.options.length) evidence.selectedIndex = 0;
  }

  /** The record member whose field `element` is; '' for anything else. */
  function memberOf(element) {
    const id = element && typeof element.id === 'string' ? element.id : '';
    const entry = id === '' ? undefined : FIELDS.find(function (field) { return field.field === id; });
    return entry ? entry.name : '';
  }

  /** What the form holds now, record member → the field's text exactly as
   *  it stands (untrimmed; '' for an empty field). */
  function values() {
    const current = {};
    FIELDS.forEach(function (entry) { current[entry.name] = Lab.fieldValue(entry.field); });
    return current;
  }

  // ---- Values from other modules ---------------------------------------------
  // The form is filled by the user and by `stage` alone: whatever another
  // module carries here (a reference, a grid cell, a refined grid, a library
  // record, a hypothesis) comes through it and is announced with
  // `nemra:form-staged`, so a module that cares what the form holds listens
  // to one event rather than to every module that may change it.

  const ORIGINS = ['catalog', 'grid-cell', 'refine', 'refine-back', 'library', 'hypothesis'];

  /** Fills the form from `values` (record member → value: a number as the
   *  page writes numbers, null or '' empties the field, a member left out
   *  leaves its field as it stands) on behalf of `origin`, then sends
   *  `nemra:form-staged` { origin, values, message } with the values as
   *  written. `options.message`: the note to show at the head of the form;
   *  `options.status` { text, kind }: what the form's status line says.
   *  `options.strict`: every number must stand as given and the form must
   *  pass its own checks, or every field is put back and nothing is sent.
   *  → { ok: true } or { ok: false, code: 'REJECTED' | 'ORIGIN' } */
  function stage(values, origin, options) {
    const settings = options || {};
    if (ORIGINS.indexOf(origin) === -1) return { ok: false, code: 'ORIGIN', detail: String(origin) };
    const given = values || {};
    const chosen = FIELDS.filter(function (entry) {
      return Object.prototype.hasOwnProperty.call(given, entry.name) && given[entry.name] !== undefined;
    });
    const before = chosen.map(function (entry) { return Lab.fieldValue(entry.field); });
    function putBack() {
      chosen.forEach(function (entry, index) { Lab.setField(entry.field, before[index]); });
    }
    const written = {};
    let kept = true;
    try {
      chosen.forEach(function (entry) {
        const wanted = Lab.displayText(given[entry.name]);
        Lab.setField(entry.field, wanted);
        // A number field silently drops what it cannot hold (a stored
        // "fast" for a speed): the value did not stand.
        if (entry.number && Lab.fieldValue(entry.field) !== wanted) kept = false;
        written[entry.name] = Lab.fieldValue(entry.field);
      });
      if (settings.strict && !(kept && form.checkValidity())) {
        putBack();
        return { ok: false, code: 'REJECTED', detail: origin };
      }
    } catch (error) {
      putBack();
      throw error;
    }
    if (settings.status) show(settings.status.text, settings.status.kind);
    Lab.emit(STAGED, { origin: origin, values: written, message: settings.message || '' });
    return { ok: true };
  }

  /** Brings the form to the user after a staging: `target` 'section' (the
   *  whole panel), 'form', or a member whose field is shown, scrolled with
   *  the `scroll` options; then, when `focus` names a member, its field
   *  takes the focus without scrolling again. */
  function reveal(target, scroll, focus) {
    const entry = FIELD_BY_NAME.get(target);
    const shown = target === 'section' ? form.closest('section') : target === 'form' ? form
      : entry ? document.getElementById(entry.field) : null;
    if (shown && typeof shown.scrollIntoView === 'function') shown.scrollIntoView(scroll);
    const focused = FIELD_BY_NAME.get(focus);
    const field = focused ? document.getElementById(focused.field) : null;
    if (field && typeof field.focus === 'function') field.focus({ preventScroll: true });
  }

  // The note of what another module put in the form stands at its head,
  // where the user is brought to look, until the test is saved or the
  // language changes.
  function showStaged(event) {
    const detail = event.detail || {};
    if (!staged || typeof detail.message !== 'string' || detail.message === '') return;
    Lab.showStatus(staged, detail.message, 'ok');
    staged.hidden = false;
  }

  function clearStaged() {
    if (!staged) return;
    Lab.clearStatus(staged);
    staged.hidden = true;
  }

  // ---- Save ----------------------------------------------------------------

  // The log is read once and written once: after a successful write the
  // stored list is exactly the one written, so it is drawn from memory.
  function save(event) {
    event.preventDefault();
    if (!form.reportValidity()) return;
    const evidenceType = chosenEvidence();
    const saved = tests.append(buildRecord);
    if (!saved.ok) {
      show(Lab.records.failure(text('storeError'), saved), 'error');
      return;
    }
    // The ledger classifies the test from this, while the form still holds
    // what was saved.
    Lab.emit(SAVED, { record: saved.added, evidenceType: evidenceType });
    resetForm();
    clearStaged();
    drawList(saved.value);
    show(Lab.withStorageWarning(text('saved') + ' ' +
      text('saveCount', { before: saved.before, after: saved.value.length })), 'ok');
  }

  // ---- Delete --------------------------------------------------------------

  function remove(target, position) {
    const removed = tests.removeAsked(text('confirm'), target, position);
    if (removed === null) return;
    if (!removed.ok) {
      show(Lab.records.failure(text('storeError'), removed), 'error');
      return;
    }
    drawList(removed.value);
    show(text('deleted'), 'ok');
  }

  // ---- Export --------------------------------------------------------------

  function exportJournal(event) {
    // The button may sit inside the form: its click must never submit it.
    event.preventDefault();
    const journal = tests.exported('records', { version: 1 });
    if (!journal.ok) {
      show(Lab.coded(text('exportError'), journal.code, journal.detail), 'error');
      return;
    }
    if (Lab.exportJson(journal.value, tests.fileName(Lab.currentLanguage()))) show(text('exported'), 'ok');
    else show(text('downloadError'), 'error');
  }

  // ---- Journal list --------------------------------------------------------

  const paragraph = Lab.paragraph;

  function dateLine(createdAt, language) {
    if (typeof createdAt !== 'string' || createdAt === '') return '—';
    if (Number.isNaN(new Date(createdAt).getTime())) return createdAt;
    return Lab.formatDate(createdAt, language);
  }

  /** A stored observation as written out: objects as JSON, nothing as ''. */
  function observationText(value) {
    if (value === undefined || value === null) return '';
    return typeof value === 'object' ? JSON.stringify(value) : String(value);
  }

  // Each card carries its test's id as text, by which the line of its
  // declared evidence type is found when the ledger records it.
  const ID_ATTRIBUTE = 'data-exp-id';

  function evidenceLine(type, language) {
    return paragraph(text('evidenceLabel') + ': ' + window.NemraRecordView.evidence(type, language), 'exp-evidence');
  }

  function card(record, position, language, evidence) {
    const item = record !== null && typeof record === 'object' ? record : {};
    const view = window.NemraRecordView;
    const entry = document.createElement('article');
    entry.className = 'lab-entry';
    const id = Lab.idText(item.id);
    if (id !== '') entry.setAttribute(ID_ATTRIBUTE, id);

    const date = document.createElement('p');
    const strong = document.createElement('strong');
    strong.textContent = dateLine(item.created_at, language);
    date.appendChild(strong);
    entry.appendChild(date);

    entry.appendChild(paragraph(
      text('materialLabel') + ': ' + view.value(item.material, language, 'material') + ' · ' +
      text('goalLabel') + ': ' + view.value(item.goal, language, 'goal')));
    entry.appendChild(paragraph(view.params(item, language), 'lab-count'));

    // An evidence list that cannot be read shows no type rather than a wrong one.
    if (evidence) entry.appendChild(evidenceLine(id === '' ? undefined : evidence.get(id), language));
    const observation = observationText(item.observation);
    if (observation !== '') entry.appendChild(paragraph(text('observationLabel') + ': ' + observation));
    entry.appendChild(deleteButton(record, position));
    return entry;
  }

  function deleteButton(record, position) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'secondary';
    button.textContent = text('delete');
    button.addEventListener('click', Lab.guard(status, 'DELETE', function () { remove(record, position); },
      function () { return text('storeError'); }));
    return button;
  }

  /** A record that cannot be shown (one nested too deep to write out, say)
   *  is drawn as such, and the journal goes on with the next. */
  function safeCard(record, position, language, evidence) {
    return Lab.drawnOrFault(function () { return card(record, position, language, evidence); }, 'article', 'lab-entry',
      function () { return text('unreadable'); }, function (entry) { entry.appendChild(deleteButton(record, position)); });
  }

  // What the journal shows: the records it was drawn from and how far the
  // user has opened it. A language switch redraws the same cards in the
  // other language from these, without reading and parsing the log again.
  let drawn = null;

  /** Draws the journal, newest first, a page at a time. */
  function drawList(records, atLeast) {
    if (!list) return;
    const language = Lab.currentLanguage();
    const evidence = window.NemraRecordView.evidenceTypes();
    const last = records.length - 1;
    const view = Lab.drawPaged(list, records.length,
      function (index) { return safeCard(records[last - index], last - index, language, evidence); },
      function () { return paragraph(text('empty'), 'lab-muted'); }, atLeast);
    drawn = { records: records, view: view };
  }

  function renderList() {
    if (!list) return;
    drawn = null;
    const log = readLog();
    if (!log.ok) {
      list.replaceChildren();
      show(Lab.coded(text('exportError'), log.code, log.detail), 'error');
      return;
    }
    drawList(log.value);
  }

  function label() {
    Lab.relabel('notebook', text);
  }

  // ---- Wiring --------------------------------------------------------------

  window.NemraNotebook = Object.freeze({ stage: stage, reveal: reveal, values: values, memberOf: memberOf, STAGED: STAGED, SAVED: SAVED });

  function refresh() {
    label();
    renderList();
  }

  // A fault mid-save is reported as a failed save, and the form keeps what
  // the user typed; any other fault names the operation that failed.
  const saveFailed = function () { return text('storeError'); };
  form.addEventListener('submit', Lab.guard(status, 'SAVE', function (event) {
    event.preventDefault();
    save(event);
  }, saveFailed));
  if (exportButton) exportButton.addEventListener('click', Lab.guard(status, 'EXPORT', exportJournal));
  // A classification recorded after a card was drawn brings the card's
  // line up to date.
  document.addEventListener('nemra:evidence-recorded', Lab.guard(status, 'EVIDENCE', function (event) {
    const detail = event.detail || {};
    const id = Lab.idText(detail.experiment_id);
    if (!list || id === '') return;
    Array.prototype.forEach.call(list.querySelectorAll('article[' + ID_ATTRIBUTE + ']'), function (entry) {
      if (entry.getAttribute(ID_ATTRIBUTE) !== id) return;
      const line = entry.querySelector(':scope > .exp-evidence');
      const fresh = evidenceLine(detail.evidence_type, Lab.currentLanguage());
      if (line) line.replaceWith(fresh);
    });
  }));
  document.addEventListener(STAGED, Lab.guard(status, 'STAGED', showStaged));
  Lab.onLanguageChange(Lab.guard(status, 'LANGUAGE', function () {
    Lab.clearStatus(status);
    clearStaged();
    label();
    if (drawn) drawList(drawn.records, drawn.view.shown());
    else renderList();
  }));
  Lab.guard(status, 'START', refresh)();
})();
