/* One owner per stored list. Each owner reads, appends to, removes from and
 * exports its own key on the Record store, and after every write that
 * succeeded tells the page what changed, synchronously, with
 * `nemra:records-changed` { key, added: [ids], removed: [ids], entries }:
 * the views that show a key redraw from that, whoever wrote it. `entries`
 * are the added entries as stored, for a listener that needs more than their
 * ids without reading the whole list back; they are to be read, never
 * changed.
 *
 * The table below is the one description of every key the page stores:
 * its record schema, the shape the backup checks, the backup's section
 * names and the file names of its own export. The backup takes its
 * sections from here, so a key cannot be stored without being backed up.
 *
 * An owner never decides what a failure means: it returns the store's
 * failure and each module keeps its own words and policy. */
(function () {
  'use strict';

  const Lab = window.NemraLab;
  const K = Lab.KEYS;
  const CHANGED = 'nemra:records-changed';

  function isRecord(value) {
    return value !== null && typeof value === 'object';
  }

  function ownId(record) {
    return isRecord(record) && Object.prototype.hasOwnProperty.call(record, 'id') ? Lab.idText(record.id) : '';
  }

  // What names one entry in the change event: its id, a dismissed
  // hypothesis's own text, the test an evidence entry classifies, the cell a
  // rating belongs to. The empty text where an entry names nothing.
  const IDENTITY = {
    id: ownId,
    text: function (entry) { return typeof entry === 'string' ? entry : ''; },
    experiment: function (entry) {
      return isRecord(entry) && Object.prototype.hasOwnProperty.call(entry, 'experiment_id')
        ? Lab.idText(entry.experiment_id) : '';
    },
    cell: function (entry) {
      return isRecord(entry) ? Lab.idText(entry.grid_key) + '/' + Lab.idText(entry.cell_id) : '';
    }
  };

  // In file order of the backup, which is the key table's order.
  const TABLE = [
    { name: 'machine', shape: 'machine', es: 'Perfil de máquina', en: 'Machine profile' },
    { name: 'language', shape: 'language', es: 'Idioma', en: 'Language preference' },
    { name: 'experiments', shape: 'records', es: 'Pruebas registradas', en: 'Recorded tests',
      list: true, identity: 'id', schema: 'nemra.ezcad2.journal',
      files: { es: 'nemra-bitacora-ezcad2.json', en: 'nemra-ezcad2-journal.json' } },
    { name: 'gridResults', shape: 'records', es: 'Resultados de cuadrículas', en: 'Grid results',
      list: true, identity: 'cell' },
    { name: 'bridge', shape: 'records', es: 'Intercambios con la IA', en: 'AI exchanges',
      list: true, identity: 'id', schema: 'nemra.bridge.exchange.v1', exportSchema: 'nemra.bridge.backup.v1',
      files: { es: 'nemra-bridge-consultas.json', en: 'nemra-bridge-exchanges.json' } },
    { name: 'candidates', shape: 'records', es: 'Fichas de prueba', en: 'Test cards',
      list: true, identity: 'id', schema: 'nemra.ezcad2.candidate.v1' },
    { name: 'dismissed', shape: 'strings', es: 'Hipótesis descartadas', en: 'Dismissed hypotheses',
      list: true, identity: 'text' },
    { name: 'links', shape: 'records', es: 'Vínculos de pruebas', en: 'Test links',
      list: true, identity: 'id', schema: 'nemra.ezcad2.experiment-link.v1' },
    { name: 'evidence', shape: 'records', es: 'Clasificación de pruebas', en: 'Test classifications',
      list: true, identity: 'experiment', schema: 'nemra.ezcad2.experiment-evidence.v1' }
  ];

  function idsOf(entries, identity) {
    const ids = [];
    entries.forEach(function (entry) {
      const id = identity(entry);
      if (id !== '') ids.push(id);
    });
    return ids;
  }

  function owner(entry) {
    const key = K[entry.name];
    const identity = IDENTITY[entry.identity];

    function announce(added, removed) {
      document.dispatchEvent(new CustomEvent(CHANGED, {
        detail: { key: key, added: idsOf(added, identity), removed: idsOf(removed, identity), entries: added.slice() }
      }));
    }

    /** → what Lab.store.readList gives: { ok, value, absent, text } or a failure. */
    function read() {
      return Lab.store.readList(key);
    }

    /** Writes `list` whole in place of `before` (what was read), saying
     *  which entries came and went.
     *  → { ok: true, value: list, text } or the store's failure */
    function replace(list, added, removed) {
      const written = Lab.store.write(key, list);
      if (!written.ok) return written;
      announce(added, removed);
      return { ok: true, value: list, text: written.text };
    }

    /** Reads once, appends `made(list)` (or `made` itself), writes once.
     *  An entry whose id is already stored is refused: a removal by identity
     *  would take both.
     *  → { ok: true, value: list, before: count, added: entry } or the
     *  failure of the read or the write, or code DUPLICATE_ID */
    function append(made) {
      const log = read();
      if (!log.ok) return log;
      const added = typeof made === 'function' ? made(log.value) : made;
      const id = entry.identity === 'id' ? ownId(added) : '';
      if (id !== '' && log.value.some(function (record) { return ownId(record) === id; })) {
        return { ok: false, code: 'DUPLICATE_ID', detail: id };
      }
      const written = replace(log.value.concat([added]), [added], []);
      if (!written.ok) return written;
      return { ok: true, value: written.value, before: log.value.length, added: added };
    }

    /** Removes `target`, found at `position`, by identity (Lab.withoutRecord).
     *  → { ok: true, value: list } or a failure; code RECORD_MOVED with
     *  `moved` when a record without an id no longer stands where it was. */
    function remove(target, position) {
      const log = read();
      if (!log.ok) return log;
      const kept = Lab.withoutRecord(log.value, target, position);
      if (!kept) return { ok: false, code: 'RECORD_MOVED', detail: String(position), moved: true };
      // A Set: with 20,000 tests, an indexOf per record would be 400 million steps.
      const staying = new Set(kept);
      const gone = log.value.filter(function (record) { return !staying.has(record); });
      return replace(kept, [], gone);
    }

    /** Asks `question` first: a record is removed only on a plain OK.
     *  → null when the user keeps it, else what `remove` gives */
    function removeAsked(question, target, position) {
      return Lab.confirmed(question) ? remove(target, position) : null;
    }

    /** The export document of this key: its schema, when it was made and
     *  the stored list under `member`. → { ok: true, value } or the read failure */
    function exported(member, extra) {
      const log = read();
      if (!log.ok) return log;
      const document = { schema: entry.exportSchema || entry.schema };
      Object.keys(extra || {}).forEach(function (name) { document[name] = extra[name]; });
      document.exported_at = Lab.timestamp();
      document[member] = log.value;
      return { ok: true, value: document };
    }

    function fileName(language) {
      return entry.files ? entry.files[language === 'en' ? 'en' : 'es'] : null;
    }

    return Object.freeze({
      key: key,
      schema: entry.schema || null,
      read: read,
      append: append,
      remove: remove,
      removeAsked: removeAsked,
      replace: replace,
      exported: exported,
      fileName: fileName,
      identity: identity
    });
  }

  const owners = {};
  TABLE.forEach(function (entry) { if (entry.list) owners[entry.name] = owner(entry); });

  Lab.records = Object.freeze(Object.assign(owners, {
    CHANGED: CHANGED,
    /** A new record's id: a random UUID, or the time and a random suffix
     *  where the web view offers no UUID source. */
    newId: function () {
      return Lab.newId('-' + (Math.random().toString(36).slice(2) || '0'));
    },
    // The backup's sections: every key with the shape its owner stores and
    // the name the review gives it.
    SECTIONS: Object.freeze(TABLE.map(function (entry) {
      return Object.freeze({ key: K[entry.name], shape: entry.shape, es: entry.es, en: entry.en });
    })),
    /** A failed read or write in `words`, with the store's code; a record
     *  that no longer stands where it was drawn is said without one, the
     *  list having changed under the user's eyes. */
    failure: function (words, result) {
      return result.moved ? words : Lab.coded(words, result.code, result.detail);
    },
    /** Runs `listener(detail)` after each change of one of `keys`. */
    onChange: function (keys, listener) {
      document.addEventListener(CHANGED, function (event) {
        const detail = event.detail || {};
        if (keys.indexOf(detail.key) !== -1) listener(detail);
      });
    }
  }));
})();
