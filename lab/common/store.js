/* Record store access. Every read returns either the document or a failure
 * code and never repairs what it finds; every write either succeeds or
 * reports why and leaves the stored text as it was. Policy on a failure
 * (report and refuse, read as empty, count as absent) is each module's. */
(function () {
  'use strict';

  const Lab = window.NemraLab;

  function errorName(error) {
    return (error && typeof error.name === 'string' && error.name) || 'UNKNOWN_STORAGE_ERROR';
  }

  function errorMessage(error) {
    return (error && typeof error.message === 'string' && error.message) || 'ERROR';
  }

  /** → { ok: true, text: string|null } or { ok: false, code: 'STORAGE_READ', detail, name } */
  function readText(key) {
    try {
      return { ok: true, text: window.NemraStore.getItem(key) };
    } catch (error) {
      return { ok: false, code: 'STORAGE_READ', detail: errorName(error), name: errorName(error) };
    }
  }

  /** Writes one key whole. → { ok: true } or { ok: false, code: 'STORAGE_WRITE', detail, name } */
  function writeText(key, text) {
    try {
      window.NemraStore.setItem(key, text);
      return { ok: true };
    } catch (error) {
      return { ok: false, code: 'STORAGE_WRITE', detail: errorName(error), name: errorName(error) };
    }
  }

  /** Writes several keys whole, all or none, where the store can (the
   *  program's own); null where it cannot, and the caller writes one by one.
   *  → { ok: true } or { ok: false, code: 'STORAGE_WRITE', detail, name } or null */
  function writeTexts(pairs) {
    if (!window.NemraStore.setItems) return null;
    try {
      window.NemraStore.setItems(pairs);
      return { ok: true };
    } catch (error) {
      return { ok: false, code: 'STORAGE_WRITE', detail: errorName(error), name: errorName(error) };
    }
  }

  /** Serialises compactly and writes. A value that cannot be serialised is a
   *  failure like any other, and nothing is written.
   *  → { ok: true, text } (the text now stored) or { ok: false, code, detail, name } */
  function write(key, value) {
    let text;
    try {
      text = JSON.stringify(value);
    } catch (error) {
      return { ok: false, code: 'JSON_STRINGIFY', detail: errorMessage(error), name: errorName(error) };
    }
    if (typeof text !== 'string') return { ok: false, code: 'JSON_STRINGIFY', detail: typeof value, name: 'TypeError' };
    const written = writeText(key, text);
    return written.ok ? { ok: true, text: text } : written;
  }

  /** Removes a key. → { ok: true } or { ok: false, code: 'STORAGE_WRITE', detail, name } */
  function remove(key) {
    try {
      window.NemraStore.removeItem(key);
      return { ok: true };
    } catch (error) {
      return { ok: false, code: 'STORAGE_WRITE', detail: errorName(error), name: errorName(error) };
    }
  }

  /** Reads a JSON document.
   *  → { state: 'absent' }                         nothing or the empty text
   *    { state: 'ok', value, text }                parsed
   *    { state: 'unreadable', code, detail, text } STORAGE_READ or JSON_PARSE */
  function readJson(key) {
    const read = readText(key);
    if (!read.ok) return { state: 'unreadable', code: read.code, detail: read.detail, text: null };
    if (read.text === null || read.text === '') return { state: 'absent' };
    try {
      return { state: 'ok', value: JSON.parse(read.text), text: read.text };
    } catch (error) {
      return { state: 'unreadable', code: 'JSON_PARSE', detail: errorMessage(error), text: read.text };
    }
  }

  function isObject(value) {
    return value !== null && typeof value === 'object' && !Array.isArray(value);
  }

  /** The list a stored text holds (null or the empty text: none, read as
   *  the empty list). → what readList gives, without the read. */
  function listFromText(text) {
    if (text === null || text === '') return { ok: true, value: [], absent: true, text: null };
    let value;
    try {
      value = JSON.parse(text);
    } catch (error) {
      return { ok: false, code: 'JSON_PARSE', detail: errorMessage(error), text: text };
    }
    if (!Array.isArray(value)) {
      return { ok: false, code: 'NOT_A_LIST', detail: value === null ? 'null' : typeof value, text: text };
    }
    return { ok: true, value: value, absent: false, text: text };
  }

  /** A stored list; absence reads as the empty list.
   *  → { ok: true, value: array, absent, text } or
   *    { ok: false, code: STORAGE_READ | JSON_PARSE | NOT_A_LIST, detail, text } */
  function readList(key) {
    const read = readText(key);
    if (!read.ok) return { ok: false, code: read.code, detail: read.detail, text: null };
    return listFromText(read.text);
  }

  /** A stored object; absence reads as null.
   *  → { ok: true, value: object|null, absent, text } or
   *    { ok: false, code: STORAGE_READ | JSON_PARSE | NOT_AN_OBJECT, detail, text } */
  function readObject(key) {
    const read = readJson(key);
    if (read.state === 'absent') return { ok: true, value: null, absent: true, text: null };
    if (read.state !== 'ok') return { ok: false, code: read.code, detail: read.detail, text: read.text };
    if (!isObject(read.value)) {
      const kind = read.value === null ? 'null' : Array.isArray(read.value) ? 'array' : typeof read.value;
      return { ok: false, code: 'NOT_AN_OBJECT', detail: kind, text: read.text };
    }
    return { ok: true, value: read.value, absent: false, text: read.text };
  }

  // ---- Shared readings ------------------------------------------------------

  /** The stored machine profile as whatever JSON object it is, or null when
   *  there is none or it cannot be read. `current` says whether it carries
   *  this program's profile schema: the notebook, the bridge and the backup
   *  accept only such a profile, the catalog and the grid take any object. */
  function readMachine() {
    const read = readObject(Lab.KEYS.machine);
    if (!read.ok || read.value === null) return { profile: null, current: false };
    return { profile: read.value, current: read.value.schema === Lab.MACHINE_SCHEMA };
  }

  /** Position of the latest test: the greatest `created_at` text; a record
   *  without one counts as oldest; a tie goes to the record stored first.
   *  -1 for an empty list. */
  function latestPosition(records) {
    let best = -1;
    let bestTime = null;
    for (let i = 0; i < records.length; i += 1) {
      const record = records[i];
      const time = record !== null && typeof record === 'object' && typeof record.created_at === 'string'
        ? record.created_at : '';
      if (best === -1 || time > bestTime) {
        best = i;
        bestTime = time;
      }
    }
    return best;
  }

  /** The latest test record, or null. */
  function latestTest(records) {
    const position = latestPosition(records);
    return position === -1 ? null : records[position];
  }

  /** The list left once `target` (drawn from position `position`) is
   *  deleted. Deletion goes by identity: every object whose id serialises
   *  like the target's goes. A record without an id (restored data) shares no
   *  identity, so only that record goes, and only while it still stands
   *  where it was found; null when it no longer does. */
  function withoutRecord(records, target, position) {
    const isRecord = function (value) { return value !== null && typeof value === 'object'; };
    if (!isRecord(target) || !Object.prototype.hasOwnProperty.call(target, 'id') || target.id === undefined) {
      const same = position >= 0 && position < records.length &&
        JSON.stringify(records[position]) === JSON.stringify(target);
      return same ? records.slice(0, position).concat(records.slice(position + 1)) : null;
    }
    const identity = JSON.stringify(target.id);
    return records.filter(function (record) {
      return !isRecord(record) || !Object.prototype.hasOwnProperty.call(record, 'id') ||
        JSON.stringify(record.id) !== identity;
    });
  }

  /** An id or a reference to one, compared as text: a string unchanged,
   *  restored data's numbers and other values as they write out, a missing
   *  one as the empty text. */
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

  // ---- Gauge --------------------------------------------------------------

  // WebKit counts a value at one byte per character while all of it is
  // Latin-1, and two bytes per character otherwise; keys likewise.
  const QUOTA_BYTES = 5 * 1024 * 1024;
  const BEYOND_LATIN1 = /[^\u0000-\u00ff]/;

  function cost(text) {
    return BEYOND_LATIN1.test(text) ? text.length * 2 : text.length;
  }

  // Telling whether a few megabytes of text are all Latin-1 takes tens of
  // milliseconds; telling whether a value is the one measured last time takes
  // a comparison. Every save measures the store, and most keys are unchanged.
  const measured = new Map();

  function costOf(key, text) {
    const known = measured.get(key);
    if (known && known.text === text) return known.cost;
    const counted = cost(text);
    measured.set(key, { text: text, cost: counted });
    return counted;
  }

  /** The Record store's size.
   *  → { kind: 'native', bytes, free } for the program's store (free: bytes
   *    left on its disk, -1 when unknown), { kind: 'local', bytes, quota }
   *    for the engine's, as the engine counts it; null when it cannot be read. */
  function usage() {
    try {
      if (window.NemraStore.kind === 'native') {
        const native = window.NemraStore.nativeUsage();
        return { kind: 'native', bytes: native.bytes, free: native.free };
      }
      let bytes = 0;
      window.NemraStore.keys().forEach(function (key) {
        bytes += cost(key) + costOf(key, window.NemraStore.getItem(key) || '');
      });
      return { kind: 'local', bytes: bytes, quota: QUOTA_BYTES };
    } catch (error) {
      return null;
    }
  }

  Lab.store = Object.freeze({
    readText: readText,
    writeText: writeText,
    writeTexts: writeTexts,
    write: write,
    remove: remove,
    readJson: readJson,
    readList: readList,
    listFromText: listFromText,
    readObject: readObject,
    readMachine: readMachine,
    usage: usage,
    QUOTA_BYTES: QUOTA_BYTES
  });
  Lab.latestPosition = latestPosition;
  Lab.latestTest = latestTest;
  Lab.withoutRecord = withoutRecord;
  Lab.idText = idText;
})();
