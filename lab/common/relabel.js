/* What a language switch rewrites, named the one way both pages name it:
 * an element carries, in data-text, the module whose text table holds its
 * words and the key in that table, and the attribute those words go to when
 * they are not the element's own:
 *   data-text="machine.name"                  its own words
 *   data-text="machine.phName@placeholder"    its placeholder
 *   data-text="navigation.barTop@aria-label"  its accessible name
 * Each module relabels its own elements, and only those, from its own
 * table. The Help page loads this file too, with nothing else of lab/common
 * but the tables, the storage backend, the record owners and the starting
 * language.
 *
 * Publishes: NemraLab.relabel. Sends no events and listens to none. */
(function () {
  'use strict';

  const Lab = window.NemraLab;

  /** Replaces an element's own words without removing a control nested in
   *  it. Words already in place are left: a write costs a node and a style
   *  pass, a read costs nothing, and many words read the same in both
   *  languages or are written again by a redraw. */
  function setOwnText(element, words) {
    if (!element.firstElementChild) {
      if (element.textContent !== words) element.textContent = words;
      return;
    }
    const node = Array.prototype.find.call(element.childNodes, function (child) {
      return child.nodeType === 3 && child.nodeValue.trim() !== '';
    });
    if (node) {
      if (node.nodeValue !== words) node.nodeValue = words;
    }
    else element.insertBefore(document.createTextNode(words), element.firstChild);
  }

  /** Writes every element whose data-text names `module`, from `text(key)`,
   *  the module's lookup in the current language. One attribute, so one
   *  query per call: the language switch relabels a dozen modules and no
   *  element of another module is looked at. */
  function relabel(module, text) {
    const prefix = module + '.';
    document.querySelectorAll('[data-text^="' + prefix + '"]').forEach(function (element) {
      const name = element.getAttribute('data-text');
      const at = name.indexOf('@', prefix.length);
      if (at === -1) {
        setOwnText(element, text(name.slice(prefix.length)));
      } else {
        const attribute = name.slice(at + 1);
        const words = text(name.slice(prefix.length, at));
        if (element.getAttribute(attribute) !== words) element.setAttribute(attribute, words);
      }
    });
  }

  Lab.relabel = relabel;
})();
