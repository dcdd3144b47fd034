/* Where the Record store lives. In the program's window the shell gives the
 * page its own store (window.NemraRecordStore, a file of the program's that
 * keeps every write on disk before it returns); anywhere else (a plain
 * browser, the page tests) the engine's localStorage stands in. Everything
 * that reads or writes records goes through the object published here, so
 * this is the one place that chooses.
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
    return {
      kind: 'local',
      getItem: function (key) { return window.localStorage.getItem(key); },
      setItem: function (key, text) { window.localStorage.setItem(key, text); },
      removeItem: function (key) { window.localStorage.removeItem(key); },
      keys: function () {
        const store = window.localStorage;
        const names = [];
        for (let i = 0; i < store.length; i += 1) {
          const key = store.key(i);
          if (key !== null) names.push(key);
        }
        return names;
      }
    };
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
      kind: 'native',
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
      setItems: function (pairs) {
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
        return native.usage();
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
      movedTo: state.movedTo, moveIn: null
    };
    if (state.state === 'ready' || state.state === 'moved-aside') {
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

  Object.defineProperty(window, 'NemraStore', {
    value: Object.freeze({
      kind: chosen.backend.kind,
      getItem: chosen.backend.getItem,
      setItem: chosen.backend.setItem,
      removeItem: chosen.backend.removeItem,
      keys: chosen.backend.keys,
      /** Several keys in one transaction (the program's store only); null elsewhere. */
      setItems: chosen.backend.setItems || null,
      /** { bytes, free } of the program's store; null on the engine's. */
      nativeUsage: chosen.backend.usage || function () { return null; },
      /** The page's keys the engine's own storage still holds, { key: text },
       *  next to the program's store (empty elsewhere, or when unreadable). */
      engineCopy: function () {
        const copy = {};
        if (chosen.backend.kind !== 'native') return copy;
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
      /** How the store was found at start: { kind, state, error, detail, movedTo, moveIn } */
      status: function () { return Object.assign({}, chosen.status); }
    }),
    writable: false,
    configurable: false,
    enumerable: true
  });
})();
