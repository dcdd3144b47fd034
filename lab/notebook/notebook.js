/* Experiment notebook: the test form, the journal of saved tests and its
 * export. The log is only ever appended to or has whole records removed on
 * request; a log that cannot be read is reported and never overwritten.
 *
 * The form is the page's staging area for the next test. Modules that must
 * act around a save listen for `submit` on document: in the capture phase
 * they run before the save below, in the bubble phase after it has finished,
 * within the same user action. The save therefore runs synchronously on the
 * form itself and never stops the event. */
(function () {
  'use strict';

  const Lab = window.NemraLab;
  const KEY = 'nemra.ezcad2.experiments.v1';
  const MACHINE_KEY = 'nemra.ezcad2.machine.v1';
  const MACHINE_SCHEMA = 'nemra.ezcad2.machine';
  const JOURNAL_SCHEMA = 'nemra.ezcad2.journal';
  const JSON_TYPE = 'application/json';

  const TEXTS = {
    es: {
      heading: 'Mis pruebas',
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
      file: 'nemra-bitacora-ezcad2.json'
    },
    en: {
      heading: 'My experiments',
      intro: 'Record a real test and its results. This module does not control your laser.',
      material: 'Material (and finish, if applicable)',
      materialPh: 'E.g. 304 stainless steel',
      goal: 'Test objective',
      goalPh: 'E.g. Mark text with contrast',
      power: 'Power (%)',
      speed: 'Speed (mm/s)',
      frequency: 'Frequency (kHz)',
      pulse: 'Pulse (ns), if applicable',
      hatch: 'Hatch spacing (mm)',
      passes: 'Passes',
      observation: 'What happened? Notes',
      observationPh: 'E.g. Sharp edges, uneven fill',
      save: 'Save experiment',
      export: 'Export journal JSON',
      history: 'Experiment journal',
      disclaimer: 'Settings entered by you, not verified recommendations. Physical tests require appropriate protection and fume extraction.',
      empty: 'No experiments recorded yet.',
      saved: 'Experiment saved.',
      saveCount: 'Records before: {before} · after: {after}.',
      storeError: 'Could not save. Export a backup if you have previous entries.',
      exported: 'Journal ready to download.',
      exportError: 'Could not read saved journal.',
      downloadError: 'Could not prepare the download.',
      delete: 'Delete',
      confirm: 'Delete this experiment permanently?',
      deleted: 'Experiment deleted.',
      materialLabel: 'Material',
      goalLabel: 'Objective',
      observationLabel: 'Observation',
      file: 'nemra-ezcad2-journal.json'
    }
  };
  const text = Lab.textTable(TEXTS);

  const TEXT_FIELDS = [
    ['material', 'expMaterial'],
    ['goal', 'expGoal']
  ];
  const NUMBER_FIELDS = [
    ['power_percent', 'expPower'],
    ['speed_mm_s', 'expSpeed'],
    ['frequency_khz', 'expFrequency'],
    ['pulse_ns', 'expPulse'],
    ['hatch_mm', 'expHatch'],
    ['passes', 'expPasses']
  ];
  const OBSERVATION_FIELD = 'expObservation';
  const EVIDENCE_FIELD = 'nemraEvidenceType';

  const form = document.getElementById('expForm');
  const status = document.getElementById('expStatus');
  const list = document.getElementById('expList');
  const exportButton = document.getElementById('expExport');
  if (!form) return;

  function show(message, kind) {
    Lab.showStatus(status, message, kind);
  }

  function fieldText(id) {
    const element = document.getElementById(id);
    return element ? String(element.value).trim() : '';
  }

  // ---- The log -------------------------------------------------------------

  /** → { ok: true, records } or { ok: false }; never writes, never repairs. */
  function readLog() {
    const read = Lab.store.readJson(KEY);
    if (read.state === 'absent') return { ok: true, records: [] };
    if (read.state === 'ok' && Array.isArray(read.value)) return { ok: true, records: read.value };
    return { ok: false };
  }

  function writeLog(records) {
    return Lab.store.writeText(KEY, JSON.stringify(records)).ok;
  }

  // ---- Building a record ---------------------------------------------------

  function randomSuffix() {
    return '-' + (Math.random().toString(36).slice(2) || '0');
  }

  /** The stored profile, whole, when it is one; a profile the notebook cannot
   *  read is simply not attached. */
  function machineProfile() {
    const read = Lab.store.readJson(MACHINE_KEY);
    if (read.state !== 'ok') return null;
    const doc = read.value;
    if (doc === null || typeof doc !== 'object' || Array.isArray(doc)) return null;
    return doc.schema === MACHINE_SCHEMA ? doc : null;
  }

  function numberOrNull(id) {
    const value = fieldText(id);
    return value === '' ? null : Number(value);
  }

  function buildRecord() {
    const record = {
      id: Lab.newId(randomSuffix()),
      created_at: Lab.timestamp(),
      machine_profile: machineProfile(),
      origin: 'user_observation',
      validation: 'unverified'
    };
    TEXT_FIELDS.forEach(function (pair) { record[pair[0]] = fieldText(pair[1]); });
    NUMBER_FIELDS.forEach(function (pair) { record[pair[0]] = numberOrNull(pair[1]); });
    record.observation = fieldText(OBSERVATION_FIELD);
    return record;
  }

  function resetForm() {
    form.reset();
    TEXT_FIELDS.concat(NUMBER_FIELDS).forEach(function (pair) { clearField(pair[1]); });
    clearField(OBSERVATION_FIELD);
    const evidence = document.getElementById(EVIDENCE_FIELD);
    if (evidence && evidence.options && evidence.options.length) evidence.selectedIndex = 0;
  }

  function clearField(id) {
    const element = document.getElementById(id);
    if (element) element.value = '';
  }

  // ---- Save ----------------------------------------------------------------

  function save(event) {
    event.preventDefault();
    if (!form.reportValidity()) return;
    const log = readLog();
    if (!log.ok) {
      show(text('storeError'), 'error');
      return;
    }
    const before = log.records.length;
    if (!writeLog(log.records.concat([buildRecord()]))) {
      show(text('storeError'), 'error');
      return;
    }
    const after = readLog();
    if (!after.ok) {
      show(text('storeError'), 'error');
      return;
    }
    resetForm();
    renderList();
    show(text('saved') + ' ' + text('saveCount')
      .replace('{before}', String(before))
      .replace('{after}', String(after.records.length)), 'ok');
  }

  // ---- Delete --------------------------------------------------------------

  /** Deletion goes by identity: every record with the same stored id goes.
   *  A restored record without an id has no identity to share, so only that
   *  one record goes, and only if it is still where the card found it. */
  function remaining(records, target, position) {
    if (target === null || typeof target !== 'object' || target.id === undefined) {
      const same = JSON.stringify(records[position]) === JSON.stringify(target);
      return same ? records.slice(0, position).concat(records.slice(position + 1)) : null;
    }
    const id = JSON.stringify(target.id);
    return records.filter(function (record) {
      return record === null || typeof record !== 'object' || JSON.stringify(record.id) !== id;
    });
  }

  function remove(target, position) {
    if (!window.confirm(text('confirm'))) return;
    const log = readLog();
    const kept = log.ok ? remaining(log.records, target, position) : null;
    if (!kept || !writeLog(kept)) {
      show(text('storeError'), 'error');
      return;
    }
    renderList();
    show(text('deleted'), 'ok');
  }

  // ---- Export --------------------------------------------------------------

  function exportJournal(event) {
    // The button may sit inside the form: its click must never submit it.
    event.preventDefault();
    const log = readLog();
    if (!log.ok) {
      show(text('exportError'), 'error');
      return;
    }
    const journal = {
      schema: JOURNAL_SCHEMA,
      version: 1,
      exported_at: Lab.timestamp(),
      records: log.records
    };
    if (Lab.offerDownload(Lab.pretty(journal), text('file'), JSON_TYPE)) show(text('exported'), 'ok');
    else show(text('downloadError'), 'error');
  }

  // ---- Journal list --------------------------------------------------------

  function paragraph(content, className) {
    const element = document.createElement('p');
    element.textContent = content;
    if (className) element.className = className;
    return element;
  }

  function dateLine(createdAt, language) {
    if (typeof createdAt !== 'string' || createdAt === '') return '—';
    if (Number.isNaN(new Date(createdAt).getTime())) return createdAt;
    return Lab.formatDate(createdAt, language);
  }

  function displayText(value) {
    if (value === undefined || value === null) return '';
    return typeof value === 'object' ? JSON.stringify(value) : String(value);
  }

  function card(record, position, language) {
    const item = record !== null && typeof record === 'object' ? record : {};
    const view = window.NemraRecordView;
    const entry = document.createElement('article');
    entry.className = 'lab-entry';

    const date = document.createElement('p');
    const strong = document.createElement('strong');
    strong.textContent = dateLine(item.created_at, language);
    date.appendChild(strong);
    entry.appendChild(date);

    entry.appendChild(paragraph(
      text('materialLabel') + ': ' + view.value(item.material, language, 'material') + ' · ' +
      text('goalLabel') + ': ' + view.value(item.goal, language, 'goal')));
    entry.appendChild(paragraph(view.params(item, language), 'lab-count'));

    const observation = displayText(item.observation);
    if (observation !== '') entry.appendChild(paragraph(text('observationLabel') + ': ' + observation));

    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'secondary';
    button.textContent = text('delete');
    button.addEventListener('click', guarded(function () { remove(record, position); }));
    entry.appendChild(button);
    return entry;
  }

  function renderList() {
    if (!list) return;
    list.replaceChildren();
    const log = readLog();
    if (!log.ok) {
      show(text('exportError'), 'error');
      return;
    }
    if (log.records.length === 0) {
      list.appendChild(paragraph(text('empty'), 'lab-muted'));
      return;
    }
    const language = Lab.currentLanguage();
    for (let position = log.records.length - 1; position >= 0; position -= 1) {
      list.appendChild(card(log.records[position], position, language));
    }
  }

  // ---- Labels --------------------------------------------------------------

  function hasText(key) {
    return Object.prototype.hasOwnProperty.call(TEXTS.es, key);
  }

  /** Replaces an element's own words without removing a control nested in it. */
  function setOwnText(element, words) {
    if (!element.firstElementChild) {
      element.textContent = words;
      return;
    }
    const node = Array.prototype.find.call(element.childNodes, function (child) {
      return child.nodeType === 3 && child.nodeValue.trim() !== '';
    });
    if (node) node.nodeValue = words;
    else element.insertBefore(document.createTextNode(words), element.firstChild);
  }

  function label() {
    document.querySelectorAll('[data-exp-i18n]').forEach(function (element) {
      const key = element.getAttribute('data-exp-i18n');
      if (hasText(key)) setOwnText(element, text(key));
    });
    document.querySelectorAll('[data-exp-ph]').forEach(function (element) {
      const key = element.getAttribute('data-exp-ph');
      if (hasText(key)) element.placeholder = text(key);
    });
  }

  // ---- Wiring --------------------------------------------------------------

  // No exception may reach the user: a fault mid-operation is reported as a
  // failed save, and the form keeps what the user typed.
  function guarded(action) {
    return function (event) {
      try {
        action(event);
      } catch (error) {
        show(text('storeError'), 'error');
      }
    };
  }

  function refresh() {
    label();
    renderList();
  }

  form.addEventListener('submit', function (event) {
    event.preventDefault();
    guarded(save)(event);
  });
  if (exportButton) exportButton.addEventListener('click', guarded(exportJournal));
  Lab.onLanguageChange(guarded(function () {
    Lab.clearStatus(status);
    refresh();
  }));
  guarded(refresh)();
})();
