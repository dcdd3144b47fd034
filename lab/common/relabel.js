/* What a language switch rewrites, named the one way both pages name it: an
 * element carries the module whose text table holds its words and the key
 * in that table,
 *   data-text="module.key"          its own words
 *   data-placeholder="module.key"   its placeholder
 *   data-aria-label="module.key"    its accessible name
 * and each module relabels its own elements, and only those, from its own
 * table. The Help page loads this file too, with nothing else of lab/common
 * but the tables and the language. */
(function () {
  'use strict';

  const Lab = window.NemraLab;
  // Attribute naming the key → what it writes (null: the element's words).
  const TARGETS = [['data-text', null], ['data-placeholder', 'placeholder'], ['data-aria-label', 'aria-label']];

  /** Replaces an element's own words without removing a control nested in it. */
  function setOwnText(element, words) {
    if (!element.firstElementChild) {
      element.textContent = words;
      return;
    }
    const node = Array.prototype.find.call(element.childNodes, function (child) {
      return child.nodeType === 3 && child.nodeValue.trim() !== '';
    });
    if (node) node.nodeValue = words;
    else element.insertBefore(document.createTextNode(words), element.firstChild);
  }

  /** Writes every element that names a key of `module` from `text(key)`,
   *  the module's lookup in the current language. One query per call: the
   *  elements of every other module are never looked at. */
  function relabel(module, text) {
    const prefix = module + '.';
    const selector = TARGETS.map(function (target) { return '[' + target[0] + '^="' + prefix + '"]'; }).join(',');
    document.querySelectorAll(selector).forEach(function (element) {
      TARGETS.forEach(function (target) {
        const name = element.getAttribute(target[0]);
        if (name === null || name.lastIndexOf(prefix, 0) !== 0) return;
        const words = text(name.slice(prefix.length));
        if (target[1] === null) setOwnText(element, words);
        else element.setAttribute(target[1], words);
      });
    });
  }

  Lab.relabel = relabel;
})();
