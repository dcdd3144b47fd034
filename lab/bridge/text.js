/* Text as the Nemra Bridge reads and writes it, for the panel and for the
 * reading of answers alike: white space counted as the contract counts it
 * (trimming a question, a query or a whole answer), and JSON written out for
 * a person to read, within a size the caller sets.
 *
 * Pure functions of their arguments: no store, no page, no state.
 *
 * Publishes: NemraBridgeText. Sends no events and listens to none. */
(function () {
  'use strict';

  const Lab = window.NemraLab;

  // ---- Trimming --------------------------------------------------------------

  // Unicode white space as the contract counts it: JavaScript's \s (which
  // also takes the byte-order mark) and NEXT LINE. A loop, not a regular
  // expression: /\s+$/ backtracks quadratically over a long answer full of
  // inner blanks.
  function isBlank(code) {
    if (code === 0x20 || (code >= 0x09 && code <= 0x0d)) return true;
    if (code < 0x85) return false;
    return code === 0x85 || /\s/.test(String.fromCharCode(code));
  }

  function trimmed(value) {
    const textValue = String(value);
    let start = 0;
    let end = textValue.length;
    while (start < end && isBlank(textValue.charCodeAt(start))) start += 1;
    while (end > start && isBlank(textValue.charCodeAt(end - 1))) end -= 1;
    return start === 0 && end === textValue.length ? textValue : textValue.slice(start, end);
  }

  // ---- Pretty-printed JSON ------------------------------------------------------

  // Indentation grows with depth, so a document nested thousands deep (one
  // restored from elsewhere, say) would be written out quadratically large:
  // every caller names the size at which it gives up.

  function scalarText(value) {
    if (value === null) return 'null';
    if (typeof value === 'string') return JSON.stringify(value);
    if (typeof value === 'number') return Number.isFinite(value) ? Lab.formatNumber(value) : 'null';
    if (typeof value === 'boolean') return value ? 'true' : 'false';
    return undefined;
  }

  function isContainer(value) {
    return value !== null && typeof value === 'object';
  }

  /** JSON with one member or element per line, two spaces per level, a
   *  blank after each colon, [] and {} for empty ones, non-ASCII as it is and
   *  numbers in their shortest decimal form. Walks with its own stack, so a
   *  document of any depth is written without exhausting the call stack;
   *  throws a RangeError past `limit` characters. */
  function prettyJson(value, limit) {
    const parts = [];
    let size = 0;
    const stack = [];

    function put(piece) {
      size += piece.length;
      if (size > limit) throw new RangeError('JSON text beyond ' + limit + ' characters');
      parts.push(piece);
    }

    // Writes a value, or opens it and leaves its members to the loop.
    function begin(item, indent) {
      if (!isContainer(item)) {
        const scalar = scalarText(item);
        put(scalar === undefined ? 'null' : scalar);
        return;
      }
      const list = Array.isArray(item);
      const keys = list ? null : Object.keys(item).filter(function (key) {
        return scalarText(item[key]) !== undefined || isContainer(item[key]);
      });
      const count = list ? item.length : keys.length;
      if (count === 0) {
        put(list ? '[]' : '{}');
        return;
      }
      put(list ? '[' : '{');
      stack.push({ item: item, keys: keys, count: count, index: 0, indent: indent });
    }

    begin(value, '');
    while (stack.length) {
      const frame = stack[stack.length - 1];
      if (frame.index === frame.count) {
        put('\n' + frame.indent + (frame.keys ? '}' : ']'));
        stack.pop();
        continue;
      }
      const inner = frame.indent + '  ';
      const position = frame.index;
      frame.index += 1;
      let member;
      if (frame.keys) {
        const key = frame.keys[position];
        put((position ? ',\n' : '\n') + inner + JSON.stringify(key) + ': ');
        member = frame.item[key];
      } else {
        put((position ? ',\n' : '\n') + inner);
        member = frame.item[position];
      }
      begin(member, inner);
    }
    return parts.join('');
  }

  Object.defineProperty(window, 'NemraBridgeText', {
    value: Object.freeze({
      isBlank: isBlank,
      trimmed: trimmed,
      prettyJson: prettyJson
    }),
    writable: false,
    configurable: false,
    enumerable: true
  });
})();
