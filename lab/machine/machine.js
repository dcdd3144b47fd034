/* Machine profile: the user's one laser machine, saved as one document,
 * reloaded read-only at start and exported as a file. Loading never writes:
 * a stored profile that cannot be read cleanly stays exactly as it is, and
 * its text can be downloaded before the user's next save replaces it.
 *
 * Publishes nothing. Sends: `nemra:profile-saved` after a save.
 * Listens to its own controls and the language. */
(function () {
  'use strict';

  const Lab = window.NemraLab;
  const SCHEMA = Lab.MACHINE_SCHEMA;
  const SCHEMA_VERSION = 1;
  const BACKUP_FILE = 'nemra-perfil-original-respaldo.json';

  // The panel's labels (the page's heading included, which names it) and
  // its messages.
  const TEXTS = {
    es: {
      title: 'Mi Máquina',
      subtitle: 'Tu perfil técnico para futuras pruebas.',
      howTitle: '¿Cómo usar Mi máquina?',
      how1: 'Escribe lo que conozcas de tu equipo; puedes dejar campos vacíos.',
      how2: 'Pulsa «Guardar mi máquina». Los datos quedan en esta computadora.',
      how3: 'Usa «Exportar perfil JSON» para conservar una copia de respaldo.',
      name: 'Nombre de mi máquina',
      source: 'Tipo de fuente',
      choose: 'Seleccionar',
      fiber: 'Fibra convencional',
      mopa: 'Fibra MOPA',
      uv: 'UV',
      co2: 'CO₂ galvo',
      power: 'Potencia nominal (W)',
      model: 'Marca y modelo de fuente',
      lensX: 'Campo de lente - ancho (mm)',
      lensY: 'Campo de lente - alto (mm)',
      version: 'Versión de EZCAD2',
      rotary: 'Accesorio rotatorio',
      unknown: 'No especificado',
      yes: 'Sí',
      no: 'No',
      notes: 'Información adicional',
      save: 'Guardar mi máquina',
      export: 'Exportar perfil JSON',
      phName: 'Ej. Mi fibra 60\u00A0W',
      phPower: 'Ej. 60',
      phModel: 'Ej. JPT MOPA',
      phLens: 'Ej. 110',
      phVersion: 'Si la conoces',
      phNotes: 'Otros datos de tu equipo',
      saved: 'Perfil guardado correctamente.',
      saveError: 'No se pudo guardar en esta computadora.',
      download: 'Perfil JSON preparado para descargar.',
      restored: 'Perfil recuperado.',
      restoreError: 'No se pudo recuperar el perfil guardado.',
      partialRestore: 'Perfil recuperado parcialmente. Revisa los campos indicados antes de guardar.',
      problemFields: 'Campos por revisar',
      invalidFormat: 'El perfil guardado no tiene el formato esperado. No se ha modificado.',
      backupOriginal: 'Descargar perfil original',
      backupReady: 'Respaldo del perfil original descargado.',
      backupFail: 'No se pudo crear el respaldo.',
      nothingStored: 'No hay perfil guardado en esta computadora.',
      retry: 'Reintentar recuperación (sin guardar)',
      fileName: 'nemra-mi-maquina.json'
    },
    en: {
      title: 'My Machine',
      subtitle: 'Your technical profile for future tests.',
      howTitle: 'How to use My machine',
      how1: 'Enter the equipment details you know; every field may be left blank.',
      how2: 'Select “Save my machine”. The data stays on this computer.',
      how3: 'Use “Export profile JSON” to keep a backup copy.',
      name: 'Machine name',
      source: 'Laser source type',
      choose: 'Select',
      fiber: 'Standard fiber',
      mopa: 'MOPA fiber',
      uv: 'UV',
      co2: 'CO₂ galvo',
      power: 'Rated power (W)',
      model: 'Source brand and model',
      lensX: 'Lens field - width (mm)',
      lensY: 'Lens field - height (mm)',
      version: 'EZCAD2 version',
      rotary: 'Rotary attachment',
      unknown: 'Not specified',
      yes: 'Yes',
      no: 'No',
      notes: 'Additional information',
      save: 'Save my machine',
      export: 'Export profile JSON',
      phName: 'E.g. My 60\u00A0W fiber',
      phPower: 'E.g. 60',
      phModel: 'E.g. JPT MOPA',
      phLens: 'E.g. 110',
      phVersion: 'If known',
      phNotes: 'Other details about your machine',
      saved: 'Profile saved successfully.',
      saveError: 'Could not save on this computer.',
      download: 'Profile JSON ready to download.',
      restored: 'Profile restored.',
      restoreError: 'Could not restore the saved profile.',
      partialRestore: 'Profile partially restored. Review the listed fields before saving.',
      problemFields: 'Fields to review',
      invalidFormat: 'The stored profile has an unexpected format. It has not been modified.',
      backupOriginal: 'Download original profile',
      backupReady: 'Original profile backup downloaded.',
      backupFail: 'Could not create the backup.',
      nothingStored: 'No saved profile on this computer.',
      retry: 'Retry recovery (read-only)',
      fileName: 'nemra-my-machine.json'
    }
  };
  const text = Lab.textTable(TEXTS);

  // Members after `version`, in stored order; the version field is handled
  // apart because it is stored under another name.
  const FIELDS = ['name', 'source', 'power', 'model', 'lensX', 'lensY', 'rotary', 'notes'];
  const NUMBER_BOUNDS = {
    power: { min: 0.1, max: 10000 },
    lensX: { min: 1, max: 2000 },
    lensY: { min: 1, max: 2000 }
  };
  // The value a select falls back to when the stored one is missing or unknown.
  const SELECT_DEFAULTS = { source: '', rotary: 'unknown' };

  const form = document.getElementById('machineForm');
  const status = document.getElementById('status');
  const exportButton = document.getElementById('exportBtn');
  if (!form || !status) return;

  let retryButton = null;
  let backupButton = null;
  let backupText = null;

  function field(id) {
    return document.getElementById(id);
  }

  function show(message, kind) {
    Lab.showStatus(status, message, kind);
  }

  // ---- Collect, Save, Export ---------------------------------------------

  function numberOrNull(id) {
    const value = Lab.fieldText(id);
    return value === '' ? null : Number(value);
  }

  function collect() {
    const profile = {
      schema: SCHEMA,
      schema_version: SCHEMA_VERSION,
      ezcad_version: Lab.fieldText('version'),
      saved_at: Lab.timestamp()
    };
    FIELDS.forEach(function (id) {
      profile[id] = Object.prototype.hasOwnProperty.call(NUMBER_BOUNDS, id) ? numberOrNull(id) : Lab.fieldText(id);
    });
    return profile;
  }

  function save(event) {
    event.preventDefault();
    if (!form.reportValidity()) return;
    const written = Lab.records.machine.write(collect());
    if (!written.ok) {
      show(Lab.coded(text('saveError'), written.code, written.detail), 'error');
      return;
    }
    show(Lab.withStorageWarning(text('saved')), 'ok');
    // What is stored now is the profile just written: nothing is left to recover.
    hideRetry();
    Lab.emit('nemra:profile-saved');
  }

  function exportProfile(event) {
    // The button may sit inside the form: its click must never submit it.
    event.preventDefault();
    if (!form.reportValidity()) return;
    if (Lab.exportJson(collect(), text('fileName'))) show(text('download'), 'ok');
    else show(text('backupFail'), 'error');
  }

  // ---- On-demand buttons -------------------------------------------------

  function makeButton(id, onClick) {
    const button = document.createElement('button');
    button.type = 'button';
    button.id = id;
    button.className = 'secondary';
    button.addEventListener('click', onClick);
    status.insertAdjacentElement('afterend', button);
    return button;
  }

  function showRetry() {
    if (!retryButton) retryButton = makeButton('machineRetryProfile', guardedLoad);
    retryButton.textContent = text('retry');
    retryButton.hidden = false;
  }

  function hideRetry() {
    if (retryButton) retryButton.hidden = true;
  }

  function offerBackup(storedText) {
    backupText = storedText;
    if (!backupButton) backupButton = makeButton('machineBackupOriginal', downloadOriginal);
    backupButton.textContent = text('backupOriginal');
  }

  function downloadOriginal() {
    const offered = typeof backupText === 'string' && Lab.offerDownload(backupText, BACKUP_FILE, 'application/json');
    if (offered) show(text('backupReady'), 'ok');
    else show(text('backupFail'), 'error');
  }

  // ---- Load (read-only) --------------------------------------------------

  function isPlainObject(value) {
    return value !== null && typeof value === 'object' && !Array.isArray(value);
  }

  /** Why a parsed document cannot be a profile, or null when it can. */
  function shapeFailure(doc) {
    if (!isPlainObject(doc) || doc.schema !== SCHEMA) return 'INCOMPATIBLE_PROFILE';
    if (Object.prototype.hasOwnProperty.call(doc, 'schema_version') && doc.schema_version !== SCHEMA_VERSION) {
      return 'UNSUPPORTED_SCHEMA_VERSION';
    }
    return null;
  }

  function failParse(detail, storedText) {
    show(Lab.coded(text('invalidFormat'), 'PROFILE_PARSE', detail), 'error');
    offerBackup(storedText);
    showRetry();
  }

  /** Stored scalar → the text a field would hold; null for lists and objects,
   *  which no field can show faithfully. */
  function asText(value) {
    if (typeof value === 'number') return Lab.formatNumber(value);
    if (typeof value === 'object') return null;
    return String(value);
  }

  function isEmptyValue(value) {
    return value === undefined || value === null || value === '';
  }

  function hasOption(select, value) {
    return Array.prototype.some.call(select.options, function (option) { return option.value === value; });
  }

  function readsAsFiniteNumber(value) {
    return Number.isFinite(Number(value)) && Number.isFinite(parseFloat(value));
  }

  function fillVersion(doc, problems) {
    const element = field('version');
    let value = doc.ezcad_version;
    if (value === undefined || value === null) value = typeof doc.version === 'string' ? doc.version : '';
    if (typeof value === 'string') {
      element.value = value;
      return;
    }
    element.value = '';
    problems.push('version');
  }

  /** Fills one field from its stored member; returns true when the field
   *  could not take the stored value faithfully. */
  function fillField(id, value) {
    const element = field(id);
    const fallback = Object.prototype.hasOwnProperty.call(SELECT_DEFAULTS, id) ? SELECT_DEFAULTS[id] : '';
    if (isEmptyValue(value)) {
      element.value = fallback;
      return false;
    }
    const valueText = asText(value);
    const bounds = NUMBER_BOUNDS[id];
    const isSelect = element.tagName === 'SELECT';
    if (valueText === null ||
        (isSelect && !hasOption(element, valueText)) ||
        (bounds && !readsAsFiniteNumber(valueText))) {
      element.value = fallback;
      return true;
    }
    element.value = valueText;
    let problem = element.value !== valueText;
    if (bounds && element.value !== '') {
      const number = Number(element.value);
      if (!(number >= bounds.min && number <= bounds.max)) {
        element.value = '';
        problem = true;
      }
    }
    return problem;
  }

  function fill(doc) {
    const problems = [];
    fillVersion(doc, problems);
    FIELDS.forEach(function (id) {
      if (fillField(id, doc[id])) problems.push(id);
    });
    return problems;
  }

  function load() {
    const read = Lab.records.machine.read();
    if (read.ok && read.absent) {
      // A first start, not a fault: there is nothing to recover or retry.
      show(text('nothingStored'), 'lab-muted');
      hideRetry();
      return;
    }
    if (!read.ok && read.code === 'STORAGE_READ') {
      show(Lab.coded(text('restoreError'), read.code, read.detail), 'error');
      showRetry();
      return;
    }
    if (!read.ok) {
      failParse(read.detail, read.text);
      return;
    }
    const failure = shapeFailure(read.value);
    if (failure) {
      failParse(failure, read.text);
      return;
    }
    const problems = fill(read.value);
    if (problems.length === 0) {
      show(text('restored'), 'ok');
    } else {
      show(text('partialRestore') + ' ' + text('problemFields') + ': ' + problems.join(', '), 'error');
      offerBackup(read.text);
    }
    hideRetry();
  }

  // A load that breaks half-way leaves the store untouched and can be retried.
  const guardedLoad = Lab.guard(status, 'PROFILE_LOAD', load,
    function () { return text('restoreError'); }, showRetry);

  // Both handlers stop the form's own submission first, so whatever fails
  // after that, the page stays.
  const saveFailed = function () { return text('saveError'); };
  form.addEventListener('submit', Lab.guard(status, 'PROFILE_SAVE', save, saveFailed));
  if (exportButton) exportButton.addEventListener('click', Lab.guard(status, 'PROFILE_EXPORT', exportProfile, saveFailed));
  Lab.onLanguageChange(Lab.guard(status, 'LANGUAGE', function () {
    Lab.clearStatus(status);
    Lab.relabel('machine', text);
  }));
  Lab.relabel('machine', text);
  guardedLoad();
})();
