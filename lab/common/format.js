/* Identifiers, time stamps, and the one way numbers, exact decimals and
 * dates are written on the page.
 *
 * Publishes: newId, timestamp, formatNumber, quantity, unitsKept,
 * displayText, formatDate and decimal on NemraLab. Sends no events and
 * listens to none. */
(function () {
  'use strict';

  const Lab = window.NemraLab;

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

  // Building a formatter costs far more than using one, and a long journal
  // formats a date per card: one formatter per language, made on first use.
  const DATE_FIELDS = {
    year: 'numeric', month: 'numeric', day: 'numeric',
    hour: 'numeric', minute: 'numeric', second: 'numeric'
  };
  const dateFormats = {};

  /** Local date and time in the numeric form of es-MX or en-US (as
   *  Date.prototype.toLocaleString writes it). */
  function formatDate(iso, language) {
    const date = new Date(iso);
    if (Number.isNaN(date.getTime())) return String(iso);
    const locale = language === 'en' ? 'en-US' : 'es-MX';
    if (!dateFormats[locale]) dateFormats[locale] = new Intl.DateTimeFormat(locale, DATE_FIELDS);
    return dateFormats[locale].format(date);
  }

  // A number and its unit are held together by a no-break space, so a narrow
  // line never leaves "200" at its end and "ns" on the next one.
  const NO_BREAK = '\u00A0';
  // The units the page writes after a number, in prose as in value lines:
  // a digit, one plain space, then the unit as a whole word.
  const UNIT_AFTER_NUMBER = /(\d) (?=(?:%|W|kHz|mm\/s|mm|ns|GB|MB|KB|min|MXN)(?![\p{L}\p{N}]))/gu;

  /** "200 ns" with a no-break space: `value` in its shortest decimal form
   *  (a text as it stands), then `unit`. */
  function quantity(value, unit) {
    return (typeof value === 'number' ? formatNumber(value) : String(value)) + NO_BREAK + unit;
  }

  /** `text` for display, with the space between each number and the unit
   *  after it made a no-break space. Only for what is shown: a text copied
   *  into a form field keeps its plain spaces. */
  function unitsKept(text) {
    return String(text).replace(UNIT_AFTER_NUMBER, '$1' + NO_BREAK);
  }

  /** Any stored value as display text: missing is the empty text, a number
   *  its shortest decimal form, an object or list its JSON. Restored data may
   *  hold numbers or nested JSON where text belongs: shown, never a fault; a
   *  value JSON cannot write out (nested too deep) gives `unwritable`, the
   *  empty text unless given. */
  function displayText(value, unwritable) {
    if (value === null || value === undefined) return '';
    if (typeof value === 'string') return value;
    if (typeof value === 'number') return formatNumber(value);
    try {
      const json = typeof value === 'object' ? JSON.stringify(value) : undefined;
      return typeof json === 'string' ? json : String(value);
    } catch (error) {
      return unwritable === undefined ? '' : unwritable;
    }
  }

  Lab.newId = newId;
  Lab.timestamp = timestamp;
  Lab.formatNumber = formatNumber;
  Lab.quantity = quantity;
  Lab.unitsKept = unitsKept;
  Lab.displayText = displayText;
  Lab.formatDate = formatDate;
  Lab.decimal = Object.freeze({
    read: readDecimal, add: addDecimals, negate: negateDecimal, half: halveDecimal,
    compare: compareDecimals, round: roundDecimal, format: formatDecimal
  });
})();
