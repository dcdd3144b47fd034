/* The health of the record store, in the backup panel: the gauge (the
 * records' bytes against the engine's quota or the free space of the
 * disk), how the store was found at start (moved in, set aside as damaged,
 * read-only, unavailable) and, after a damaged store was set aside, the
 * restore of the engine's earlier copy into the sections the new store
 * lacks.
 *
 * Publishes: NemraStoreHealth.refresh (the gauge measured again, for the
 * backup after it read or wrote). Sends no events. Listens to: `storage`
 * (another window filled the store), the language.
 */
(function () {
  'use strict';

  const Lab = window.NemraLab;
  const MEBIBYTE = 1024 * 1024;
  // Below this much free space on the store's disk the gauge warns.
  const FREE_SPACE_MARGIN = Lab.FREE_SPACE_MARGIN;

  const TEXTS = {
    es: {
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

  const status = document.getElementById('backupStatus');
  const gauge = document.getElementById('backupGauge');
  const storeNote = document.getElementById('backupStore');
  const engineButton = document.getElementById('backupEngineRestore');

  function show(message, kind) {
    Lab.showStatus(status, message, kind);
  }

  // ---- Gauge ------------------------------------------------------------------------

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
    const usage = Lab.records.usage();
    if (!usage) {
      gauge.textContent = text('gaugeUnknown');
    } else if (usage.quota === null) {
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

  // How the storage was found at start, when there is anything to say.
  function storeMessage() {
    const found = Lab.records.found();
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
    if (Lab.records.found().state !== 'moved-aside') return [];
    const copy = Lab.records.engineCopy();
    return Object.keys(copy).filter(function (key) {
      const read = Lab.records.storedText(key);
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
    const written = Lab.records.writeAll(sections.map(function (section) { return [section.key, section.text]; }));
    if (!written.ok) {
      show(text('engineRestoreFailed', { code: written.name || written.detail || written.code }), 'error');
      return;
    }
    // Every module starts again from what came back.
    window.location.reload();
  }

  // ---- Wiring -----------------------------------------------------------------------

  function refresh() {
    showGauge();
    showStoreNote();
  }

  Object.defineProperty(window, 'NemraStoreHealth', {
    value: Object.freeze({ refresh: Lab.guard(status, 'GAUGE', showGauge) }),
    writable: false,
    configurable: false,
    enumerable: true
  });

  if (engineButton) {
    engineButton.addEventListener('click', Lab.guard(status, 'ENGINE_RESTORE', restoreEngineCopy,
      function () { return text('engineRestoreFailed', { code: 'ENGINE_RESTORE' }); }));
  }
  Lab.onLanguageChange(Lab.guard(status, 'LANGUAGE', refresh));
  // Another instance of the page may fill the store meanwhile.
  window.addEventListener('storage', Lab.guard(status, 'GAUGE', showGauge));
  Lab.guard(status, 'START', refresh)();
})();
