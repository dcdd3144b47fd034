/* The Lab contract: the one judge of whether a structured answer from an
 * outside assistant may be treated as data, and of the limits it holds an
 * answer to: the six test parameters' units and bounds (taken from the
 * page's parameter table, lab/common/tables.js) and the most adjustments an
 * answer may carry. `explain` names every rule a refused answer breaks, so
 * that the user and the assistant can put it right.
 *
 * Publishes: NemraContracts (once, frozen). Sends no events and listens to
 * none.
 *
 * Everything it is given is untrusted: a pasted answer, a stored exchange, a
 * stored card. So every check reads only own members (never an inherited
 * one), reads each of them once, walks the document level by level at a
 * fixed depth (never following the input's own nesting), bounds the
 * adjustment list by length before looking at it, and turns any surprise into
 * "no". It keeps no state and writes to nothing, least of all to the value it
 * is checking. */
(function () {
  'use strict';

  const hasOwn = Object.prototype.hasOwnProperty;
  const objectTag = Object.prototype.toString;
  const ownKeys = Reflect.ownKeys;
  const isArray = Array.isArray;
  const isFinite = Number.isFinite;
  const isInteger = Number.isInteger;
  const abs = Math.abs;

  // ---- Tables ------------------------------------------------------------

  function row(entry) {
    const bounds = { unit: entry.unit, min: entry.min, max: entry.max };
    if (entry.integer) bounds.integer = true;
    return Object.freeze(bounds);
  }

  // The page's one parameter table, in the published shape: name → bounds.
  // A null prototype so that PARAM[name] can never answer for names such as
  // "constructor" or "__proto__".
  const PARAM = Object.create(null);
  window.NemraLab.PARAMS.forEach(function (entry) { PARAM[entry.name] = row(entry); });
  Object.freeze(PARAM);

  const SCHEMA_V1 = 'nemra.bridge.response.v1';
  const SCHEMA_V2 = 'nemra.bridge.response.v2';
  const MAX_ADJUSTMENTS = 30;
  const BASELINE_TOLERANCE = 0.000001;
  const UNVERIFIED = 'unverified';

  function nameSet(names) {
    const set = Object.create(null);
    for (let i = 0; i < names.length; i += 1) set[names[i]] = true;
    return Object.freeze(set);
  }

  const RESPONSE_FIELDS = nameSet([
    'schema', 'question_id', 'answer', 'hypotheses',
    'missing_information', 'suggested_checks', 'experimental_adjustments', 'conclusion'
  ]);
  const ADJUSTMENT_FIELDS = nameSet([
    'hypothesis_index', 'parameter', 'from', 'to', 'unit', 'reason', 'basis', 'status'
  ]);
  const HYPOTHESIS_FIELDS = nameSet(['description', 'reason', 'status']);
  const CHECK_FIELDS = nameSet(['description', 'requires_laser']);
  const BASES = nameSet([
    'user_test', 'published_reference', 'reasoned_hypothesis', 'published_reference_or_user_test'
  ]);
  // Bases whose previous value comes from published or reasoned figures, so a
  // saved test has nothing to confirm.
  const BASES_WITHOUT_BASELINE = nameSet(['published_reference', 'reasoned_hypothesis']);

  // Unicode White_Space (JavaScript's \s covers all of it but NEXT LINE) and
  // the byte-order mark, which \s already includes.
  const VISIBLE = /[^\s\u0085]/;

  // ---- Reading untrusted values -----------------------------------------

  function isName(table, value) {
    return typeof value === 'string' && hasOwn.call(table, value);
  }

  /** A JSON object: no array, no null, no Date, Map or other built-in. */
  function isPlainObject(value) {
    return typeof value === 'object' && value !== null && !isArray(value) &&
      objectTag.call(value) === '[object Object]';
  }

  /** True for a JSON object whose every key belongs to `allowed` (no
   *  stranger key, no symbol, no own "__proto__" left by JSON.parse). */
  function hasOnlyKeys(value, allowed) {
    if (!isPlainObject(value)) return false;
    const keys = ownKeys(value);
    for (let i = 0; i < keys.length; i += 1) {
      const key = keys[i];
      if (typeof key !== 'string' || !hasOwn.call(allowed, key)) return false;
    }
    return true;
  }

  function hasMember(value, key) {
    return hasOwn.call(value, key);
  }

  /** An own member, never an inherited one. Callers read each member once,
   *  so a value cannot change between being checked and being used. */
  function ownValue(value, key) {
    return hasOwn.call(value, key) ? value[key] : undefined;
  }

  /** Length of a real array, or -1. */
  function lengthOf(value) {
    if (!isArray(value)) return -1;
    const length = value.length;
    return typeof length === 'number' && isInteger(length) && length >= 0 ? length : -1;
  }

  /** True when every element of an array is present (JSON has no holes) and
   *  accepted by `accept`; stops at the first refusal, so a huge sparse
   *  array costs one step. */
  function everyElement(list, length, accept) {
    for (let i = 0; i < length; i += 1) {
      if (!hasOwn.call(list, i)) return false;
      if (!accept(list[i])) return false;
    }
    return true;
  }

  function isText(value) {
    return typeof value === 'string';
  }

  function isTextOrFlag(value) {
    return typeof value === 'string' || typeof value === 'boolean';
  }

  /** An object of the given keys whose values are all strings or booleans. */
  function isFlatNote(value, allowed) {
    if (!hasOnlyKeys(value, allowed)) return false;
    for (const key in allowed) {
      if (hasMember(value, key) && !isTextOrFlag(value[key])) return false;
    }
    return true;
  }

  function isHypothesis(value) {
    return isText(value) || isFlatNote(value, HYPOTHESIS_FIELDS);
  }

  function isCheck(value) {
    return isText(value) || isFlatNote(value, CHECK_FIELDS);
  }

  // ---- Adjustments --------------------------------------------------------

  function withinBounds(p, value) {
    return typeof value === 'number' && isFinite(value) &&
      value >= p.min && value <= p.max &&
      (!p.integer || isInteger(value));
  }

  function isPosition(value, hcount) {
    return typeof value === 'number' && isInteger(value) && value >= 0 &&
      typeof hcount === 'number' && value < hcount;
  }

  function isReason(value) {
    return typeof value === 'string' && VISIBLE.test(value);
  }

  /** The hypothesis position of a valid adjustment, or -1. */
  function adjustmentPosition(a, hcount) {
    if (!hasOnlyKeys(a, ADJUSTMENT_FIELDS)) return -1;
    const parameter = ownValue(a, 'parameter');
    if (!isName(PARAM, parameter)) return -1;
    const p = PARAM[parameter];
    const position = ownValue(a, 'hypothesis_index');
    if (!isPosition(position, hcount)) return -1;
    if (ownValue(a, 'unit') !== p.unit) return -1;
    if (!withinBounds(p, ownValue(a, 'to'))) return -1;
    if (!hasMember(a, 'from')) return -1;
    const from = a.from;
    if (from !== null && !withinBounds(p, from)) return -1;
    if (!isReason(ownValue(a, 'reason'))) return -1;
    if (!isName(BASES, ownValue(a, 'basis'))) return -1;
    if (ownValue(a, 'status') !== UNVERIFIED) return -1;
    return position;
  }

  function checkAdjustment(a, hcount) {
    return adjustmentPosition(a, hcount) >= 0;
  }

  // ---- Responses ----------------------------------------------------------

  /** The three lists of a response, each member read once, with their
   *  lengths (-1 for a member that is not a list). */
  function responseLists(o) {
    const hypotheses = ownValue(o, 'hypotheses');
    const missing = ownValue(o, 'missing_information');
    const checks = ownValue(o, 'suggested_checks');
    return {
      hypotheses: hypotheses, missing: missing, checks: checks,
      hcount: lengthOf(hypotheses), missingCount: lengthOf(missing), checkCount: lengthOf(checks)
    };
  }

  function checkResponse(o) {
    if (!hasOnlyKeys(o, RESPONSE_FIELDS)) return false;
    const schema = ownValue(o, 'schema');
    if (schema !== SCHEMA_V1 && schema !== SCHEMA_V2) return false;
    if (!isText(ownValue(o, 'answer')) || !isText(ownValue(o, 'conclusion'))) return false;
    if (hasMember(o, 'question_id') && !isText(o.question_id)) return false;

    const lists = responseLists(o);
    const hcount = lists.hcount;
    if (hcount < 0 || lists.missingCount < 0 || lists.checkCount < 0) return false;

    const hasAdjustments = hasMember(o, 'experimental_adjustments');
    if (schema === SCHEMA_V2 && !hasAdjustments) return false;
    const adjustments = hasAdjustments ? o.experimental_adjustments : undefined;
    const count = hasAdjustments ? lengthOf(adjustments) : 0;
    if (count < 0 || count > MAX_ADJUSTMENTS) return false;

    if (!everyElement(lists.missing, lists.missingCount, isText)) return false;
    if (!everyElement(lists.hypotheses, hcount, isHypothesis)) return false;
    if (!everyElement(lists.checks, lists.checkCount, isCheck)) return false;
    if (schema === SCHEMA_V2) {
      return everyElement(adjustments, count, function (a) { return checkAdjustment(a, hcount); });
    }
    return true;
  }

  function collectAdjustments(o, idx) {
    const found = [];
    // -1 is how adjustmentPosition says "invalid": no position may ask for it.
    if (!isInteger(idx) || idx < 0) return found;
    if (!hasOnlyKeys(o, RESPONSE_FIELDS)) return found;
    const adjustments = ownValue(o, 'experimental_adjustments');
    const count = lengthOf(adjustments);
    // A longer list belongs to no valid answer, and walking it would only
    // cost time: nothing of it is offered.
    if (count < 0 || count > MAX_ADJUSTMENTS) return found;
    const hcount = lengthOf(ownValue(o, 'hypotheses'));
    if (hcount < 0) return found;
    for (let i = 0; i < count; i += 1) {
      if (!hasOwn.call(adjustments, i)) continue;
      const a = adjustments[i];
      if (adjustmentPosition(a, hcount) === idx) found.push(a);
    }
    return found;
  }

  // ---- Baselines ----------------------------------------------------------

  function checkBaseline(a, baseline) {
    if (!hasOnlyKeys(a, ADJUSTMENT_FIELDS) || !hasMember(a, 'from')) return false;
    const from = a.from;
    if (from === null) return true;
    if (isName(BASES_WITHOUT_BASELINE, ownValue(a, 'basis'))) return true;
    if (baseline === null || baseline === undefined) return false;
    const parameter = ownValue(a, 'parameter');
    if (!isName(PARAM, parameter)) return false;
    if (typeof from !== 'number' || !isFinite(from)) return false;
    if (typeof baseline !== 'object' || isArray(baseline)) return false;
    const value = ownValue(baseline, parameter);
    return typeof value === 'number' && isFinite(value) &&
      abs(value - from) < BASELINE_TOLERANCE;
  }

  // ---- Explaining a refusal ---------------------------------------------------
  // The same rules as checkResponse, in the same order, walked to the end
  // instead of stopping at the first one broken: every broken rule becomes an
  // entry { path, rule, found } (plus what its words need), so that the
  // bridge can tell the user and the assistant what to put right. Entries
  // carry codes and names, never words: the caller chooses the language.
  //
  // `found` is a short, language-free picture of the value met (a text in
  // quotes, a number, null, [...] or {...}), or null when there is no value
  // at all, which is how a missing member is told apart from a null one.

  const FOUND_TEXT_LENGTH = 60;
  const IDENTIFIER = /^[A-Za-z_][A-Za-z0-9_]*$/;

  const RESPONSE_ORDER = Object.freeze([
    'schema', 'question_id', 'answer', 'hypotheses', 'missing_information',
    'suggested_checks', 'experimental_adjustments', 'conclusion'
  ]);
  const ADJUSTMENT_ORDER = Object.freeze([
    'hypothesis_index', 'parameter', 'from', 'to', 'unit', 'reason', 'basis', 'status'
  ]);
  const HYPOTHESIS_ORDER = Object.freeze(['description', 'reason', 'status']);
  const CHECK_ORDER = Object.freeze(['description', 'requires_laser']);

  function foundText(value) {
    if (value === undefined) return null;
    if (value === null) return 'null';
    if (typeof value === 'string') {
      if (value.length <= FOUND_TEXT_LENGTH) return JSON.stringify(value);
      let cut = FOUND_TEXT_LENGTH;
      const last = value.charCodeAt(cut - 1);
      if (last >= 0xd800 && last <= 0xdbff) cut -= 1;
      return JSON.stringify(value.slice(0, cut) + '\u2026');
    }
    if (typeof value === 'number' || typeof value === 'boolean') return String(value);
    if (isArray(value)) return lengthOf(value) === 0 ? '[]' : '[\u2026]';
    if (typeof value === 'object') return ownKeys(value).length === 0 ? '{}' : '{\u2026}';
    return '<' + typeof value + '>';
  }

  function memberPath(at, key) {
    if (typeof key === 'string' && IDENTIFIER.test(key)) return at === '' ? key : at + '.' + key;
    return at + '[' + (typeof key === 'string' ? JSON.stringify(key) : String(key)) + ']';
  }

  function elementPath(at, index) {
    return at + '[' + index + ']';
  }

  function explainer() {
    const entries = [];

    function add(entry) {
      entries.push(Object.freeze(entry));
    }

    /** A rule broken by the member `key` of the object at `at`; `value` is
     *  undefined when the member is missing. */
    function member(at, key, rule, value, extra) {
      const entry = { path: memberPath(at, key), at: at, member: key, rule: rule, found: foundText(value) };
      if (extra) for (const name in extra) entry[name] = extra[name];
      add(entry);
    }

    function element(path, rule, value) {
      add({ path: path, rule: rule, found: foundText(value) });
    }

    /** Every own key of `value` outside `allowed` (which `order` lists). */
    function strangers(value, at, allowed, order) {
      const keys = ownKeys(value);
      for (let i = 0; i < keys.length; i += 1) {
        const key = keys[i];
        if (typeof key === 'string' && hasOwn.call(allowed, key)) continue;
        member(at, typeof key === 'string' ? key : String(key), 'member', value[key], { allowed: order });
      }
    }

    /** Elements of a list, each judged by `judge(value, path)`; a hole (no
     *  JSON array has one) ends the walk, so a huge sparse list costs one
     *  step. */
    function elements(list, length, at, rule, judge) {
      for (let i = 0; i < length; i += 1) {
        const path = elementPath(at, i);
        if (!hasOwn.call(list, i)) {
          element(path, rule, undefined);
          return;
        }
        judge(list[i], path);
      }
    }

    function note(value, path, rule, allowed, order) {
      if (isText(value)) return;
      if (!isPlainObject(value)) {
        element(path, rule, value);
        return;
      }
      strangers(value, path, allowed, order);
      for (let i = 0; i < order.length; i += 1) {
        const key = order[i];
        if (hasMember(value, key) && !isTextOrFlag(value[key])) member(path, key, 'note', value[key]);
      }
    }

    function adjustmentAt(a, path, hcount) {
      if (!isPlainObject(a)) {
        element(path, 'adjustment', a);
        return;
      }
      strangers(a, path, ADJUSTMENT_FIELDS, ADJUSTMENT_ORDER);
      const parameter = ownValue(a, 'parameter');
      const p = isName(PARAM, parameter) ? PARAM[parameter] : null;
      if (!p) member(path, 'parameter', 'parameter', parameter);
      const known = p ? { parameter: parameter } : { parameter: null };

      const position = ownValue(a, 'hypothesis_index');
      const placed = hcount >= 0 ? isPosition(position, hcount)
        : typeof position === 'number' && isInteger(position) && position >= 0;
      if (!placed) member(path, 'hypothesis_index', 'index', position, { hypotheses: hcount });

      const unit = ownValue(a, 'unit');
      if (p ? unit !== p.unit : unit === undefined) member(path, 'unit', 'unit', unit, known);

      const to = ownValue(a, 'to');
      if (p ? !withinBounds(p, to) : !(typeof to === 'number' && isFinite(to))) member(path, 'to', 'to', to, known);

      if (!hasMember(a, 'from')) {
        member(path, 'from', 'from', undefined, known);
      } else {
        const from = a.from;
        const fits = from === null || (p ? withinBounds(p, from) : typeof from === 'number' && isFinite(from));
        if (!fits) member(path, 'from', 'from', from, known);
      }

      const reason = ownValue(a, 'reason');
      if (!isReason(reason)) member(path, 'reason', 'reason', reason);
      const basis = ownValue(a, 'basis');
      if (!isName(BASES, basis)) member(path, 'basis', 'basis', basis);
      const stated = ownValue(a, 'status');
      if (stated !== UNVERIFIED) member(path, 'status', 'status', stated);
    }

    function response(o) {
      if (!isPlainObject(o)) {
        element('', 'document', o);
        return entries;
      }
      const schema = ownValue(o, 'schema');
      if (schema !== SCHEMA_V1 && schema !== SCHEMA_V2) member('', 'schema', 'schema', schema);
      // An answer without a schema of its own is judged as the version the
      // query asks for, so that its adjustments are explained too.
      const version2 = schema !== SCHEMA_V1;
      strangers(o, '', RESPONSE_FIELDS, RESPONSE_ORDER);

      const answer = ownValue(o, 'answer');
      if (!isText(answer)) member('', 'answer', 'text', answer);
      const conclusion = ownValue(o, 'conclusion');
      if (!isText(conclusion)) member('', 'conclusion', 'text', conclusion);
      const lists = responseLists(o);
      const hypotheses = lists.hypotheses;
      const missing = lists.missing;
      const checks = lists.checks;
      const hcount = lists.hcount;
      const missingCount = lists.missingCount;
      const checkCount = lists.checkCount;
      if (hcount < 0) member('', 'hypotheses', 'list', hypotheses);
      if (missingCount < 0) member('', 'missing_information', 'list', missing);
      if (checkCount < 0) member('', 'suggested_checks', 'list', checks);
      if (hasMember(o, 'question_id') && !isText(o.question_id)) member('', 'question_id', 'optionalText', o.question_id);

      elements(missing, missingCount, 'missing_information', 'text', function (value, path) {
        if (!isText(value)) element(path, 'text', value);
      });
      elements(hypotheses, hcount, 'hypotheses', 'hypothesis', function (value, path) {
        note(value, path, 'hypothesis', HYPOTHESIS_FIELDS, HYPOTHESIS_ORDER);
      });
      elements(checks, checkCount, 'suggested_checks', 'check', function (value, path) {
        note(value, path, 'check', CHECK_FIELDS, CHECK_ORDER);
      });

      const hasAdjustments = hasMember(o, 'experimental_adjustments');
      if (!hasAdjustments) {
        if (version2) member('', 'experimental_adjustments', 'list', undefined);
        return entries;
      }
      const adjustments = o.experimental_adjustments;
      const count = lengthOf(adjustments);
      if (count < 0) {
        member('', 'experimental_adjustments', 'list', adjustments);
      } else if (count > MAX_ADJUSTMENTS) {
        add({ path: 'experimental_adjustments', at: '', member: 'experimental_adjustments', rule: 'count',
          found: String(count), limit: MAX_ADJUSTMENTS });
      } else if (version2) {
        elements(adjustments, count, 'experimental_adjustments', 'adjustment', function (value, path) {
          adjustmentAt(value, path, hcount);
        });
      }
      return entries;
    }

    return response;
  }

  function explainResponse(o) {
    return explainer()(o);
  }

  // ---- Public face --------------------------------------------------------

  // Each operation answers every value: whatever a hostile object does (a
  // throwing proxy trap, a cycle), the answer is "no" or "nothing".

  function response(o) {
    try {
      return checkResponse(o);
    } catch (error) {
      return false;
    }
  }

  function adjustment(a, hcount) {
    try {
      return checkAdjustment(a, hcount);
    } catch (error) {
      return false;
    }
  }

  function safeAdjustments(o, idx) {
    try {
      return collectAdjustments(o, idx);
    } catch (error) {
      return [];
    }
  }

  function matchBaseline(a, baseline) {
    try {
      return checkBaseline(a, baseline);
    } catch (error) {
      return false;
    }
  }

  // A value that cannot even be walked (a throwing getter or proxy, never
  // anything JSON.parse makes) is explained as unreadable, never as sound.
  const UNREADABLE = Object.freeze([Object.freeze({ path: '', rule: 'unreadable', found: null })]);

  function explain(o) {
    try {
      return Object.freeze(explainResponse(o));
    } catch (error) {
      return UNREADABLE;
    }
  }

  if (hasOwn.call(window, 'NemraContracts')) return;
  Object.defineProperty(window, 'NemraContracts', {
    value: Object.freeze({
      PARAM: PARAM,
      MAX_ADJUSTMENTS: MAX_ADJUSTMENTS,
      response: response,
      explain: explain,
      adjustment: adjustment,
      safeAdjustments: safeAdjustments,
      matchBaseline: matchBaseline
    }),
    writable: false,
    configurable: false,
    enumerable: true
  });
})();
