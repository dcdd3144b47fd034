/* NemraRecordView: turns stored material, goal and parameter values into
 * display text. Presentation only: a record is never changed, and a value
 * without a translation is shown exactly as the user typed it. */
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

  function own(object, key) {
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
    const dictionary = typeof field === 'string' && own(DICTIONARIES, field) ? DICTIONARIES[field] : null;
    const key = lookupKey(text);
    if (dictionary && own(dictionary, key)) return dictionary[key][spanish ? 0 : 1];
    return text;
  }

  /** One line listing the test parameters present in `item`, or "—": each
   *  value held to its unit, passes as a bare count. */
  function params(item, language) {
    if (item === null || typeof item !== 'object') return '—';
    const spanish = language === 'es';
    const parts = [];
    Lab.PARAMS.forEach(function (parameter) {
      if (!own(item, parameter.name)) return;
      const stored = item[parameter.name];
      if (stored === null || stored === undefined || stored === '') return;
      const shown = Lab.displayText(stored);
      parts.push((spanish ? parameter.es : parameter.en) + ': ' + (parameter.integer ? shown : Lab.quantity(shown, parameter.unit)));
    });
    return parts.length === 0 ? '—' : parts.join(' · ');
  }

  Object.defineProperty(window, 'NemraRecordView', {
    value: Object.freeze({ value: value, params: params }),
    writable: false,
    configurable: false,
    enumerable: true
  });
})();
