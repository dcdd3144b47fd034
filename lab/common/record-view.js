/* Turns stored material, goal and parameter values, a test's declared
 * evidence type, and proposed parameter changes into display text.
 * Presentation only: a record is never changed, and a value without a
 * translation is shown exactly as the user typed it.
 *
 * Publishes: NemraRecordView. Sends no events and listens to none. */
(function () {
  'use strict';

  const Lab = window.NemraLab;

  // Keys are normalised words (see lookupKey); values are [Spanish, English].
  const DICTIONARIES = {
    material: {
      'silver': ['Plata', 'Silver'],
      'sterling silver': ['Plata 925', 'Sterling silver'],
      'gold': ['Oro', 'Gold'],
      'stainless steel': ['Acero inoxidable', 'Stainless steel'],
      'aluminum': ['Aluminio', 'Aluminum'],
      'aluminium': ['Aluminio', 'Aluminum'],
      'brass': ['Latón', 'Brass'],
      'copper': ['Cobre', 'Copper'],
      'titanium': ['Titanio', 'Titanium'],
      'anodized aluminum': ['Aluminio anodizado', 'Anodized aluminum']
    },
    goal: {
      'mark text': ['Marcar texto', 'Mark text'],
      'surface mark': ['Marcado superficial', 'Surface mark'],
      'depth engraving': ['Grabado en profundidad', 'Depth engraving'],
      'engrave': ['Grabar', 'Engrave'],
      'mark': ['Marcar', 'Mark']
    }
  };

  // The evidence types a test can be declared with, by their stored word.
  const EVIDENCE_BY_TYPE = new Map(Lab.EVIDENCE_TYPES.map(function (entry) { return [entry.type, entry]; }));

  function hasOwn(object, key) {
    return Object.prototype.hasOwnProperty.call(object, key);
  }

  function lookupKey(text) {
    return text.toLowerCase().replace(/[_-]+/g, ' ').replace(/\s+/g, ' ').trim();
  }

  /** Display text of one stored material or goal. */
  function value(raw, language, field) {
    const text = Lab.displayText(raw).trim();
    const spanish = language === 'es';
    if (text === '') return spanish ? 'Sin indicar' : 'Not specified';
    const dictionary = typeof field === 'string' && hasOwn(DICTIONARIES, field) ? DICTIONARIES[field] : null;
    const key = lookupKey(text);
    if (dictionary && hasOwn(dictionary, key)) return dictionary[key][spanish ? 0 : 1];
    return text;
  }

  /** One line listing the test parameters present in `item`, or "—": each
   *  value held to its unit, passes as a bare count. */
  function params(item, language) {
    if (item === null || typeof item !== 'object') return '—';
    const spanish = language === 'es';
    const parts = [];
    Lab.PARAMS.forEach(function (parameter) {
      if (!hasOwn(item, parameter.name)) return;
      const stored = item[parameter.name];
      if (stored === null || stored === undefined || stored === '') return;
      const shown = Lab.displayText(stored);
      parts.push((spanish ? parameter.es : parameter.en) + ': ' + (parameter.integer ? shown : Lab.quantity(shown, parameter.unit)));
    });
    return parts.length === 0 ? '—' : parts.join(' · ');
  }

  /** Display name of a declared evidence type; anything else (none
   *  included) is an unclassified record. */
  function evidence(type, language) {
    const names = (typeof type === 'string' && EVIDENCE_BY_TYPE.get(type)) || Lab.UNCLASSIFIED;
    return language === 'es' ? names.es : names.en;
  }

  // The index is built again only when the owner's list is another one:
  // cards are drawn at every search keystroke.
  let indexed = { list: null, types: null };

  /** The declared evidence type of every test, by the test's id as text:
   *  the first entry for an id counts (entries are only ever appended).
   *  → a Map, or null when the evidence list cannot be read. */
  function evidenceTypes() {
    const read = Lab.records.evidence.read();
    if (!read.ok) return null;
    if (read.value === indexed.list) return indexed.types;
    const types = new Map();
    read.value.forEach(function (entry) {
      if (entry === null || typeof entry !== 'object' || !hasOwn(entry, 'experiment_id')) return;
      const id = Lab.idText(entry.experiment_id);
      if (id !== '' && !types.has(id)) types.set(id, entry.evidence_type);
    });
    indexed = { list: read.value, types: types };
    return types;
  }

  /** A parameter as the user reads it: its name in the page language with
   *  the stored name after it, "Velocidad (speed_mm_s)"; a name outside the
   *  parameter table is shown as stored, "?" when there is none. */
  function parameter(name, language) {
    if (typeof name === 'string' && hasOwn(Lab.PARAM_BY_NAME, name)) {
      const row = Lab.PARAM_BY_NAME[name];
      return (language === 'es' ? row.es : row.en) + ' (' + name + ')';
    }
    const shown = Lab.displayText(name);
    return shown === '' ? '?' : shown;
  }

  /** One change of one parameter, "Velocidad (speed_mm_s): 800 → 900 mm/s":
   *  the unit from the parameter table (a stored unit only for a name the
   *  table lacks) held to its number, passes as a bare count as in params,
   *  "?" for a value that is missing or null. */
  function change(item, language) {
    const entry = item !== null && typeof item === 'object' ? item : {};
    const name = hasOwn(entry, 'parameter') ? entry.parameter : undefined;
    const number = function (key) {
      const stored = hasOwn(entry, key) ? entry[key] : undefined;
      return stored === null || stored === undefined ? '?' : Lab.displayText(stored, '?');
    };
    return parameter(name, language) + ': ' + number('from') + ' \u2192 ' +
      amount(number('to'), name, hasOwn(entry, 'unit') ? entry.unit : undefined);
  }

  /** A value (already display text) of the parameter `name` with its unit
   *  held to it by a no-break space: the unit of the parameter table, none
   *  for passes (a count, as params writes it), `storedUnit` only for a name
   *  the table lacks. */
  function amount(shown, name, storedUnit) {
    const known = typeof name === 'string' && hasOwn(Lab.PARAM_BY_NAME, name);
    const unit = known ? (Lab.PARAM_BY_NAME[name].integer ? '' : Lab.PARAM_BY_NAME[name].unit) : Lab.displayText(storedUnit);
    return unit === '' ? shown : Lab.quantity(shown, unit);
  }

  Object.defineProperty(window, 'NemraRecordView', {
    value: Object.freeze({
      value: value, params: params, evidence: evidence, evidenceTypes: evidenceTypes,
      parameter: parameter, change: change, amount: amount
    }),
    writable: false,
    configurable: false,
    enumerable: true
  });
})();
