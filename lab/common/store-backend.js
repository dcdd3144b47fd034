/* The page's storage backend: where the stored texts live. In the program's
 * window the shell gives the page the native record file's binding
 * (window.NemraRecordStore, a file of the program's that keeps every write
 * on disk before it returns); anywhere else (a plain browser, the page
 * tests) the engine's localStorage stands in. This is the one place that
 * chooses, and the only file that touches localStorage.
 *
 * Publishes: NemraStorageBackend (texts by key, several keys written all or
 * none, one usage shape, how the store was found at start). Its one reader
 * and writer on the Lab page is lab/common/records.js; on both pages the
 * language owner there reads the starting language through it.
 * Sends no events and listens to none.
 *
 * The first start with the program's store moves the engine's copy in: all
 * the page's keys in one transaction, checked byte for byte, and only then
 * is the program's store used. The engine's copy is never touched, so it
 * stays the user's safety copy. */
(function () {
  'use strict';

  const KEYS = Object.values(window.NemraLab.KEYS);

  function engineStorage() {
    try {
      return window.localStorage;
    } catch (error) {
      return null;
    }
  }

  // ---- The engine's localStorage -----------------------------------------------

  // Asked afresh on every call, as the page always did: the engine may
  // refuse access at any moment (a denied storage throws on the getter).
  function localBackend() {
    function keys() {
      const store = window.localStorage;
      const names = [];
      for (let i = 0; i < store.length; i += 1) {
        const key = store.key(i);
        if (key !== null) names.push(key);
      }
      return names;
    }
    return {
      native: false,
      quota: QUOTA_BYTES,
      getItem: function (key) { return window.localStorage.getItem(key); },
      setItem: function (key, text) { window.localStorage.setItem(key, text); },
      removeItem: function (key) { window.localStorage.removeItem(key); },
      keys: keys,
      writeAll: function (pairs) { writeInTurn(pairs); },
      usage: function () {
        let bytes = 0;
        keys().forEach(function (key) {
          bytes += cost(key) + costOf(key, window.localStorage.getItem(key) || '');
        });
        return { bytes: bytes, quota: QUOTA_BYTES, free: -1 };
      }
    };
  }

  /** The engine offers no transaction: the pairs are written in turn, and
   *  when one fails, every key written before it is put back as it was
   *  (only while it still holds the text written here: data another page
   *  wrote meanwhile is never touched) and the failure thrown on, with the
   *  key that failed as its `key`. */
  function writeInTurn(pairs) {
    const storage = window.localStorage;
    const written = [];
    for (const pair of pairs) {
      const key = String(pair[0]);
      const text = String(pair[1]);
      let before;
      try {
        before = storage.getItem(key);
        storage.setItem(key, text);
      } catch (error) {
        putBack(storage, written);
        throw failedAt(error, key);
      }
      written.push({ key: key, text: text, before: before });
    }
  }

  function putBack(storage, written) {
    written.slice().reverse().forEach(function (entry) {
      try {
        if (storage.getItem(entry.key) !== entry.text) return;
        if (entry.before === null) storage.removeItem(entry.key);
        else storage.setItem(entry.key, entry.before);
      } catch (error) {
        // What cannot be put back is reported by the failure thrown on.
      }
    });
  }

  function failedAt(error, key) {
    const failure = error instanceof Error || (error && typeof error === 'object') ? error : new Error(String(error));
    try {
      failure.key = key;
    } catch (ignored) {
      // A frozen error still carries its name.
    }
    return failure;
  }

  // ---- Measuring the engine's store -------------------------------------------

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

  // ---- The program's store ----------------------------------------------------------

  // Made only where the program's store is there to use them.
  let encoder = null;
  let decoder = null;

  function codecs() {
    if (!encoder) {
      encoder = new TextEncoder();
      // A stored value that is not UTF-8 is damage, not text to patch up.
      decoder = new TextDecoder('utf-8', { fatal: true });
    }
  }

  // TextEncoder writes an unpaired surrogate as U+FFFD: such a text would
  // come back changed, so it is refused rather than silently rewritten.
  function wellFormed(text) {
    if (typeof text.isWellFormed === 'function') return text.isWellFormed();
    return !/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?:^|[^\uD800-\uDBFF])[\uDC00-\uDFFF]/.test(text);
  }

  // Encoding into one kept buffer spares a fresh multi-megabyte allocation
  // (and its zeroing) at every save; the store copies the bytes before the
  // call returns, so the buffer is free again at once. Texts past the cap,
  // or that do not fit, get a buffer of their own.
  const KEPT_BUFFER_CAP = 32 * 1024 * 1024;
  let kept = new Uint8Array(0);

  function encoded(text) {
    const value = String(text);
    if (!wellFormed(value)) throw new DOMException('the text holds an unpaired surrogate', 'EncodingError');
    const wanted = value.length + (value.length >> 3) + 16;
    if (wanted > KEPT_BUFFER_CAP) return encoder.encode(value);
    if (kept.length < wanted) kept = new Uint8Array(wanted);
    const result = encoder.encodeInto(value, kept);
    if (result.read < value.length) return encoder.encode(value);
    return kept.subarray(0, result.written);
  }

  // For several values at once each one needs bytes of its own.
  function encodedCopy(text) {
    return encoded(text).slice();
  }

  function nativeBackend(native) {
    codecs();
    // The page's own copy of each value read or written, so that a read
    // costs a lookup. It stands only while the store's version is the one
    // it was taken at: any write by anyone else moves the version on.
    const known = new Map();
    let version = -1;

    function fresh() {
      const now = native.version();
      if (now !== version) {
        known.clear();
        version = now;
      }
    }

    // A write of ours moves the version on by one; more means someone else
    // wrote meanwhile, and nothing known may be trusted.
    // One transaction (one key or several) moves it on by one as well.
    function wrote(pairs) {
      const before = version;
      const now = native.version();
      if (now !== before + 1) known.clear();
      version = now;
      pairs.forEach(function (pair) { known.set(pair[0], pair[1]); });
    }

    return {
      native: true,
      quota: null,
      getItem: function (key) {
        fresh();
        if (known.has(key)) return known.get(key);
        const bytes = native.get(String(key));
        const text = bytes === null ? null : decoder.decode(bytes);
        known.set(key, text);
        return text;
      },
      setItem: function (key, text) {
        const name = String(key);
        const value = String(text);
        const bytes = encoded(value);
        fresh();
        native.set(name, bytes);
        wrote([[name, value]]);
      },
      removeItem: function (key) {
        const name = String(key);
        fresh();
        native.remove(name);
        wrote([[name, null]]);
      },
      /** Writes every [key, text] in one transaction: all or none. */
      writeAll: function (pairs) {
        const texts = pairs.map(function (pair) { return [String(pair[0]), String(pair[1])]; });
        const entries = texts.map(function (pair) { return [pair[0], encodedCopy(pair[1])]; });
        fresh();
        native.setMany(entries);
        wrote(texts);
      },
      keys: function () {
        return native.keys();
      },
      usage: function () {
        const found = native.usage();
        return { bytes: found.bytes, quota: null, free: found.free };
      }
    };
  }

  // ---- Moving in ----------------------------------------------------------------------

  function errorName(error) {
    return (error && typeof error.name === 'string' && error.name) || 'Error';
  }

  /** Copies the page's keys from the engine's storage into the program's
   *  store once. → { outcome: 'none' | 'copied' | 'failed', count, error } */
  function moveIn(native) {
    codecs();
    const storage = engineStorage();
    const entries = [];
    try {
      if (storage) {
        KEYS.forEach(function (key) {
          const text = storage.getItem(key);
          if (text === null) return;
          const bytes = encodedCopy(text);
          if (decoder.decode(bytes) !== text) throw new DOMException('the text would not come back the same', 'EncodingError');
          entries.push([key, bytes]);
        });
      }
      // Written with the mark that the move is done, all or nothing; the
      // store checks each value against these bytes before it commits.
      native.moveIn(entries);
    } catch (error) {
      return { outcome: 'failed', count: entries.length, error: errorName(error) };
    }
    return { outcome: entries.length ? 'copied' : 'none', count: entries.length, error: '' };
  }

  // On Windows the program's store is a WebView2 host object behind a
  // synchronous proxy, which carries text but neither bytes nor plain
  // objects: each call answers JSON, { value } or { error, detail }, and
  // this gives it the shape of window.NemraRecordStore.
  function webviewStore() {
    const webview = window.chrome && window.chrome.webview;
    const host = webview && webview.hostObjects && webview.hostObjects.sync &&
      webview.hostObjects.sync.NemraRecordStore;
    if (!host) return null;
    codecs();
    function answer(text) {
      const reply = JSON.parse(text);
      if (reply.error) {
        const error = new Error(reply.detail || reply.error);
        error.name = reply.error;
        throw error;
      }
      return reply.value;
    }
    function texts(entries) {
      return JSON.stringify(entries.map(function (entry) { return [entry[0], decoder.decode(entry[1])]; }));
    }
    return {
      get: function (key) {
        const text = answer(host.get(key));
        return text === null ? null : encoder.encode(text);
      },
      set: function (key, bytes) { answer(host.set(key, decoder.decode(bytes))); },
      remove: function (key) { answer(host.remove(key)); },
      keys: function () { return answer(host.keys()); },
      version: function () { return answer(host.version()); },
      usage: function () { return answer(host.usage()); },
      state: function () { return answer(host.state()); },
      setMany: function (entries) { answer(host.setMany(texts(entries))); },
      moveIn: function (entries) { answer(host.moveIn(texts(entries))); }
    };
  }

  function choose() {
    const native = window.NemraRecordStore || webviewStore();
    if (!native || typeof native.state !== 'function') {
      return { backend: localBackend(), status: { kind: 'local', state: 'engine', moveIn: null } };
    }
    const state = native.state();
    const status = {
      kind: 'native', state: state.state, error: state.error, detail: state.detail,
      movedTo: state.movedTo, moveIn: null, format: state.format, writtenBy: state.writtenBy,
      unknownColumn: state.unknownColumn
    };
    // The program's store moves the earlier copy in itself and says how it
    // went; while it could not, it serves that copy and refuses every write
    // with the reason, so the page never falls back to the engine's storage.
    if (state.moveIn) {
      status.moveIn = { outcome: state.moveIn.outcome, count: state.moveIn.count, error: state.moveIn.error };
    } else if (state.state === 'ready' || state.state === 'moved-aside') {
      if (!state.movedIn) {
        status.moveIn = moveIn(native);
        // Not moved: the page keeps to the engine's copy, which is whole.
        if (status.moveIn.outcome === 'failed') {
          status.kind = 'local';
          return { backend: localBackend(), status: status };
        }
      }
    }
    return { backend: nativeBackend(native), status: status };
  }

  const chosen = choose();

  Object.defineProperty(window, 'NemraStorageBackend', {
    value: Object.freeze({
      getItem: chosen.backend.getItem,
      setItem: chosen.backend.setItem,
      removeItem: chosen.backend.removeItem,
      keys: chosen.backend.keys,
      /** Writes every [key, text] all or none: in one transaction in the
       *  program's store; in the engine's, in turn, putting back what was
       *  written when one fails. A failure is thrown, with `key` naming the
       *  key that failed where the store can tell. */
      writeAll: chosen.backend.writeAll,
      /** The most bytes the store may hold (the engine's 5 MiB), or null
       *  where the disk is the only limit. */
      quota: chosen.backend.quota,
      /** { bytes, quota, free }: the records' bytes as the store counts
       *  them, its quota (null: none) and the bytes left on its disk (-1:
       *  unknown). Throws where it cannot be measured. */
      usage: chosen.backend.usage,
      /** The page's keys the engine's own storage still holds, { key: text },
       *  next to the program's store (empty elsewhere, or when unreadable). */
      engineCopy: function () {
        const copy = {};
        if (!chosen.backend.native) return copy;
        const native = window.NemraRecordStore;
        if (typeof native.earlierCopy === 'function') {
          try {
            native.earlierCopy().forEach(function (pair) {
              if (KEYS.indexOf(pair[0]) >= 0) copy[pair[0]] = decoder.decode(pair[1]);
            });
          } catch (error) {
            return {};
          }
          return copy;
        }
        const storage = engineStorage();
        try {
          KEYS.forEach(function (key) {
            const text = storage ? storage.getItem(key) : null;
            if (text !== null) copy[key] = text;
          });
        } catch (error) {
          return {};
        }
        return copy;
      },
      /** How the store was found at start: { kind, state, error, detail, movedTo, moveIn, format, writtenBy, unknownColumn } */
      status: function () { return Object.assign({}, chosen.status); }
    }),
    writable: false,
    configurable: false,
    enumerable: true
  });
})();
