/* The record owners: the page's one way to its stored data. Each of the nine
 * keys has an owner here that reads it (the parsed value kept while the
 * stored text is the one it was parsed from), writes it whole, and for a
 * list appends to it, updates it, removes from it and exports it. Nothing
 * else on the page calls the storage backend (NemraStorageBackend, from
 * store-backend.js); reads never repair what they find, and a failed write
 * leaves the stored text as it was.
 *
 * Publishes: NemraLab.records (the owners, the backup's sections, writeAll,
 * usage, how the store was found), NemraLab.idText, latestPosition and
 * withoutRecord.
 * Sends: `nemra:records-changed` { key, added: [ids], removed: [ids],
 * entries } on document after every list write that succeeded,
 * synchronously, before the writer's call returns: the views that show a
 * key redraw from that, whoever wrote it. `entries` are the added entries
 * as stored, to be read, never changed. The machine profile and the
 * language announce nothing (the machine panel sends its own
 * `nemra:profile-saved`). Listens to nothing.
 *
 * The table below is the one description of every key the page stores: its
 * record schema, the shape the backup checks, the backup's section names
 * and the file names of its own export. The backup takes its sections from
 * here, so a key cannot be stored without being backed up.
 *
 * An owner never decides what a failure means: it returns the store's
 * failure and each module keeps its own words and policy. A value an owner
 * hands out is shared with every other reader until the next write: it is
 * to be read, never changed in place. */
(function () {
  'use strict';

  const Lab = window.NemraLab;
  const K = Lab.KEYS;
  const CHANGED = 'nemra:records-changed';
  const hasOwn = Object.prototype.hasOwnProperty;

  // ---- The backend's texts -----------------------------------------------------

  function backend() {
    return window.NemraStorageBackend;
  }

  function errorName(error) {
    return (error && typeof error.name === 'string' && error.name) || 'UNKNOWN_STORAGE_ERROR';
  }

  function errorMessage(error) {
    return (error && typeof error.message === 'string' && error.message) || 'ERROR';
  }

  function storeFailure(code, error) {
    return { ok: false, code: code, detail: errorName(error), name: errorName(error) };
  }

  /** → { ok: true, text: string|null } or { ok: false, code: 'STORAGE_READ', detail, name } */
  function readText(key) {
    try {
      return { ok: true, text: backend().getItem(key) };
    } catch (error) {
      return storeFailure('STORAGE_READ', error);
    }
  }

  // The parsed value of each key, with the text it was parsed from. With the
  // program's store the backend hands back the very string it holds while
  // the store's version stands, so telling that nothing changed costs a
  // comparison of references; with the engine's, one of equal texts, still
  // far cheaper than parsing megabytes again.
  const parsed = new Map();

  /** The stored text of `key` through `parse(text)`, parsed again only when
   *  the text changed. → a copy of parse's result, or the read failure. */
  function readParsed(key, parse) {
    const read = readText(key);
    if (!read.ok) return Object.assign(read, { text: null });
    const known = parsed.get(key);
    if (known && known.text === read.text) return Object.assign({}, known.result);
    const result = parse(read.text);
    parsed.set(key, { text: read.text, result: result });
    return Object.assign({}, result);
  }

  /** Writes `text` (the serialised `value`) as the whole of `key`.
   *  → { ok: true, text } or { ok: false, code: 'STORAGE_WRITE', detail, name } */
  function writeText(key, text, result) {
    try {
      backend().setItem(key, text);
    } catch (error) {
      return storeFailure('STORAGE_WRITE', error);
    }
    parsed.set(key, { text: text, result: result });
    return { ok: true, text: text };
  }

  /** Serialises compactly and writes. A value that cannot be serialised is a
   *  failure like any other, and nothing is written. */
  function writeValue(key, value, result) {
    let text;
    try {
      text = JSON.stringify(value);
    } catch (error) {
      return { ok: false, code: 'JSON_STRINGIFY', detail: errorMessage(error), name: errorName(error) };
    }
    if (typeof text !== 'string') return { ok: false, code: 'JSON_STRINGIFY', detail: typeof value, name: 'TypeError' };
    return writeText(key, text, Object.assign({ text: text }, result));
  }

  // ---- Reading a text --------------------------------------------------------------

  function isObject(value) {
    return value !== null && typeof value === 'object' && !Array.isArray(value);
  }

  function parseJson(text) {
    try {
      return { ok: true, value: JSON.parse(text) };
    } catch (error) {
      return { ok: false, code: 'JSON_PARSE', detail: errorMessage(error), text: text };
    }
  }

  /** A list; nothing or the empty text reads as the empty list.
   *  → { ok: true, value: array, absent, text } or
   *    { ok: false, code: JSON_PARSE | NOT_A_LIST, detail, text } */
  function listFromText(text) {
    if (text === null || text === '') return { ok: true, value: [], absent: true, text: text };
    const json = parseJson(text);
    if (!json.ok) return json;
    if (!Array.isArray(json.value)) {
      return { ok: false, code: 'NOT_A_LIST', detail: json.value === null ? 'null' : typeof json.value, text: text };
    }
    return { ok: true, value: json.value, absent: false, text: text };
  }

  /** Any JSON document; nothing or the empty text reads as null.
   *  → { ok: true, value, absent, text } or { ok: false, code: JSON_PARSE, detail, text } */
  function documentFromText(text) {
    if (text === null || text === '') return { ok: true, value: null, absent: true, text: text };
    const json = parseJson(text);
    return json.ok ? { ok: true, value: json.value, absent: false, text: text } : json;
  }

  /** The text itself. → { ok: true, value: text|null, absent, text } */
  function plainText(text) {
    return { ok: true, value: text, absent: text === null || text === '', text: text };
  }

  // ---- Identities --------------------------------------------------------------------

  /** An id or a reference to one, compared as text: a string unchanged,
   *  restored data's numbers and other values as they write out, a missing
   *  one as the empty text, which names nothing. The one identity rule of
   *  the page. */
  function idText(value) {
    if (value === undefined || value === null) return '';
    if (typeof value === 'string') return value;
    if (typeof value === 'object') {
      try {
        return JSON.stringify(value);
      } catch (error) {
        return '';
      }
    }
    return String(value);
  }

  function isRecord(value) {
    return value !== null && typeof value === 'object';
  }

  function ownId(record) {
    return isRecord(record) && hasOwn.call(record, 'id') ? idText(record.id) : '';
  }

  /** Position of the latest test: the greatest `created_at` text; a record
   *  without one counts as oldest; a tie goes to the record stored first.
   *  -1 for an empty list. */
  function latestPosition(records) {
    let best = -1;
    let bestTime = null;
    for (let i = 0; i < records.length; i += 1) {
      const record = records[i];
      const time = isRecord(record) && typeof record.created_at === 'string' ? record.created_at : '';
      if (best === -1 || time > bestTime) {
        best = i;
        bestTime = time;
      }
    }
    return best;
  }

  /** The list left once `target` (drawn from position `position`) is
   *  deleted. Deletion goes by identity: every object whose id serialises
   *  like the target's goes. A record without an id (restored data) shares no
   *  identity, so only that record goes, and only while it still stands
   *  where it was found; null when it no longer does. */
  function withoutRecord(records, target, position) {
    if (!isRecord(target) || !hasOwn.call(target, 'id') || target.id === undefined) {
      const same = position >= 0 && position < records.length &&
        JSON.stringify(records[position]) === JSON.stringify(target);
      return same ? records.slice(0, position).concat(records.slice(position + 1)) : null;
    }
    const identity = JSON.stringify(target.id);
    return records.filter(function (record) {
      return !isRecord(record) || !hasOwn.call(record, 'id') || JSON.stringify(record.id) !== identity;
    });
  }

  // What names one entry in the change event: its id, a dismissed
  // hypothesis's own text, the test an evidence entry classifies, the cell a
  // rating belongs to. The empty text where an entry names nothing.
  const IDENTITY = {
    id: ownId,
    text: function (entry) { return typeof entry === 'string' ? entry : ''; },
    experiment: function (entry) {
      return isRecord(entry) && hasOwn.call(entry, 'experiment_id') ? idText(entry.experiment_id) : '';
    },
    cell: function (entry) {
      return isRecord(entry) ? idText(entry.grid_key) + '/' + idText(entry.cell_id) : '';
    }
  };

  // ---- The key table -------------------------------------------------------------------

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

  function sameEntries(a, b) {
    if (a.length !== b.length) return false;
    for (let i = 0; i < a.length; i += 1) if (a[i] !== b[i]) return false;
    return true;
  }

  function idsOf(entries, identity) {
    const ids = [];
    entries.forEach(function (entry) {
      const id = identity(entry);
      if (id !== '') ids.push(id);
    });
    return ids;
  }

  // ---- A list's owner ----------------------------------------------------------------------

  function listOwner(entry) {
    const key = K[entry.name];
    const identity = IDENTITY[entry.identity];
    const byId = entry.identity === 'id';

    /** The stored list; absence reads as the empty list.
     *  → { ok: true, value: array, absent, text } or
     *    { ok: false, code: STORAGE_READ | JSON_PARSE | NOT_A_LIST, detail, text } */
    function read() {
      return readParsed(key, listFromText);
    }

    // Writes `list` whole and tells the page what came and went.
    function commit(list, added, removed) {
      const written = writeValue(key, list, { ok: true, value: list, absent: false });
      if (!written.ok) return written;
      document.dispatchEvent(new CustomEvent(CHANGED, {
        detail: { key: key, added: idsOf(added, identity), removed: idsOf(removed, identity), entries: added.slice() }
      }));
      return { ok: true, value: list };
    }

    // The id of an added entry that another entry of `list` already has:
    // a removal by identity would take both. '' when there is none.
    function duplicateOf(list, added) {
      if (!byId) return '';
      const ids = added.map(ownId).filter(function (id) { return id !== ''; });
      if (ids.length === 0) return '';
      const counts = new Map();
      list.forEach(function (record) {
        const id = ownId(record);
        if (id !== '') counts.set(id, (counts.get(id) || 0) + 1);
      });
      return ids.find(function (id) { return counts.get(id) > 1; }) || '';
    }

    /** Reads once, appends `made(list)` (or `made` itself), writes once.
     *  An entry whose id is already stored is refused.
     *  → { ok: true, value: list, before: count, added: entry } or the
     *  failure of the read or the write, or code DUPLICATE_ID */
    function append(made) {
      const log = read();
      if (!log.ok) return log;
      const added = typeof made === 'function' ? made(log.value) : made;
      const id = byId ? ownId(added) : '';
      if (id !== '' && log.value.some(function (record) { return ownId(record) === id; })) {
        return { ok: false, code: 'DUPLICATE_ID', detail: id };
      }
      const written = commit(log.value.concat([added]), [added], []);
      if (!written.ok) return written;
      return { ok: true, value: written.value, before: log.value.length, added: added };
    }

    /** Reads once, writes `change(list)` once. `change` gets a copy of
     *  the stored list to change or replace as it likes; entries it keeps
     *  stay the same objects. What was added and removed is told apart here,
     *  entry by entry; an added entry whose id another entry holds is
     *  refused, as in `append`; a list that is the stored one entry for
     *  entry writes nothing and announces nothing.
     *  → { ok: true, value: list, added: [entries], removed: [entries] } or
     *  the failure of the read or the write, or code DUPLICATE_ID */
    function update(change) {
      const log = read();
      if (!log.ok) return log;
      const stored = log.value;
      const list = change(stored.slice());
      if (!Array.isArray(list)) return { ok: false, code: 'NOT_A_LIST', detail: typeof list };
      const before = new Set(stored);
      const after = new Set(list);
      const added = list.filter(function (item) { return !before.has(item); });
      const removed = stored.filter(function (item) { return !after.has(item); });
      if (added.length === 0 && removed.length === 0 && sameEntries(list, stored)) {
        return { ok: true, value: stored, added: [], removed: [] };
      }
      const duplicate = duplicateOf(list, added);
      if (duplicate !== '') return { ok: false, code: 'DUPLICATE_ID', detail: duplicate };
      const written = commit(list, added, removed);
      if (!written.ok) return written;
      return { ok: true, value: list, added: added, removed: removed };
    }

    /** Removes `target`, found at `position`, by identity (withoutRecord).
     *  → { ok: true, value: list } or a failure; code RECORD_MOVED with
     *  `moved` when a record without an id no longer stands where it was. */
    function remove(target, position) {
      const log = read();
      if (!log.ok) return log;
      const kept = withoutRecord(log.value, target, position);
      if (!kept) return { ok: false, code: 'RECORD_MOVED', detail: String(position), moved: true };
      // A Set: with 20,000 tests, an indexOf per record would be 400 million steps.
      const staying = new Set(kept);
      const gone = log.value.filter(function (record) { return !staying.has(record); });
      return commit(kept, [], gone);
    }

    /** Asks `question` first: a record is removed only on a plain OK.
     *  → null when the user keeps it, else what `remove` gives */
    function removeAsked(question, target, position) {
      return Lab.confirmed(question) ? remove(target, position) : null;
    }

    /** The latest entry by `created_at` (latestPosition's rule).
     *  → { ok: true, value: entry, or undefined for an empty list } or the read failure */
    function latest() {
      const log = read();
      if (!log.ok) return log;
      const position = latestPosition(log.value);
      return { ok: true, value: position === -1 ? undefined : log.value[position] };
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
      latest: latest,
      append: append,
      update: update,
      remove: remove,
      removeAsked: removeAsked,
      exported: exported,
      fileName: fileName,
      identity: identity
    });
  }

  // ---- The machine profile and the language --------------------------------------------------

  const machine = Object.freeze({
    key: K.machine,
    /** The stored profile as whatever JSON it is; absence reads as null.
     *  → { ok: true, value, absent, text } or
     *    { ok: false, code: STORAGE_READ | JSON_PARSE, detail, text } */
    read: function () {
      return readParsed(K.machine, documentFromText);
    },
    /** The stored profile as whatever JSON object it is, or null when there
     *  is none or it cannot be read. `current` says whether it carries this
     *  program's profile schema: the notebook, the bridge and the backup
     *  accept only such a profile, the catalog and the grid take any object. */
    profile: function () {
      const read = machine.read();
      if (!read.ok || !isObject(read.value)) return { profile: null, current: false };
      return { profile: read.value, current: read.value.schema === Lab.MACHINE_SCHEMA };
    },
    /** → { ok: true, text } or a failure (JSON_STRINGIFY, STORAGE_WRITE) */
    write: function (profile) {
      return writeValue(K.machine, profile, { ok: true, value: profile, absent: false });
    }
  });

  const language = Object.freeze({
    key: K.language,
    /** The stored text as it is. → { ok: true, value: text|null, absent, text } or the read failure */
    read: function () {
      return readParsed(K.language, plainText);
    },
    /** → { ok: true, text } or the write failure */
    write: function (text) {
      const value = String(text);
      return writeText(K.language, value, plainText(value));
    }
  });

  // ---- The whole store -----------------------------------------------------------------------

  const owners = { machine: machine, language: language };
  TABLE.forEach(function (entry) { if (entry.list) owners[entry.name] = listOwner(entry); });
  const OWNER_BY_KEY = new Map(TABLE.map(function (entry) { return [K[entry.name], owners[entry.name]]; }));

  /** Writes every [key, text] all or none (the backup's restore): the store
   *  puts back what it wrote when one fails. Nothing is announced: the page
   *  reloads after a restore.
   *  → { ok: true } or { ok: false, code: 'STORAGE_WRITE', detail, name, key } */
  function writeAll(pairs) {
    try {
      backend().writeAll(pairs);
    } catch (error) {
      const failure = storeFailure('STORAGE_WRITE', error);
      failure.key = error && typeof error.key === 'string' ? error.key : '';
      return failure;
    }
    return { ok: true };
  }

  /** The store's size, { bytes, quota, free }: quota null where the disk is
   *  the only limit, free -1 where unknown; null when it cannot be measured. */
  function usage() {
    try {
      return backend().usage();
    } catch (error) {
      return null;
    }
  }

  Lab.records = Object.freeze(Object.assign(owners, {
    CHANGED: CHANGED,
    /** The owner of a stored key; undefined for a key the page does not store. */
    byKey: function (key) { return OWNER_BY_KEY.get(key); },
    /** The exact stored text of `key`, unparsed, for the backup, which
     *  judges a section's text by its own checks and mostly needs only to
     *  know whether one is there. → { ok: true, text: string|null } or
     *  { ok: false, code: 'STORAGE_READ', detail, name } */
    storedText: readText,
    writeAll: writeAll,
    usage: usage,
    /** The most bytes the store may hold, or null where the disk is the limit. */
    quota: function () { return backend().quota; },
    /** How the store was found at start (see store-backend.js). */
    found: function () { return backend().status(); },
    /** The page's keys the engine's earlier copy holds beside the program's store, { key: text }. */
    engineCopy: function () { return backend().engineCopy(); },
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
  Lab.idText = idText;
  Lab.latestPosition = latestPosition;
  Lab.withoutRecord = withoutRecord;
})();
