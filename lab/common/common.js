/* Shared plumbing of the Lab page: Record store access, identifiers and time
 * stamps, number and date formatting, downloads, status lines, texts and
 * page-wide events. Published once as the frozen namespace NemraLab. */
(function () {
  'use strict';

  // ---- Record store -------------------------------------------------------

  function errorName(error) {
    return (error && typeof error.name === 'string' && error.name) || 'UNKNOWN_STORAGE_ERROR';
  }

  /** Reads one key. Never throws.
   *  → { ok: true, text: string|null } or { ok: false, name } */
  function readText(key) {
    try {
      return { ok: true, text: window.localStorage.getItem(key) };
    } catch (error) {
      return { ok: false, name: errorName(error) };
    }
  }

  /** Writes one key whole. Never throws; a failed write leaves the old text.
   *  → { ok: true } or { ok: false, name } */
  function writeText(key, text) {
    try {
      window.localStorage.setItem(key, text);
      return { ok: true };
    } catch (error) {
      return { ok: false, name: errorName(error) };
    }
  }

  /** Reads a JSON document without ever repairing it.
   *  → { state: 'absent' }                         nothing or the empty text
   *    { state: 'ok', value, text }                parsed
   *    { state: 'unreadable', code, detail, text } STORAGE_READ or JSON_PARSE */
  function readJson(key) {
    const read = readText(key);
    if (!read.ok) return { state: 'unreadable', code: 'STORAGE_READ', detail: read.name, text: null };
    if (read.text === null || read.text === '') return { state: 'absent' };
    try {
      return { state: 'ok', value: JSON.parse(read.text), text: read.text };
    } catch (error) {
      return { state: 'unreadable', code: 'JSON_PARSE', detail: (error && error.message) || 'ERROR', text: read.text };
    }
  }

  // ---- Identifiers and time stamps ---------------------------------------

  /** A random version-4 UUID, or the time in milliseconds + `suffix` where
   *  the web view offers no UUID source. */
  function newId(suffix) {
    const c = window.crypto;
    if (c && typeof c.randomUUID === 'function') return c.randomUUID();
    return String(Date.now()) + (suffix || '');
  }

  /** Now as UTC ISO 8601 with milliseconds and Z (24 characters). */
  function timestamp() {
    return new Date().toISOString();
  }

  // ---- Formatting ---------------------------------------------------------

  function expandExponent(text) {
    const match = /^(-?)(\d)(?:\.(\d+))?e([+-]\d+)$/.exec(text);
    if (!match) return text;
    const sign = match[1];
    const digits = match[2] + (match[3] || '');
    const exponent = Number(match[4]);
    if (exponent < 0) return sign + '0.' + '0'.repeat(-exponent - 1) + digits;
    const whole = exponent + 1;
    if (digits.length <= whole) return sign + digits + '0'.repeat(whole - digits.length);
    return sign + digits.slice(0, whole) + '.' + digits.slice(whole);
  }

  /** Shortest decimal form with a point and no exponent ("0.0000001",
   *  "1000000000000000000000"); non-finite numbers as JavaScript writes them. */
  function formatNumber(value) {
    if (typeof value !== 'number') return String(value);
    if (!Number.isFinite(value)) return String(value);
    if (Object.is(value, -0)) return '0';
    return expandExponent(String(value));
  }

  // ---- Exact decimals -----------------------------------------------------
  // Grid values are sums and halves of what the user typed; doing that in
  // binary doubles turns 12.3 − 0.1 into 12.200000000000001 and rounds some
  // ties the wrong way. A decimal is { units, scale }: units × 10^−scale.

  const PLAIN_NUMBER = /^[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?$/;

  /** The decimal a text (or number) stands for, taken at its shortest
   *  decimal form; null when it is not a plain finite number. */
  function readDecimal(raw) {
    const trimmed = String(raw).trim();
    if (!PLAIN_NUMBER.test(trimmed)) return null;
    const value = Number(trimmed);
    if (!Number.isFinite(value)) return null;
    const plain = formatNumber(value);
    const negative = plain.charAt(0) === '-';
    const parts = (negative ? plain.slice(1) : plain).split('.');
    const fraction = parts[1] || '';
    const units = BigInt(parts[0] + fraction);
    return { units: negative ? -units : units, scale: fraction.length };
  }

  function rescale(decimal, scale) {
    return decimal.units * 10n ** BigInt(scale - decimal.scale);
  }

  function addDecimals(a, b) {
    const scale = Math.max(a.scale, b.scale);
    return { units: rescale(a, scale) + rescale(b, scale), scale: scale };
  }

  function negateDecimal(a) {
    return { units: -a.units, scale: a.scale };
  }

  function halveDecimal(a) {
    return { units: a.units * 5n, scale: a.scale + 1 };
  }

  /** -1, 0 or 1. */
  function compareDecimals(a, b) {
    const scale = Math.max(a.scale, b.scale);
    const left = rescale(a, scale);
    const right = rescale(b, scale);
    return left < right ? -1 : left > right ? 1 : 0;
  }

  function floorDivide(numerator, denominator) {
    const quotient = numerator / denominator;
    return (numerator % denominator !== 0n && numerator < 0n) ? quotient - 1n : quotient;
  }

  /** Rounds to `places` decimals; an exact tie goes up. */
  function roundDecimal(decimal, places) {
    if (decimal.scale <= places) return decimal;
    const factor = 10n ** BigInt(decimal.scale - places);
    return { units: floorDivide(decimal.units + factor / 2n, factor), scale: places };
  }

  /** Shortest decimal text: no trailing zeros, no point for whole numbers. */
  function formatDecimal(decimal) {
    const negative = decimal.units < 0n;
    let digits = (negative ? -decimal.units : decimal.units).toString();
    if (decimal.scale > 0) {
      digits = digits.padStart(decimal.scale + 1, '0');
      const cut = digits.length - decimal.scale;
      const fraction = digits.slice(cut).replace(/0+$/, '');
      digits = digits.slice(0, cut) + (fraction ? '.' + fraction : '');
    }
    return (negative && digits !== '0' ? '-' : '') + digits;
  }

  /** Local date and time in the numeric form of es-MX or en-US. */
  function formatDate(iso, language) {
    const date = new Date(iso);
    if (Number.isNaN(date.getTime())) return String(iso);
    return date.toLocaleString(language === 'en' ? 'en-US' : 'es-MX');
  }

  // ---- Language -----------------------------------------------------------

  /** The current language: "en" when the select says so, else "es". */
  function currentLanguage() {
    const select = document.getElementById('language');
    return select && select.value === 'en' ? 'en' : 'es';
  }

  /** A text lookup over a module's { es: {...}, en: {...} } table in the
   *  current language; an unknown key gives the key itself so a gap shows. */
  function textTable(table) {
    return function text(key) {
      const words = table[currentLanguage()];
      return Object.prototype.hasOwnProperty.call(words, key) ? words[key] : key;
    };
  }

  /** Calls `listener` after every language change, once the core has applied it. */
  function onLanguageChange(listener) {
    const select = document.getElementById('language');
    if (select) select.addEventListener('change', listener);
  }

  // ---- Status lines -------------------------------------------------------

  const STATUS_CLASSES = ['ok', 'error', 'lab-muted'];

  /** Shows one message on a status line; kind is 'ok', 'error', 'lab-muted' or ''. */
  function showStatus(element, text, kind) {
    if (!element) return;
    element.textContent = text;
    STATUS_CLASSES.forEach(function (name) { element.classList.remove(name); });
    if (kind) element.classList.add(kind);
  }

  function clearStatus(element) {
    showStatus(element, '', '');
  }

  // ---- Downloads ----------------------------------------------------------

  /** Offers `text` as a file download; the temporary address is released one
   *  second later. Returns false when the download could not be prepared. */
  function offerDownload(text, fileName, type) {
    try {
      const url = URL.createObjectURL(new Blob([text], { type: type }));
      const link = document.createElement('a');
      link.href = url;
      link.download = fileName;
      link.rel = 'noopener';
      link.style.display = 'none';
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(function () { URL.revokeObjectURL(url); }, 1000);
      return true;
    } catch (error) {
      return false;
    }
  }

  /** Serialises a document the way every export does: two-space indentation. */
  function pretty(value) {
    return JSON.stringify(value, null, 2);
  }

  // ---- Events -------------------------------------------------------------

  /** Dispatches a page-wide event synchronously on document. */
  function emit(name, detail) {
    document.dispatchEvent(new CustomEvent(name, { detail: detail }));
  }

  window.NemraLab = Object.freeze({
    store: Object.freeze({ readText: readText, writeText: writeText, readJson: readJson }),
    newId: newId,
    timestamp: timestamp,
    formatNumber: formatNumber,
    formatDate: formatDate,
    decimal: Object.freeze({
      read: readDecimal, add: addDecimals, negate: negateDecimal, half: halveDecimal,
      compare: compareDecimals, round: roundDecimal, format: formatDecimal
    }),
    currentLanguage: currentLanguage,
    textTable: textTable,
    onLanguageChange: onLanguageChange,
    showStatus: showStatus,
    clearStatus: clearStatus,
    offerDownload: offerDownload,
    pretty: pretty,
    emit: emit
  });
})();
