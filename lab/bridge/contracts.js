/* The Lab contract: the one judge of whether a structured answer from an
 * outside assistant may be treated as data, and the one home of the six test
 * parameters with their units and bounds. Published once as the frozen
 * NemraContracts.
 *
 * Everything it is given is untrusted: a pasted answer, a stored exchange, a
 * stored card. So every check reads only own data properties (never an
 * inherited member, never a getter), reads each of them once, walks the
 * document level by level at a fixed depth (never following the input's own
 * nesting), bounds the adjustment list by length before looking at it, and
 * turns any surprise into "no". It keeps no state and writes to nothing,
 * least of all to the value it is checking. */
(function () {
  'use strict';

  const hasOwn = Object.prototype.hasOwnProperty;
  const objectTag = Object.prototype.toString;
  const ownKeys = Reflect.ownKeys;
  const describe = Object.getOwnPropertyDescriptor;
  const isArray = Array.isArray;
  const isFinite = Number.isFinite;
  const isInteger = Number.isInteger;

  // ---- Tables ------------------------------------------------------------

  function row(unit, min, max, integer) {
    const entry = { unit: unit, min: min, max: max };
    if (integer) entry.integer = true;
    return Object.freeze(entry);
  }

  // A null prototype so that PARAM[name] can never answer for names such as
  // "constructor" or "__proto__".
  const PARAM = Object.create(null);
  PARAM.power_percent = row('%', 0, 100, false);
  PARAM.speed_mm_s = row('mm/s', 0.001, 100000, false);
  PARAM.frequency_khz = row('kHz', 0.001, 100000, false);
  PARAM.pulse_ns = row('ns', 0.001, 100000, false);
  PARAM.hatch_mm = row('mm', 0.001, 1000, false);
  PARAM.passes = row('\u00D7', 1, 100000, true);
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

  /** The own data fields of a JSON object whose keys all belong to `allowed`,
   *  copied once so that later checks see one consistent value each; null for
   *  anything else (a stranger key, a symbol, a getter, not an object). */
  function fieldsOf(value, allowed) {
    if (!isPlainObject(value)) return null;
    const keys = ownKeys(value);
    const fields = Object.create(null);
    for (let i = 0; i < keys.length; i += 1) {
      const key = keys[i];
      if (typeof key !== 'string' || !hasOwn.call(allowed, key)) return null;
      const slot = describe(value, key);
      if (!slot || !hasOwn.call(slot, 'value')) return null;
      fields[key] = slot.value;
    }
    return fields;
  }

  function has(fields, key) {
    return hasOwn.call(fields, key);
  }

  /** Length of a real array, or -1. */
  function lengthOf(value) {
    if (!isArray(value)) return -1;
    const length = value.length;
    return typeof length === 'number' && isInteger(length) && length >= 0 ? length : -1;
  }

  /** True when `list` is an array whose every element is a data slot (JSON
   *  has no holes and no getters) accepted by `accept`; stops at the first
   *  refusal, so a huge sparse array costs one step. */
  function everyElement(list, accept) {
    const length = lengthOf(list);
    if (length < 0) return false;
    for (let i = 0; i < length; i += 1) {
      const slot = describe(list, i);
      if (!slot || !hasOwn.call(slot, 'value')) return false;
      if (!accept(slot.value)) return false;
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
    const fields = fieldsOf(value, allowed);
    if (!fields) return false;
    for (const key in fields) {
      if (!isTextOrFlag(fields[key])) return false;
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

  function adjustmentFields(a, hcount) {
    const fields = fieldsOf(a, ADJUSTMENT_FIELDS);
    if (!fields) return null;
    if (!isName(PARAM, fields.parameter)) return null;
    const p = PARAM[fields.parameter];
    if (!isPosition(fields.hypothesis_index, hcount)) return null;
    if (fields.unit !== p.unit) return null;
    if (!withinBounds(p, fields.to)) return null;
    if (!has(fields, 'from')) return null;
    if (fields.from !== null && !withinBounds(p, fields.from)) return null;
    if (!isReason(fields.reason)) return null;
    if (!isName(BASES, fields.basis)) return null;
    if (fields.status !== UNVERIFIED) return null;
    return fields;
  }

  function checkAdjustment(a, hcount) {
    return adjustmentFields(a, hcount) !== null;
  }

  // ---- Responses ----------------------------------------------------------

  function checkResponse(o) {
    const fields = fieldsOf(o, RESPONSE_FIELDS);
    if (!fields) return false;
    const schema = fields.schema;
    if (schema !== SCHEMA_V1 && schema !== SCHEMA_V2) return false;
    if (!isText(fields.answer) || !isText(fields.conclusion)) return false;
    if (has(fields, 'question_id') && !isText(fields.question_id)) return false;

    const hcount = lengthOf(fields.hypotheses);
    if (hcount < 0) return false;
    if (lengthOf(fields.missing_information) < 0) return false;
    if (lengthOf(fields.suggested_checks) < 0) return false;

    const hasAdjustments = has(fields, 'experimental_adjustments');
    if (schema === SCHEMA_V2 && !hasAdjustments) return false;
    const adjustments = fields.experimental_adjustments;
    if (hasAdjustments) {
      const count = lengthOf(adjustments);
      if (count < 0 || count > MAX_ADJUSTMENTS) return false;
    }

    if (!everyElement(fields.missing_information, isText)) return false;
    if (!everyElement(fields.hypotheses, isHypothesis)) return false;
    if (!everyElement(fields.suggested_checks, isCheck)) return false;
    if (schema === SCHEMA_V2) {
      return everyElement(adjustments, function (a) { return checkAdjustment(a, hcount); });
    }
    return true;
  }

  function collectAdjustments(o, idx) {
    const found = [];
    const fields = fieldsOf(o, RESPONSE_FIELDS);
    if (!fields) return found;
    const adjustments = fields.experimental_adjustments;
    const count = lengthOf(adjustments);
    // A longer list belongs to no valid answer, and walking it would only
    // cost time: nothing of it is offered.
    if (count < 0 || count > MAX_ADJUSTMENTS) return found;
    const hcount = lengthOf(fields.hypotheses);
    if (hcount < 0) return found;
    for (let i = 0; i < count; i += 1) {
      const slot = describe(adjustments, i);
      if (!slot || !hasOwn.call(slot, 'value')) continue;
      const checked = adjustmentFields(slot.value, hcount);
      if (checked && checked.hypothesis_index === idx) found.push(slot.value);
    }
    return found;
  }

  // ---- Baselines ----------------------------------------------------------

  function checkBaseline(a, baseline) {
    const fields = fieldsOf(a, ADJUSTMENT_FIELDS);
    if (!fields || !has(fields, 'from')) return false;
    if (fields.from === null) return true;
    if (isName(BASES_WITHOUT_BASELINE, fields.basis)) return true;
    if (baseline === null || baseline === undefined) return false;
    if (!isName(PARAM, fields.parameter)) return false;
    const from = fields.from;
    if (typeof from !== 'number' || !isFinite(from)) return false;
    if (typeof baseline !== 'object' || isArray(baseline)) return false;
    const slot = describe(baseline, fields.parameter);
    if (!slot || !hasOwn.call(slot, 'value')) return false;
    const value = slot.value;
    return typeof value === 'number' && isFinite(value) &&
      Math.abs(value - from) < BASELINE_TOLERANCE;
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

  if (hasOwn.call(window, 'NemraContracts')) return;
  Object.defineProperty(window, 'NemraContracts', {
    value: Object.freeze({
      PARAM: PARAM,
      response: response,
      adjustment: adjustment,
      safeAdjustments: safeAdjustments,
      matchBaseline: matchBaseline
    }),
    writable: false,
    configurable: false,
    enumerable: true
  });
})();
