/* Reading a pasted answer: where its structured part is, and, when none
 * passes the contract, why — in terms free of any language, for the panel to
 * put into words.
 *
 * An assistant's answer is prose with the document somewhere in it: in a
 * fenced block, bare between braces, cut off, or broken by a comment, a
 * trailing comma or a unit after a number. Each search here stays linear in
 * the answer's length whatever the answer holds, since a pasted text is
 * outside text of any size and shape.
 *
 * Pure functions of their arguments: no store, no page, no state.
 *
 * Publishes: NemraExtract. Sends no events and listens to none. */
(function () {
  'use strict';

  const Contracts = window.NemraContracts;
  const isBlank = window.NemraBridgeText.isBlank;
  const trimmed = window.NemraBridgeText.trimmed;

  // ---- Finding the response in an answer ---------------------------------------------

  const FENCE = '```';
  const OPEN_BRACE = 0x7b;
  const CLOSE_BRACE = 0x7d;
  const QUOTE = 0x22;
  const BACKSLASH = 0x5c;

  /** Fenced blocks: ``` with an optional json word (any case) and white
   *  space, up to the next ```. → [{ start, end, body }], end exclusive. */
  function fencedCandidates(source) {
    const found = [];
    let from = 0;
    for (;;) {
      const open = source.indexOf(FENCE, from);
      if (open < 0) break;
      let bodyStart = open + FENCE.length;
      if (/^json$/i.test(source.slice(bodyStart, bodyStart + 4))) bodyStart += 4;
      while (bodyStart < source.length && isBlank(source.charCodeAt(bodyStart))) bodyStart += 1;
      const close = source.indexOf(FENCE, bodyStart);
      if (close < 0) break;
      found.push({ start: open, end: close + FENCE.length, bodyStart: bodyStart, body: source.slice(bodyStart, close) });
      from = close + FENCE.length;
    }
    return found;
  }

  const OUT = 0;
  const IN_STRING = 1;
  const ESCAPED = 2;
  const UNKNOWN = -2;
  const UNCLOSED = -1;

  /** Where the object opened by each brace would close, as a scan that
   *  starts at that brace sees it (depth from 1, outside any string): the
   *  position of its closing brace, or UNCLOSED.
   *
   *  Computed from the end of the text backwards: a nested brace that the
   *  scan meets outside a string is skipped by its own, already known,
   *  answer, and every stretch scanned at the outer level is remembered by
   *  position and string state, which are all a scan's future depends on.
   *  Each position is scanned at most once per string state, so resuming
   *  after every unclosed brace (below) stays linear in the answer's length
   *  even for a text of nothing but opening braces. */
  function closingPositions(source) {
    const length = source.length;
    const closing = new Int32Array(length).fill(UNKNOWN);
    const known = new Int32Array(length * 3).fill(UNKNOWN);
    const path = [];
    for (let start = length - 1; start >= 0; start -= 1) {
      if (source.charCodeAt(start) !== OPEN_BRACE) continue;
      let position = start + 1;
      let state = OUT;
      let result = UNCLOSED;
      path.length = 0;
      while (position < length) {
        const slot = state * length + position;
        if (known[slot] !== UNKNOWN) {
          result = known[slot];
          break;
        }
        path.push(slot);
        const code = source.charCodeAt(position);
        if (state === ESCAPED) {
          state = IN_STRING;
        } else if (state === IN_STRING) {
          if (code === BACKSLASH) state = ESCAPED;
          else if (code === QUOTE) state = OUT;
        } else if (code === OPEN_BRACE) {
          const nested = closing[position];
          if (nested === UNCLOSED) break;
          position = nested + 1;
          continue;
        } else if (code === CLOSE_BRACE) {
          result = position;
          break;
        } else if (code === QUOTE) {
          state = IN_STRING;
        }
        position += 1;
      }
      for (let i = 0; i < path.length; i += 1) known[path[i]] = result;
      closing[start] = result;
    }
    return closing;
  }

  /** Brace candidates in text order. At depth 0 only an opening brace
   *  counts; an object that is still open at the end of the text yields
   *  nothing (its brace goes to `unclosed`), and the scan resumes just after
   *  its opening brace, so that a stray "{" in the prose cannot swallow a
   *  document that follows it. */
  function braceCandidates(source, unclosed) {
    const found = [];
    const closing = closingPositions(source);
    let position = source.indexOf('{');
    while (position >= 0) {
      const close = closing[position];
      if (close === UNCLOSED) {
        unclosed.push(position);
        position = source.indexOf('{', position + 1);
        continue;
      }
      found.push({ start: position, end: close + 1, bodyStart: position, body: source.slice(position, close + 1) });
      position = source.indexOf('{', close + 1);
    }
    return found;
  }

  /** The parsed body of a candidate. Prose braces such as {potencia} are
   *  candidates too, hundreds in a long answer: an object whose first
   *  member does not open with a quote cannot parse, and is answered without
   *  the cost of a thrown exception. */
  function parsed(body) {
    const words = trimmed(body);
    if (words.charCodeAt(0) === OPEN_BRACE) {
      let next = 1;
      while (next < words.length && isJsonBlank(words.charCodeAt(next))) next += 1;
      const code = words.charCodeAt(next);
      if (code !== QUOTE && code !== CLOSE_BRACE) return { ok: false };
    }
    try {
      return { ok: true, value: JSON.parse(words) };
    } catch (error) {
      return { ok: false };
    }
  }

  /** → { kind: 'valid', document, explanation } or { kind: 'invalid' |
   *  'missing', document: null, explanation, tried }, where `tried` holds
   *  every candidate with what parsing it gave. `source` is the trimmed,
   *  non-empty answer. */
  function extract(source) {
    const unclosed = [];
    const candidates = fencedCandidates(source).concat(braceCandidates(source, unclosed));
    const tried = [];
    for (let i = 0; i < candidates.length; i += 1) {
      const candidate = candidates[i];
      const result = parsed(candidate.body);
      if (result.ok && Contracts.response(result.value)) {
        return {
          kind: 'valid',
          document: result.value,
          explanation: trimmed(source.slice(0, candidate.start) + source.slice(candidate.end))
        };
      }
      tried.push({ candidate: candidate, result: result });
    }
    return {
      kind: candidates.length ? 'invalid' : 'missing', document: null, explanation: source,
      tried: tried, unclosed: unclosed
    };
  }

  // ---- Why an answer is refused ----------------------------------------------------------

  const SPACE = 0x20;
  const TAB = 0x09;
  const LINE_FEED = 0x0a;
  const RETURN = 0x0d;
  const SLASH = 0x2f;
  const STAR = 0x2a;
  const COMMA = 0x2c;
  const COLON = 0x3a;
  const OPEN_BRACKET = 0x5b;
  const CLOSE_BRACKET = 0x5d;
  const APOSTROPHE = 0x27;
  const MINUS = 0x2d;
  const DOT = 0x2e;
  const ZERO = 0x30;
  const NINE = 0x39;
  const ESCAPES = '"\\/bfnrtu';
  const HEX = /^[0-9a-fA-F]{4}$/;
  // What an assistant writes after a number when it adds a unit: 850 mm/s, 80 %.
  const UNIT_START = /[A-Za-z%\u00B0\u00B5\u00D7/]/;
  const NEAR_LENGTH = 16;

  function isJsonBlank(code) {
    return code === SPACE || code === TAB || code === LINE_FEED || code === RETURN;
  }

  function isDigit(code) {
    return code >= ZERO && code <= NINE;
  }

  /** Where strict JSON (RFC 8259) read from `from` to the end of `words`
   *  first goes wrong, and why: { at, reason }, `at` an offset in `words`;
   *  null when it does not. One pass with its own stack, so any depth is
   *  read without recursion. */
  function syntaxProblem(words, from) {
    const length = words.length;
    const VALUE = 0;
    const FIRST_VALUE = 1;
    const NEXT_VALUE = 2;
    const FIRST_KEY = 3;
    const NEXT_KEY = 4;
    const AFTER_KEY = 5;
    const AFTER_VALUE = 6;
    const DONE = 7;
    const inObject = [];
    let state = VALUE;
    let afterNumber = false;
    let comma = -1;
    let i = from;

    function problem(at, reason) {
      return { at: at, reason: reason };
    }

    function closed() {
      inObject.pop();
      i += 1;
      state = inObject.length ? AFTER_VALUE : DONE;
      afterNumber = false;
    }

    /** The end of the string opening at i, or a problem. */
    function string() {
      let j = i + 1;
      while (j < length) {
        const code = words.charCodeAt(j);
        if (code === QUOTE) return { end: j + 1 };
        if (code < SPACE) return { problem: problem(j, 'control') };
        if (code === BACKSLASH) {
          if (j + 1 >= length) return { problem: problem(length, 'end') };
          const escape = words.charAt(j + 1);
          if (ESCAPES.indexOf(escape) === -1) return { problem: problem(j, 'escape') };
          if (escape === 'u') {
            if (j + 6 > length) return { problem: problem(length, 'end') };
            if (!HEX.test(words.slice(j + 2, j + 6))) return { problem: problem(j, 'escape') };
            j += 6;
          } else {
            j += 2;
          }
          continue;
        }
        j += 1;
      }
      return { problem: problem(length, 'end') };
    }

    /** The end of the number starting at i, or a problem. */
    function number() {
      let j = i;
      if (words.charCodeAt(j) === MINUS) j += 1;
      if (j >= length) return { problem: problem(length, 'end') };
      if (words.charCodeAt(j) === ZERO) {
        j += 1;
        if (j < length && isDigit(words.charCodeAt(j))) return { problem: problem(j, 'number') };
      } else if (isDigit(words.charCodeAt(j))) {
        while (j < length && isDigit(words.charCodeAt(j))) j += 1;
      } else {
        return { problem: problem(j, 'number') };
      }
      if (j < length && words.charCodeAt(j) === DOT) {
        j += 1;
        if (j >= length || !isDigit(words.charCodeAt(j))) return { problem: problem(j, 'number') };
        while (j < length && isDigit(words.charCodeAt(j))) j += 1;
      }
      const e = words.charAt(j);
      if (e === 'e' || e === 'E') {
        j += 1;
        const sign = words.charAt(j);
        if (sign === '+' || sign === '-') j += 1;
        if (j >= length || !isDigit(words.charCodeAt(j))) return { problem: problem(j, 'number') };
        while (j < length && isDigit(words.charCodeAt(j))) j += 1;
      }
      return { end: j };
    }

    function valueDone() {
      state = inObject.length ? AFTER_VALUE : DONE;
    }

    for (;;) {
      while (i < length && isJsonBlank(words.charCodeAt(i))) i += 1;
      if (i >= length) return state === DONE ? null : problem(length, 'end');
      const code = words.charCodeAt(i);
      if (code === SLASH && (words.charCodeAt(i + 1) === SLASH || words.charCodeAt(i + 1) === STAR)) {
        return problem(i, 'comment');
      }
      if (state === DONE) return problem(i, 'extra');
      if (state === AFTER_KEY) {
        if (code !== COLON) return problem(i, 'colon');
        i += 1;
        state = VALUE;
        continue;
      }
      if (state === AFTER_VALUE) {
        const object = inObject[inObject.length - 1];
        if (code === COMMA) {
          comma = i;
          i += 1;
          state = object ? NEXT_KEY : NEXT_VALUE;
          afterNumber = false;
          continue;
        }
        if (code === (object ? CLOSE_BRACE : CLOSE_BRACKET)) {
          closed();
          continue;
        }
        return problem(i, afterNumber && UNIT_START.test(words.charAt(i)) ? 'unit' : 'comma');
      }
      if (state === FIRST_KEY || state === NEXT_KEY) {
        if (code === CLOSE_BRACE) {
          if (state === NEXT_KEY) return problem(comma, 'trailingComma');
          closed();
          continue;
        }
        if (code === APOSTROPHE) return problem(i, 'quote');
        if (code !== QUOTE) return problem(i, 'key');
        const key = string();
        if (key.problem) return key.problem;
        i = key.end;
        state = AFTER_KEY;
        continue;
      }
      // A value is expected (after a colon, at the start, or in a list).
      if (code === CLOSE_BRACKET && state !== VALUE) {
        if (state === NEXT_VALUE) return problem(comma, 'trailingComma');
        closed();
        continue;
      }
      afterNumber = false;
      if (code === OPEN_BRACE || code === OPEN_BRACKET) {
        inObject.push(code === OPEN_BRACE);
        i += 1;
        state = code === OPEN_BRACE ? FIRST_KEY : FIRST_VALUE;
        continue;
      }
      if (code === QUOTE) {
        const quoted = string();
        if (quoted.problem) return quoted.problem;
        i = quoted.end;
        valueDone();
        continue;
      }
      if (code === APOSTROPHE) return problem(i, 'quote');
      if (code === MINUS || isDigit(code)) {
        const figure = number();
        if (figure.problem) return figure.problem;
        i = figure.end;
        afterNumber = true;
        valueDone();
        continue;
      }
      const literal = ['true', 'false', 'null'].find(function (word) { return words.startsWith(word, i); });
      if (!literal) return problem(i, code === DOT || code === 0x2b ? 'number' : 'value');
      i += literal.length;
      valueDone();
    }
  }

  /** The candidate the user most likely meant as the answer document: the
   *  longest that opens as an object (a fenced body before the same text
   *  found by its braces), else the longest of all. */
  function meantCandidate(tried) {
    let best = null;
    let bestObject = false;
    let bestLength = -1;
    tried.forEach(function (entry) {
      const body = trimmed(entry.candidate.body);
      const object = body.charCodeAt(0) === OPEN_BRACE;
      if ((object && !bestObject) || (object === bestObject && body.length > bestLength)) {
        best = entry;
        bestObject = object;
        bestLength = body.length;
      }
    });
    return best;
  }

  function leadingBlanks(words) {
    let count = 0;
    while (count < words.length && isBlank(words.charCodeAt(count))) count += 1;
    return count;
  }

  /** A syntax problem placed in the answer as the user sees it in its field. */
  function placedSyntax(words, at, reason) {
    let line = 1;
    let lineStart = 0;
    for (let i = words.indexOf('\n'); i !== -1 && i < at; i = words.indexOf('\n', i + 1)) {
      line += 1;
      lineStart = i + 1;
    }
    let lineEnd = words.indexOf('\n', at);
    if (lineEnd === -1) lineEnd = words.length;
    let near = words.slice(at, Math.min(lineEnd, at + NEAR_LENGTH));
    const last = near.charCodeAt(near.length - 1);
    if (last >= 0xd800 && last <= 0xdbff) near = near.slice(0, -1);
    return { syntax: reason, line: line, column: at - lineStart + 1, near: trimmed(near) };
  }

  /** The object that never closes and reads as JSON the longest way, as
   *  { start, at, reason } (offsets in `source`), or null. A cut-off answer leaves its document
   *  open: read from its first brace, it runs to the end of the text. Each
   *  reading starts beyond where the last one stopped, so braces inside a
   *  stretch already read cost nothing and the whole search stays linear. */
  function longestUnclosed(source, unclosed) {
    let best = null;
    let reach = 0;
    unclosed.forEach(function (start) {
      if (start < reach) return;
      const found = syntaxProblem(source, start) || { at: source.length, reason: 'unreadable' };
      reach = Math.max(found.at, start + 1);
      if (!best || found.at - start > best.at - best.start) best = { start: start, at: found.at, reason: found.reason };
    });
    return best;
  }

  /** Why the answer in `field` (whose trimmed text is `source`) gave no
   *  document, as language-free problems: contract entries, one syntax
   *  problem, or `none`. The text explained is the one the user most likely
   *  meant as the document: the longest complete candidate, unless an object
   *  that never closes reads as JSON for longer (a cut-off answer). */
  function problemsOf(result, source, field) {
    const offset = leadingBlanks(field);
    const open = longestUnclosed(source, result.unclosed);
    const meant = result.tried.length ? meantCandidate(result.tried) : null;
    const meantLength = meant ? trimmed(meant.candidate.body).length : -1;
    if (open && open.at - open.start > meantLength) {
      return [placedSyntax(field, offset + open.at, open.reason)];
    }
    if (!meant) return [{ none: true }];
    if (meant.result.ok) return Array.prototype.slice.call(Contracts.explain(meant.result.value));
    const body = trimmed(meant.candidate.body);
    const found = syntaxProblem(body, 0) || { at: 0, reason: 'unreadable' };
    const start = offset + meant.candidate.bodyStart + leadingBlanks(meant.candidate.body);
    return [placedSyntax(field, start + found.at, found.reason)];
  }

  Object.defineProperty(window, 'NemraExtract', {
    value: Object.freeze({
      extract: extract,
      problemsOf: problemsOf
    }),
    writable: false,
    configurable: false,
    enumerable: true
  });
})();
