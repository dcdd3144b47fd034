/* Full backup and conservative restore. The backup file carries every store
 * key as the exact text its owner wrote, so a restore puts back the same
 * bytes whatever the owner's format. A restore only fills keys that hold
 * nothing at all: it never overwrites, merges, converts or deletes existing
 * data, and a restore that fails part-way removes what it wrote itself.
 *
 * A chosen file is untrusted: it is checked whole before anything is kept,
 * and none of its text is ever shown; the review shows only section names
 * and record counts.
 *
 * Publishes nothing. Sends nothing (the page reloads after a restore).
 * Listens to: its own controls, `nemra:file-refused` (the window refused a
 * chosen file), the language. */
(function () {
  'use strict';

  const Lab = window.NemraLab;
  const K = Lab.KEYS;
  const hasOwn = Object.prototype.hasOwnProperty;

  const SCHEMA = 'nemra.ezcad2.full-backup';
  const VERSION = 1;
  const FILE_NAME = 'lab-nemra-ezcad2-respaldo-completo.json';
  const MEBIBYTE = 1024 * 1024;
  // The largest file worth reading: ten megabytes hold every backup of the
  // engine's 5 MiB store; the program's own store grows with the disk, and a
  // backup of 20,000 tests and 20,000 rated cells is about 40 MB. Anything
  // far past that is not a backup of this program and is refused unread.
  const MAX_FILE_BYTES = Lab.records.quota() === null ? 256 * MEBIBYTE : 10 * MEBIBYTE;

  // Every key the page stores, in file order, with the shape its owner
  // stores and the name the review gives it: the records' own table.
  const SECTIONS = Lab.records.SECTIONS;
  // A Map, not an object: a file may name "__proto__" or "constructor".
  const SECTION_BY_KEY = new Map(SECTIONS.map(function (section) { return [section.key, section]; }));

  const TEXTS = {
    es: {
      heading: 'Respaldo y recuperación',
      intro: 'Guarda los datos de todos los módulos en un solo JSON. Revisa antes de recuperar: nunca sobrescribe registros existentes.',
      export: 'Descargar respaldo completo JSON',
      choose: 'Elegir respaldo JSON para revisar',
      restore: 'Confirmar recuperación de datos faltantes',
      exported: 'Respaldo preparado. Conserva el archivo en un lugar seguro.',
      exportFailed: 'No se pudo preparar el respaldo: {code}',
      tooLarge: 'Archivo demasiado grande (máximo {max}\u00A0MB).',
      rejected: 'Respaldo no aceptado: {code}',
      reviewed: 'Archivo revisado; ningún dato se ha modificado.',
      changed: 'Los datos cambiaron durante la revisión. Vuelve a seleccionar el archivo.',
      confirmOne: '¿Recuperar {count} apartado vacío? No se reemplazará ninguno existente.',
      confirm: '¿Recuperar {count} apartados vacíos? No se reemplazará ninguno existente.',
      restored: 'Recuperación completada. Mostrando tus datos…',
      restoredDone: 'Recuperación completada. Estos apartados vinieron del respaldo; los que ya tenías no cambiaron.',
      restoredTitle: 'Datos recuperados',
      restoreFailed: 'Error de recuperación: {code}. Se intentó revertir la operación; revisa antes de continuar.',
      reviewTitle: 'Respaldo revisado',
      reviewIntro: 'El archivo contiene información de tu laboratorio:',
      noRecords: 'sin registros',
      missing: 'Algunos apartados no contienen datos en este respaldo. Esto no impide conservar los registros disponibles.',
      incompleteOne: 'Hay {count} registro con información de origen incompleta. Se conservará, pero no se considerará una prueba verificada.',
      incompleteMany: 'Hay {count} registros con información de origen incompleta. Se conservarán, pero no se considerarán pruebas verificadas.',
      canRestoreOne: 'Puedes recuperar {count} apartado que aún no existe en esta computadora. Los datos actuales permanecerán intactos.',
      canRestoreMany: 'Puedes recuperar {count} apartados que aún no existen en esta computadora. Los datos actuales permanecerán intactos.',
      nothingToRestore: 'Tu laboratorio ya contiene los apartados incluidos en este respaldo. No es necesario recuperar nada aquí.',
      noMerge: 'La recuperación no combina historiales. Para trasladar todos los registros utiliza una instalación nueva, después de conservar un respaldo de los datos actuales.'
    },
    en: {
      heading: 'Backup and restore',
      intro: 'Save all module data to one JSON. Review before restoring: existing records are never overwritten.',
      export: 'Download full JSON backup',
      choose: 'Choose backup JSON to review',
      restore: 'Confirm restore of missing data',
      exported: 'Backup prepared. Keep the file somewhere safe.',
      exportFailed: 'Backup could not be prepared: {code}',
      tooLarge: 'File too large ({max}\u00A0MB maximum).',
      rejected: 'Backup rejected: {code}',
      reviewed: 'File reviewed; no data has been changed.',
      changed: 'Data changed since review. Select the file again.',
      confirmOne: 'Restore {count} empty section? No existing section will be replaced.',
      confirm: 'Restore {count} empty sections? No existing section will be replaced.',
      restored: 'Restore complete. Displaying your data…',
      restoredDone: 'Restore complete. These sections came from the backup; the ones you already had were not changed.',
      restoredTitle: 'Restored data',
      restoreFailed: 'Restore error: {code}. Rollback attempted; review before continuing.',
      reviewTitle: 'Backup reviewed',
      reviewIntro: 'This file contains your laboratory data:',
      noRecords: 'no records',
      missing: 'Some sections have no data in this backup. Available records can still be preserved.',
      incompleteOne: 'There is {count} record with incomplete source information. It will be preserved but not treated as a verified test.',
      incompleteMany: 'There are {count} records with incomplete source information. They will be preserved but not treated as verified tests.',
      canRestoreOne: 'You can restore {count} missing section on this computer. Current data will remain unchanged.',
      canRestoreMany: 'You can restore {count} missing sections on this computer. Current data will remain unchanged.',
      nothingToRestore: 'Your laboratory already contains the sections in this backup. Nothing needs restoring here.',
      noMerge: 'Restoration does not merge histories. For a complete transfer, use a new installation after backing up the current data.'
    }
  };
  const text = Lab.textTable(TEXTS);

  const panel = document.getElementById('backupLab');
  const exportButton = document.getElementById('backupExport');
  const fileInput = document.getElementById('backupImportFile');
  const review = document.getElementById('backupReview');
  const restoreButton = document.getElementById('backupRestore');
  const status = document.getElementById('backupStatus');
  if (!panel || !exportButton || !fileInput || !review || !restoreButton) return;

  // What the last reviewed file may restore: { restore: [{ key, text }], skipped: [key] }.
  let plan = null;
  // Serial of the latest file read: a read that finishes after another file
  // was chosen is dropped.
  let readSerial = 0;

  function show(message, kind) {
    Lab.showStatus(status, message, kind);
  }

  function isObject(value) {
    return value !== null && typeof value === 'object' && !Array.isArray(value);
  }

  /** The member `name` the object itself holds; undefined for one it
   *  only inherits (a file may name "__proto__"). */
  function ownValue(object, name) {
    return hasOwn.call(object, name) ? object[name] : undefined;
  }

  /** The description a store failure gives of itself. */
  function storeFailure(result) {
    return result.name || result.detail || result.code;
  }

  /** The exact stored text of a section. → { ok: true, text: string|null }
   *  or the owner's read failure. A text its owner cannot parse is still
   *  the text: the backup judges it by its own checks. */
  function storedText(key, owned) {
    if (!owned) return Lab.records.storedText(key);
    if (!owned.ok && owned.code === 'STORAGE_READ') return owned;
    return { ok: true, text: owned.text === undefined ? null : owned.text };
  }

  // ---- Section check ----------------------------------------------------------

  /** → { ok: true, count, value } (value: the parsed document, or the
   *  language text) or { ok: false, code }. Only the shape is checked.
   *  `parsed`, when given, is `raw` already parsed by its owner: megabytes
   *  of the store's own text need not be parsed twice for an export. */
  function checkSection(key, raw, parsed) {
    const section = SECTION_BY_KEY.get(key);
    if (typeof raw !== 'string') return { ok: false, code: 'TYPE ' + key };
    if (section.shape === 'language') {
      return raw === 'es' || raw === 'en' ? { ok: true, count: 1, value: raw } : { ok: false, code: 'LANG' };
    }
    let value;
    if (parsed) {
      value = parsed.value;
    } else {
      try {
        value = JSON.parse(raw);
      } catch (error) {
        return { ok: false, code: 'JSON ' + key };
      }
    }
    if (section.shape === 'machine') {
      return isObject(value) && ownValue(value, 'schema') === Lab.MACHINE_SCHEMA
        ? { ok: true, count: 1, value: value } : { ok: false, code: 'MACHINE' };
    }
    if (!Array.isArray(value)) return { ok: false, code: 'ARRAY ' + key };
    if (section.shape === 'strings') {
      if (!value.every(function (item) { return typeof item === 'string'; })) return { ok: false, code: 'DISMISSED' };
    } else if (!value.every(isObject)) {
      return { ok: false, code: 'RECORD ' + key };
    }
    return { ok: true, count: value.length, value: value };
  }

  // ---- Export -------------------------------------------------------------------

  /** Every stored section, checked and kept as its exact text.
   *  → { ok: true, storage } or { ok: false, code } */
  function collectStorage() {
    const storage = {};
    for (const section of SECTIONS) {
      const owned = Lab.records.byKey(section.key).read();
      const read = storedText(section.key, owned);
      if (!read.ok) return { ok: false, code: storeFailure(read) };
      // An empty text is an entry too: it is checked, and fails, like any other.
      if (read.text === null) continue;
      // An owner reads the empty text as absent; the backup refuses it.
      const check = checkSection(section.key, read.text, owned.ok && !owned.absent ? owned : null);
      if (!check.ok) return check;
      storage[section.key] = read.text;
    }
    return { ok: true, storage: storage };
  }

  /** The file exactly as JSON.stringify(file, null, 2) writes it. Indenting
   *  serialisation takes the engine's slow path, three times slower on
   *  megabytes of section text; only the frame needs indenting, so each
   *  section's text goes through the plain one. */
  function fileText(exportedAt, storage) {
    const keys = Object.keys(storage);
    const sections = keys.length === 0 ? '{}' : '{\n' + keys.map(function (key) {
      return '    ' + JSON.stringify(key) + ': ' + JSON.stringify(storage[key]);
    }).join(',\n') + '\n  }';
    return '{\n' +
      '  "schema": ' + JSON.stringify(SCHEMA) + ',\n' +
      '  "version": ' + JSON.stringify(VERSION) + ',\n' +
      '  "exported_at": ' + JSON.stringify(exportedAt) + ',\n' +
      '  "storage": ' + sections + '\n' +
      '}';
  }

  function exportBackup() {
    const collected = collectStorage();
    if (!collected.ok) {
      show(text('exportFailed', { code: collected.code }), 'error');
      return;
    }
    if (!Lab.offerDownload(fileText(Lab.timestamp(), collected.storage), FILE_NAME, 'application/json')) {
      show(text('exportFailed', { code: 'DOWNLOAD' }), 'error');
      return;
    }
    show(text('exported'), 'lab-muted');
  }

  // ---- Review ---------------------------------------------------------------------

  function clearReview() {
    plan = null;
    restoreButton.disabled = true;
    review.hidden = true;
    review.replaceChildren();
  }

  /** Empties the file chooser. Engines send no change when the same file is
   *  chosen again, so after a rejection or a stopped restore a chooser still
   *  holding the file would ignore the user choosing it once more (mended,
   *  or to review the store as it is now). */
  function releaseFile() {
    fileInput.value = '';
  }

  function reject(code) {
    clearReview();
    releaseFile();
    show(text('rejected', { code: code }), 'error');
  }

  /** How many records point at a source the file itself does not hold:
   *  cards at exchanges, links and evidence entries at tests. */
  function incompleteSources(parsed) {
    function records(key) {
      return parsed.has(key) ? parsed.get(key) : [];
    }
    function ids(key) {
      return new Set(records(key).map(function (record) { return Lab.idText(ownValue(record, 'id')); }));
    }
    function unmatched(key, member, known) {
      return records(key).filter(function (record) {
        const reference = Lab.idText(ownValue(record, member));
        return reference !== '' && !known.has(reference);
      }).length;
    }
    const exchanges = ids(K.bridge);
    const tests = ids(K.experiments);
    return unmatched(K.candidates, 'exchange_id', exchanges) +
      unmatched(K.links, 'experiment_id', tests) +
      unmatched(K.evidence, 'experiment_id', tests);
  }

  /** Judges a file's text against the store as it is now; writes nothing.
   *  → { ok: true, entries: [{ key, count }], restore: [{ key, text }],
   *      skipped: [key], missing, incomplete } or { ok: false, code } */
  function examine(fileText) {
    let data;
    try {
      data = JSON.parse(fileText);
    } catch (error) {
      return { ok: false, code: Lab.describe(error) };
    }
    if (!isObject(data) || ownValue(data, 'schema') !== SCHEMA || ownValue(data, 'version') !== VERSION ||
        !isObject(ownValue(data, 'storage'))) {
      return { ok: false, code: 'BACKUP_CONTRACT' };
    }
    const storage = ownValue(data, 'storage');
    const names = Object.keys(storage);
    if (names.length === 0 || !names.every(function (name) { return SECTION_BY_KEY.has(name); })) {
      return { ok: false, code: 'UNKNOWN_KEY' };
    }
    const entries = [];
    const restore = [];
    const skipped = [];
    const parsed = new Map();
    for (const name of names) {
      const check = checkSection(name, storage[name]);
      if (!check.ok) return check;
      const read = storedText(name);
      if (!read.ok) return { ok: false, code: storeFailure(read) };
      entries.push({ key: name, count: check.count });
      parsed.set(name, check.value);
      if (read.text === null) restore.push({ key: name, text: storage[name] });
      else skipped.push(name);
    }
    return {
      ok: true,
      entries: entries,
      restore: restore,
      skipped: skipped,
      missing: names.length < SECTIONS.length,
      incomplete: incompleteSources(parsed)
    };
  }

  const paragraph = Lab.paragraph;

  function titleLine(words) {
    const title = document.createElement('p');
    const strong = document.createElement('strong');
    strong.textContent = words;
    title.appendChild(strong);
    return title;
  }

  /** Sections by name with their record counts ([{ key, count }]). */
  function sectionList(entries) {
    const language = Lab.currentLanguage();
    const list = document.createElement('ul');
    list.className = 'backup-sections';
    entries.forEach(function (entry) {
      const item = document.createElement('li');
      item.textContent = SECTION_BY_KEY.get(entry.key)[language] + ': ' +
        (entry.count === 0 ? text('noRecords') : String(entry.count));
      list.appendChild(item);
    });
    return list;
  }

  function drawReview(result) {
    const parts = [titleLine(text('reviewTitle')), paragraph(text('reviewIntro'), 'lab-muted'), sectionList(result.entries)];
    if (result.missing) parts.push(paragraph(text('missing'), 'lab-muted'));
    if (result.incomplete > 0) {
      parts.push(paragraph(text(result.incomplete === 1 ? 'incompleteOne' : 'incompleteMany',
        { count: result.incomplete }), 'lab-muted'));
    }
    const count = result.restore.length;
    parts.push(paragraph(count === 0 ? text('nothingToRestore')
      : text(count === 1 ? 'canRestoreOne' : 'canRestoreMany', { count: count })));
    if (result.skipped.length > 0) parts.push(paragraph(text('noMerge'), 'lab-muted'));

    review.replaceChildren.apply(review, parts);
    review.hidden = false;
  }

  function reviewFile(fileText) {
    const result = examine(fileText);
    if (!result.ok) {
      reject(result.code);
      return;
    }
    drawReview(result);
    plan = { restore: result.restore, skipped: result.skipped };
    restoreButton.disabled = result.restore.length === 0;
    show(text('reviewed'), 'lab-muted');
  }

  // A fault anywhere in a review leaves no plan behind.
  function guardedReview(action) {
    return function () {
      try {
        action.apply(this, arguments);
      } catch (error) {
        reject(Lab.describe(error));
      }
    };
  }

  function chooseFile() {
    clearReview();
    readSerial += 1;
    const file = fileInput.files && fileInput.files[0];
    if (!file) return;
    // A backup is never empty. A file of no length is refused unread: a pipe
    // or a device reports none, and reading one would wait for ever.
    if (file.size === 0) {
      reject('EMPTY_FILE');
      return;
    }
    if (file.size > MAX_FILE_BYTES) {
      releaseFile();
      show(text('tooLarge', { max: Math.round(MAX_FILE_BYTES / MEBIBYTE) }), 'error');
      return;
    }
    const serial = readSerial;
    const reader = new FileReader();
    reader.addEventListener('load', guardedReview(function () {
      if (serial === readSerial) reviewFile(String(reader.result));
    }));
    reader.addEventListener('error', guardedReview(function () {
      if (serial === readSerial) reject(Lab.describe(reader.error));
    }));
    reader.readAsText(file, 'UTF-8');
  }

  // ---- Restore --------------------------------------------------------------------

  /** Writes every planned section all or none, each checked first and
   *  still empty: the store puts back what it wrote when one fails, so a
   *  failure leaves nothing of this restore behind.
   *  → { ok: true } or { ok: false, code } */
  function writePlan(sections) {
    for (const section of sections) {
      const refused = sectionRefused(section);
      if (refused) return { ok: false, code: refused };
    }
    const written = Lab.records.writeAll(sections.map(function (section) { return [section.key, section.text]; }));
    if (written.ok) return { ok: true };
    return { ok: false, code: storeFailure(written) + (written.key ? ' ' + written.key : '') };
  }

  /** Why `section` may not be written now (its check, or a key that is no
   *  longer empty); null when it may. */
  function sectionRefused(section) {
    const check = checkSection(section.key, section.text);
    if (!check.ok) return check.code;
    const read = storedText(section.key);
    if (!read.ok) return storeFailure(read);
    if (read.text !== null) return 'CHANGED ' + section.key;
    return null;
  }

  /** Whether any planned key has gained an entry since the review. */
  function storeGained(sections) {
    return sections.some(function (section) {
      const read = storedText(section.key);
      return !read.ok || read.text !== null;
    });
  }

  function restorePlan() {
    if (!plan) return;
    const sections = plan.restore;
    if (sections.length === 0) return;
    if (storeGained(sections)) {
      clearReview();
      releaseFile();
      show(text('changed'), 'error');
      return;
    }
    const count = sections.length;
    if (!Lab.confirmed(text(count === 1 ? 'confirmOne' : 'confirm', { count: count }))) return;
    const result = writePlan(sections);
    clearReview();
    releaseFile();
    if (!result.ok) {
      show(text('restoreFailed', { code: result.code }), 'error');
      showGauge();
      return;
    }
    show(text('restored'), 'lab-muted');
    rememberRestored(sections);
    // Every module starts again from the restored data.
    window.location.reload();
  }

  // ---- After the restore's reload ---------------------------------------------
  // The page starts again from the restored data, at the top rather than
  // wherever it stood: the backup panel then says what came back and is
  // brought into view. What came back crosses the reload in the history
  // entry's state (section keys and record counts, never file text), which
  // the page clears once shown, so a later reload says nothing.

  const RESTORED_STATE = 'nemraRestored';

  function rememberRestored(sections) {
    try {
      const entries = sections.map(function (section) {
        return { key: section.key, count: checkSection(section.key, section.text).count };
      });
      const state = {};
      state[RESTORED_STATE] = entries;
      window.history.replaceState(state, '');
      // The engine would put the reloaded page back where it stood, after
      // its load event. The setting stays with this history entry: the page
      // reloads only for a restore, which brings its own panel into view.
      if ('scrollRestoration' in window.history) window.history.scrollRestoration = 'manual';
    } catch (error) {
      // Without it the restore still stands; only its account is lost.
    }
  }

  /** The sections the last restore wrote, as remembered across its reload;
   *  null when this start follows no restore. */
  function takeRestored() {
    let state;
    try {
      state = window.history.state;
    } catch (error) {
      return null;
    }
    if (!isObject(state) || !Array.isArray(state[RESTORED_STATE])) return null;
    try {
      window.history.replaceState(null, '');
    } catch (error) {
      // Shown once more after a reload at worst.
    }
    const entries = state[RESTORED_STATE].filter(function (entry) {
      return isObject(entry) && SECTION_BY_KEY.has(entry.key) && Number.isInteger(entry.count) && entry.count >= 0;
    });
    return entries.length ? entries : null;
  }

  function bringIntoView() {
    if (typeof panel.scrollIntoView === 'function') panel.scrollIntoView({ block: 'start' });
  }

  function showRestored() {
    const entries = takeRestored();
    if (!entries) return;
    review.replaceChildren(titleLine(text('restoredTitle')), sectionList(entries));
    review.hidden = false;
    show(text('restoredDone'), 'ok');
    bringIntoView();
    // The engine may still move the page once it has loaded (an address
    // naming another panel); the account must stay where the user looks.
    window.addEventListener('load', bringIntoView, { once: true });
  }

  // ---- Wiring -----------------------------------------------------------------------

  // A review and the status line keep the language they were made in.
  function label() {
    Lab.relabel('backup', text);
  }

  /** The store's gauge measured again, after the backup read or wrote. */
  function showGauge() {
    if (window.NemraStoreHealth) window.NemraStoreHealth.refresh();
  }

  exportButton.addEventListener('click', Lab.guard(status, 'EXPORT', function () {
    exportBackup();
    showGauge();
  }, function () { return text('exportFailed', { code: 'EXPORT' }); }));
  fileInput.addEventListener('change', guardedReview(chooseFile));
  // The window refuses a pipe, a device or a folder before anything reads it.
  document.addEventListener('nemra:file-refused', guardedReview(function () {
    readSerial += 1;
    reject('NOT_A_FILE');
  }));
  restoreButton.addEventListener('click', Lab.guard(status, 'RESTORE', restorePlan,
    function () { return text('restoreFailed', { code: 'RESTORE' }); }));
  Lab.onLanguageChange(Lab.guard(status, 'LANGUAGE', label));
  Lab.guard(status, 'START', function () {
    label();
    showRestored();
  })();
})();
