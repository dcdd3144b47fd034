/* Full backup and conservative restore. The backup file carries every store
 * key as the exact text its owner wrote, so a restore puts back the same
 * bytes whatever the owner's format. A restore only fills keys that hold
 * nothing at all: it never overwrites, merges, converts or deletes existing
 * data, and a restore that fails part-way removes what it wrote itself.
 *
 * A chosen file is untrusted: it is checked whole before anything is kept,
 * and none of its text is ever shown; the review shows only section names
 * and record counts. */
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
  const MAX_FILE_BYTES = window.NemraStore.kind === 'native' ? 256 * MEBIBYTE : 10 * MEBIBYTE;
  // Below this much free space on the store's disk the gauge warns.
  const FREE_SPACE_MARGIN = Lab.FREE_SPACE_MARGIN;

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
      noMerge: 'La recuperación no combina historiales. Para trasladar todos los registros utiliza una instalación nueva, después de conservar un respaldo de los datos actuales.',
      gauge: 'Espacio usado por tus datos: {used} de {quota} ({share}\u00A0%).',
      gaugeUnknown: 'Espacio usado por tus datos: no se pudo medir.',
      gaugeNative: 'Tus registros ocupan {used}; quedan {free} libres en el disco.',
      gaugeNativeLow: 'Tus registros ocupan {used}; solo quedan {free} libres en el disco: libera espacio antes de seguir guardando.',
      gaugeNativeUnknown: 'Tus registros ocupan {used}.',
      storeMovedIn: 'Tus registros ({count} apartados) pasaron del almacenamiento del motor web al archivo de registros del programa, comprobados uno a uno. La copia anterior queda sin cambios.',
      storeMoveFailed: 'No se pudieron pasar tus registros al archivo del programa ({code}). Puedes consultarlos tal como los guarda el motor web, sin cambios, pero no se guardará nada hasta que pasen; se intentará de nuevo en el próximo inicio.',
      storeMovedAside: 'El archivo de registros estaba dañado ({code}) y se apartó sin modificarlo: {path}. Se empezó un archivo nuevo y vacío. Puedes recuperar tus datos con un respaldo completo o, si existe, con la copia anterior que guarda el motor web.',
      engineRestore: 'Recuperar la copia anterior del motor web ({count} apartados)',
      engineRestoreOne: 'Recuperar la copia anterior del motor web ({count} apartado)',
      engineConfirm: '¿Recuperar {count} apartados de la copia anterior del motor web? Solo se llenan los que están vacíos; esa copia puede ser más antigua que tus últimos registros.',
      engineConfirmOne: '¿Recuperar {count} apartado de la copia anterior del motor web? Solo se llena si está vacío; esa copia puede ser más antigua que tus últimos registros.',
      engineRestoreFailed: 'No se pudo recuperar la copia del motor web: {code}. No se modificó nada.',
      storeDiskFull: 'El disco de tus registros está lleno ({code}): puedes consultar tus datos, pero no se guardará nada hasta que haya espacio.',
      storeReadOnly: 'El archivo de registros no admite cambios ({code}): puedes consultar tus datos, pero no se guardará nada hasta que su carpeta permita escribir.',
      storeUnavailable: 'No se pudo abrir el archivo de registros ({code}): no se guardará nada. Revisa la carpeta de datos del programa.',
      storeNewer: 'El archivo de registros lo escribió una versión más nueva del programa (formato {format}): puedes consultar tus datos, pero esta versión no guardará nada en él. Abre el programa con la versión más nueva.',
      storeUnknownShape: 'El archivo de registros tiene una forma que esta versión no conoce ({code}): puedes consultar tus datos, pero esta versión no guardará nada en él.',
      storeNewerBy: 'El archivo de registros lo escribió una versión más nueva del programa (Lab Nemra {version}, formato {format}): puedes consultar tus datos, pero esta versión no guardará nada en él. Abre el programa con la versión {version} o posterior.'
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
      noMerge: 'Restoration does not merge histories. For a complete transfer, use a new installation after backing up the current data.',
      gauge: 'Storage used by your data: {used} of {quota} ({share}%).',
      gaugeUnknown: 'Storage used by your data: could not be measured.',
      gaugeNative: 'Your records take {used}; {free} free on the disk.',
      gaugeNativeLow: 'Your records take {used}; only {free} free on the disk: free some space before saving more.',
      gaugeNativeUnknown: 'Your records take {used}.',
      storeMovedIn: 'Your records ({count} sections) moved from the web engine\'s storage into the program\'s record file, each one checked. The earlier copy is left unchanged.',
      storeMoveFailed: 'Your records could not be moved into the program\'s file ({code}). You can look at them as the web engine keeps them, unchanged, but nothing will be saved until they have moved; the move will be tried again at the next start.',
      storeMovedAside: 'The record file was damaged ({code}) and was set aside unchanged: {path}. A new, empty file was started. You can bring your data back from a full backup or, if there is one, from the earlier copy the web engine keeps.',
      engineRestore: 'Restore the web engine\'s earlier copy ({count} sections)',
      engineRestoreOne: 'Restore the web engine\'s earlier copy ({count} section)',
      engineConfirm: 'Restore {count} sections from the web engine\'s earlier copy? Only empty ones are filled; that copy may be older than your latest records.',
      engineConfirmOne: 'Restore {count} section from the web engine\'s earlier copy? It is filled only if empty; that copy may be older than your latest records.',
      engineRestoreFailed: 'The web engine\'s copy could not be restored: {code}. Nothing was changed.',
      storeDiskFull: 'The disk of your records is full ({code}): you can look at your data, but nothing will be saved until there is room.',
      storeReadOnly: 'The record file cannot be changed ({code}): you can look at your data, but nothing will be saved until its folder can be written.',
      storeUnavailable: 'The record file could not be opened ({code}): nothing will be saved. Check the program\'s data folder.',
      storeNewer: 'The record file was written by a newer version of the program (format {format}): you can look at your data, but this version will save nothing in it. Open the program with the newer version.',
      storeUnknownShape: 'The record file has a shape this version does not know ({code}): you can look at your data, but this version will save nothing in it.',
      storeNewerBy: 'The record file was written by a newer version of the program (Lab Nemra {version}, format {format}): you can look at your data, but this version will save nothing in it. Open the program with version {version} or later.'
    }
  };
  const text = Lab.textTable(TEXTS);

  const panel = document.getElementById('backupLab');
  const exportButton = document.getElementById('backupExport');
  const fileInput = document.getElementById('backupImportFile');
  const review = document.getElementById('backupReview');
  const restoreButton = document.getElementById('backupRestore');
  const status = document.getElementById('backupStatus');
  const gauge = document.getElementById('backupGauge');
  const storeNote = document.getElementById('backupStore');
  const engineButton = document.getElementById('backupEngineRestore');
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

  function own(object, name) {
    return hasOwn.call(object, name) ? object[name] : undefined;
  }

  /** The description a store failure gives of itself. */
  function storeFailure(result) {
    return result.name || result.detail || result.code;
  }

  // ---- Section check ----------------------------------------------------------

  /** → { ok: true, count, value } (value: the parsed document, or the
   *  language text) or { ok: false, code }. Only the shape is checked. */
  function checkSection(key, raw) {
    const section = SECTION_BY_KEY.get(key);
    if (typeof raw !== 'string') return { ok: false, code: 'TYPE ' + key };
    if (section.shape === 'language') {
      return raw === 'es' || raw === 'en' ? { ok: true, count: 1, value: raw } : { ok: false, code: 'LANG' };
    }
    let value;
    try {
      value = JSON.parse(raw);
    } catch (error) {
      return { ok: false, code: 'JSON ' + key };
    }
    if (section.shape === 'machine') {
      return isObject(value) && own(value, 'schema') === Lab.MACHINE_SCHEMA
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
      const read = Lab.store.readText(section.key);
      if (!read.ok) return { ok: false, code: storeFailure(read) };
      // An empty text is an entry too: it is checked, and fails, like any other.
      if (read.text === null) continue;
      const check = checkSection(section.key, read.text);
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
      return new Set(records(key).map(function (record) { return Lab.idText(own(record, 'id')); }));
    }
    function unmatched(key, member, known) {
      return records(key).filter(function (record) {
        const reference = Lab.idText(own(record, member));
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
    if (!isObject(data) || own(data, 'schema') !== SCHEMA || own(data, 'version') !== VERSION ||
        !isObject(own(data, 'storage'))) {
      return { ok: false, code: 'BACKUP_CONTRACT' };
    }
    const storage = own(data, 'storage');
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
      const read = Lab.store.readText(name);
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

  function paragraph(words, className) {
    const element = document.createElement('p');
    element.textContent = words;
    if (className) element.className = className;
    return element;
  }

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

  /** Removes what this restore wrote, each key only while it still holds the
   *  text written here: data another page wrote meanwhile is never removed. */
  function rollBack(written) {
    written.slice().reverse().forEach(function (section) {
      const read = Lab.store.readText(section.key);
      if (read.ok && read.text === section.text) Lab.store.remove(section.key);
    });
  }

  /** Writes every planned section in order. → { ok: true } or { ok: false, code } */
  function writePlan(sections) {
    const atomic = writeAtOnce(sections);
    if (atomic) return atomic;
    const written = [];
    let failure = null;
    try {
      for (const section of sections) {
        failure = writeSection(section);
        if (failure) break;
        written.push(section);
      }
    } catch (error) {
      failure = Lab.describe(error);
    }
    if (!failure) return { ok: true };
    rollBack(written);
    return { ok: false, code: failure };
  }

  /** The whole plan in one transaction where the store offers one: a
   *  failure then leaves nothing to roll back, not even on a full disk,
   *  where removing what was written could fail too.
   *  → { ok: true } or { ok: false, code }, or null where it cannot. */
  function writeAtOnce(sections) {
    if (!window.NemraStore.setItems) return null;
    for (const section of sections) {
      const refused = sectionRefused(section);
      if (refused) return { ok: false, code: refused };
    }
    const written = Lab.store.writeTexts(sections.map(function (section) { return [section.key, section.text]; }));
    return written.ok ? { ok: true } : { ok: false, code: storeFailure(written) };
  }

  /** Why `section` may not be written now (its check, or a key that is no
   *  longer empty); null when it may. */
  function sectionRefused(section) {
    const check = checkSection(section.key, section.text);
    if (!check.ok) return check.code;
    const read = Lab.store.readText(section.key);
    if (!read.ok) return storeFailure(read);
    if (read.text !== null) return 'CHANGED ' + section.key;
    return null;
  }

  /** → null once written, else the failure code. */
  function writeSection(section) {
    const refused = sectionRefused(section);
    if (refused) return refused;
    const write = Lab.store.writeText(section.key, section.text);
    return write.ok ? null : storeFailure(write) + ' ' + section.key;
  }

  /** Whether any planned key has gained an entry since the review. */
  function storeGained(sections) {
    return sections.some(function (section) {
      const read = Lab.store.readText(section.key);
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

  // ---- Storage gauge --------------------------------------------------------------

  // A small store in kilobytes (rounded up, so a few bytes never read as
  // nothing), a large one in megabytes with two decimals, and a disk's free
  // space past a gibibyte in gigabytes, where megabytes would be five-digit
  // numbers nobody reads at a glance.
  function size(bytes) {
    if (bytes < MEBIBYTE) return Lab.quantity(Math.ceil(bytes / 1024), 'KB');
    if (bytes < 1024 * MEBIBYTE) return Lab.quantity(Math.round((bytes / MEBIBYTE) * 100) / 100, 'MB');
    return Lab.quantity(Math.round((bytes / (1024 * MEBIBYTE)) * 100) / 100, 'GB');
  }

  function showGauge() {
    if (!gauge) return;
    const usage = Lab.store.usage();
    if (!usage) {
      gauge.textContent = text('gaugeUnknown');
    } else if (usage.kind === 'native') {
      const values = { used: size(usage.bytes), free: size(Math.max(usage.free, 0)) };
      const key = usage.free < 0 ? 'gaugeNativeUnknown' : usage.free < FREE_SPACE_MARGIN ? 'gaugeNativeLow' : 'gaugeNative';
      gauge.textContent = text(key, values);
    } else {
      gauge.textContent = text('gauge', {
        used: size(usage.bytes),
        quota: size(usage.quota),
        share: Math.floor((usage.bytes / usage.quota) * 100)
      });
    }
  }

  // How the Record store was found at start, when there is anything to say.
  function storeMessage() {
    const found = window.NemraStore.status();
    const moved = found.moveIn;
    if (moved && moved.outcome === 'failed') return { text: text('storeMoveFailed', { code: moved.error }), kind: 'error' };
    if (found.state === 'moved-aside') {
      return { text: text('storeMovedAside', { code: found.error, path: found.movedTo }), kind: 'error' };
    }
    if (found.state === 'read-only' && found.error === 'DiskFullError') {
      return { text: text('storeDiskFull', { code: found.error }), kind: 'error' };
    }
    if (found.state === 'read-only') return { text: text('storeReadOnly', { code: found.error }), kind: 'error' };
    if (found.state === 'newer') {
      // A column this version cannot fill, in a file of its own format.
      if (found.unknownColumn) return { text: text('storeUnknownShape', { code: found.unknownColumn }), kind: 'error' };
      const by = found.writtenBy ? 'storeNewerBy' : 'storeNewer';
      return { text: text(by, { format: found.format, version: found.writtenBy }), kind: 'error' };
    }
    if (found.state === 'unavailable') return { text: text('storeUnavailable', { code: found.error }), kind: 'error' };
    if (moved && moved.outcome === 'copied') return { text: text('storeMovedIn', { count: moved.count }), kind: 'lab-muted' };
    return null;
  }

  function showStoreNote() {
    if (!storeNote) return;
    const message = storeMessage();
    storeNote.hidden = !message;
    if (message) Lab.showStatus(storeNote, message.text, message.kind);
    showEngineRestore();
  }

  // After a damaged store was set aside, the sections the engine's earlier
  // copy holds and the new store lacks, as { key, text }.
  function engineSections() {
    if (window.NemraStore.status().state !== 'moved-aside') return [];
    const copy = window.NemraStore.engineCopy();
    return Object.keys(copy).filter(function (key) {
      const read = Lab.store.readText(key);
      return read.ok && read.text === null;
    }).map(function (key) { return { key: key, text: copy[key] }; });
  }

  function showEngineRestore() {
    if (!engineButton) return;
    const sections = engineSections();
    engineButton.hidden = sections.length === 0;
    engineButton.textContent = text(sections.length === 1 ? 'engineRestoreOne' : 'engineRestore', { count: sections.length });
  }

  function restoreEngineCopy() {
    const sections = engineSections();
    if (sections.length === 0) return;
    const question = sections.length === 1 ? 'engineConfirmOne' : 'engineConfirm';
    if (!Lab.confirmed(text(question, { count: sections.length }))) return;
    const written = Lab.store.writeTexts(sections.map(function (section) { return [section.key, section.text]; }));
    if (!written || !written.ok) {
      show(text('engineRestoreFailed', { code: written ? storeFailure(written) : 'STORAGE_WRITE' }), 'error');
      return;
    }
    // Every module starts again from what came back.
    window.location.reload();
  }

  // ---- Wiring -----------------------------------------------------------------------

  // A review and the status line keep the language they were made in.
  function label() {
    Lab.relabel('backup', text);
    showGauge();
    showStoreNote();
  }

  exportButton.addEventListener('click', Lab.guard(status, 'EXPORT', function () {
    exportBackup();
    showGauge();
  }, function () { return text('exportFailed', { code: 'EXPORT' }); }));
  fileInput.addEventListener('change', guardedReview(chooseFile));
  if (engineButton) {
    engineButton.addEventListener('click', Lab.guard(status, 'ENGINE_RESTORE', restoreEngineCopy,
      function () { return text('engineRestoreFailed', { code: 'ENGINE_RESTORE' }); }));
  }
  // The window refuses a pipe, a device or a folder before anything reads it.
  document.addEventListener('nemra:file-refused', guardedReview(function () {
    readSerial += 1;
    reject('NOT_A_FILE');
  }));
  restoreButton.addEventListener('click', Lab.guard(status, 'RESTORE', restorePlan,
    function () { return text('restoreFailed', { code: 'RESTORE' }); }));
  Lab.onLanguageChange(Lab.guard(status, 'LANGUAGE', label));
  // Another instance of the page may fill the store meanwhile.
  window.addEventListener('storage', Lab.guard(status, 'GAUGE', showGauge));
  Lab.guard(status, 'START', function () {
    label();
    showRestored();
  })();
})();
