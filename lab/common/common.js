/* What every module of the Lab page does the same way: texts in the current
 * language (relabel.js writes the labels from them), status lines and coded
 * messages, guarded handlers, form fields, confirmations, downloads,
 * page-wide events, redraws when seen, long lists drawn a page at a time,
 * and the storage warning. The last file of lab/common that adds to
 * NemraLab: it freezes it.
 *
 * Publishes: those helpers on NemraLab. Sends no events of its own (`emit`
 * sends what a module asks). Listens to: `change` on the language select,
 * for the modules that ask (`onLanguageChange`). */
(function () {
  'use strict';

  const Lab = window.NemraLab;
  const hasOwn = Object.prototype.hasOwnProperty;

  // The few texts that belong to no single module.
  const SHARED_TEXTS = {
    es: {
      unexpected: 'Ocurrió un error inesperado; no se guardó nada.',
      showMore: 'Mostrar más',
      storageFull: 'Almacenamiento casi lleno: {used}\u00A0MB de {quota}\u00A0MB. Descarga un respaldo completo.',
      diskLow: 'Queda poco espacio en el disco: {free}\u00A0MB libres. Libera espacio antes de seguir guardando.'
    },
    en: {
      unexpected: 'An unexpected error occurred; nothing was saved.',
      showMore: 'Show more',
      storageFull: 'Storage almost full: {used}\u00A0MB of {quota}\u00A0MB. Download a full backup.',
      diskLow: 'The disk is almost full: {free}\u00A0MB free. Free some space before saving more.'
    }
  };

  // ---- Language and texts ---------------------------------------------------

  /** The current language: "en" when the select says so, else "es". */
  function currentLanguage() {
    const select = document.getElementById('language');
    return select && select.value === 'en' ? 'en' : 'es';
  }

  /** Replaces every "{name}" in `template` with the text of values[name]. */
  function fill(template, values) {
    let result = String(template);
    Object.keys(values || {}).forEach(function (name) {
      result = result.split('{' + name + '}').join(String(values[name]));
    });
    return result;
  }

  /** A text lookup over a module's { es: {...}, en: {...} } table in the
   *  current language: text(key) or text(key, { name: value }) to fill a
   *  template. An unknown key gives the key itself, so a gap shows. */
  function textTable(table) {
    function text(key, values) {
      const words = table[currentLanguage()];
      const found = hasOwn.call(words, key) ? words[key] : key;
      return values ? fill(found, values) : found;
    }
    return text;
  }

  const sharedText = textTable(SHARED_TEXTS);

  /** Calls `listener` after every language change, once the core has applied it. */
  function onLanguageChange(listener) {
    const select = document.getElementById('language');
    if (select) select.addEventListener('change', listener);
  }

  // ---- Status lines and coded messages --------------------------------------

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

  /** "message [CODE: detail]": the technical detail every failure carries. */
  function coded(message, code, detail) {
    return message + ' [' + code + ': ' + detail + ']';
  }

  /** The detail of an exception, whatever was thrown. */
  function describe(error) {
    try {
      if (error && typeof error === 'object') {
        const name = typeof error.name === 'string' ? error.name : 'Error';
        return typeof error.message === 'string' && error.message ? name + ': ' + error.message : name;
      }
      return String(error);
    } catch (ignored) {
      return 'ERROR';
    }
  }

  /** Wraps a handler so that no exception ever reaches the user: one is shown
   *  on `status` in the error style as `message()` (the shared "unexpected"
   *  text when none is given) with the operation's code and the detail.
   *  `recover()`, when given, then offers the way out (a retry, say). */
  function guard(status, operation, action, message, recover) {
    return function () {
      try {
        return action.apply(this, arguments);
      } catch (error) {
        try {
          const words = message ? message() : sharedText('unexpected');
          showStatus(status, coded(words, operation, describe(error)), 'error');
          if (recover) recover();
        } catch (ignored) {
          // Nothing is left that could tell the user.
        }
        return undefined;
      }
    };
  }

  // ---- Form fields and confirmations ---------------------------------------

  /** The text of a field exactly as it stands; the empty text when there is
   *  no such field. Grid identities and snapshots compare it untrimmed. */
  function fieldValue(id) {
    const element = document.getElementById(id);
    return element ? String(element.value) : '';
  }

  /** The trimmed text of a field; the empty text when there is no such field. */
  function fieldText(id) {
    return fieldValue(id).trim();
  }

  /** Writes a field: numbers in their shortest decimal form, null as empty. */
  function setField(id, value) {
    const element = document.getElementById(id);
    if (!element) return;
    if (value === null || value === undefined) element.value = '';
    else if (typeof value === 'number') element.value = Lab.formatNumber(value);
    else element.value = String(value);
  }

  /** A modal OK / Cancel question; anything but a plain OK is a no. */
  function confirmed(message) {
    try {
      return window.confirm(message) === true;
    } catch (error) {
      return false;
    }
  }

  // ---- Downloads ------------------------------------------------------------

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

  /** Offers a document as a JSON export. False when it could not be prepared. */
  function exportJson(value, fileName) {
    let text;
    try {
      text = pretty(value);
    } catch (error) {
      return false;
    }
    return typeof text === 'string' && offerDownload(text, fileName, 'application/json');
  }

  // ---- Events and redraws -----------------------------------------------------

  /** Dispatches a page-wide event synchronously on document. */
  function emit(name, detail) {
    document.dispatchEvent(new CustomEvent(name, { detail: detail }));
  }

  /** A redraw that a change elsewhere asks for, done when it can be seen:
   *  at once while `element` is on screen (or where the engine cannot tell),
   *  else the moment it scrolls into view. A save at the form then does not
   *  also pay for redrawing a long list nobody is looking at, and the list
   *  is current whenever it is looked at. → request() */
  function whenSeen(element, redraw) {
    if (!element || typeof window.IntersectionObserver !== 'function') return redraw;
    let visible = false;
    let stale = false;
    const observer = new window.IntersectionObserver(function (entries) {
      visible = entries[entries.length - 1].isIntersecting;
      if (visible && stale) {
        stale = false;
        redraw();
      }
    });
    observer.observe(element);
    return function request() {
      if (visible) {
        stale = false;
        redraw();
      } else {
        stale = true;
      }
    };
  }

  // ---- Cards and long lists -----------------------------------------------------

  /** A paragraph of `words` (as text), with `className` when given. */
  function paragraph(words, className) {
    const element = document.createElement('p');
    element.textContent = words;
    if (className) element.className = className;
    return element;
  }

  /** What `draw()` builds; where it throws (a record nested too deep to
   *  write out, say), a `tag` element of `className` saying `words` with
   *  the fault, to which `finish(element)` adds what it needs (a delete
   *  button): a list goes on past a record it cannot show. */
  function drawnOrFault(draw, tag, className, words, finish) {
    try {
      return draw();
    } catch (error) {
      const element = document.createElement(tag);
      if (className) element.className = className;
      element.appendChild(paragraph(coded(words(), 'RECORD', describe(error)), 'error'));
      if (finish) finish(element);
      return element;
    }
  }


  const PAGE_SIZE = 100;

  /** Draws `count` entries into `list` a page at a time: the first 100 now
   *  (or as many pages as it takes to show `atLeast`, when a view in another
   *  language replaces one the user had opened further), then a secondary
   *  "Show more" button that appends the next 100. `card(i)` builds entry i
   *  (entries come in the order to show). `empty()` builds what stands in an
   *  empty list. Thousands of cards at once cost seconds of layout and
   *  hundreds of megabytes; nobody reads past the first pages.
   *  → { shown(), showAtLeast(n) }: how many entries are drawn now; draw
   *  whole pages until at least n are (as if "Show more" was pressed, but
   *  without a press that other modules watching the list would see). */
  function drawPaged(list, count, card, empty, atLeast) {
    list.replaceChildren();
    let shown = 0;
    const view = {
      shown: function () { return shown; },
      showAtLeast: function (wanted) { if (wanted > shown && shown < count) showUpTo(wholePages(wanted)); }
    };
    if (count === 0) {
      if (empty) list.appendChild(empty());
      return view;
    }
    const more = document.createElement('button');
    more.type = 'button';
    more.className = 'secondary lab-more';
    more.textContent = sharedText('showMore');

    function showUpTo(wanted) {
      more.remove();
      const fragment = document.createDocumentFragment();
      const end = Math.min(count, wanted);
      for (; shown < end; shown += 1) fragment.appendChild(card(shown));
      list.appendChild(fragment);
      if (shown < count) list.appendChild(more);
    }

    more.addEventListener('click', function () { showUpTo(shown + PAGE_SIZE); });
    showUpTo(Math.max(PAGE_SIZE, wholePages(atLeast || 0)));
    return view;
  }

  function wholePages(count) {
    return Math.ceil(count / PAGE_SIZE) * PAGE_SIZE;
  }

  // ---- Storage gauge ----------------------------------------------------------

  const WARN_SHARE = 0.9;
  // Room a few backups and a season of saves need on the disk of the
  // program's store.
  const FREE_SPACE_MARGIN = 200 * 1024 * 1024;
  const MEBIBYTE = 1024 * 1024;

  function megabytes(bytes) {
    return Lab.formatNumber(Math.round((bytes / MEBIBYTE) * 10) / 10);
  }

  /** The warning a panel adds to its success text when the storage is
   *  running out of room: above 90% of the engine's quota, or less than
   *  FREE_SPACE_MARGIN left on the disk of the program's store; the empty
   *  text otherwise. */
  function storageWarning() {
    const usage = Lab.records.usage();
    if (!usage) return '';
    if (usage.quota === null) {
      if (usage.free < 0 || usage.free >= FREE_SPACE_MARGIN) return '';
      return sharedText('diskLow', { free: megabytes(usage.free) });
    }
    if (usage.bytes <= usage.quota * WARN_SHARE) return '';
    return sharedText('storageFull', { used: megabytes(usage.bytes), quota: megabytes(usage.quota) });
  }

  /** A success message with the storage warning appended when it applies. */
  function withStorageWarning(message) {
    const warning = storageWarning();
    return warning ? message + ' ' + warning : message;
  }

  Object.assign(Lab, {
    currentLanguage: currentLanguage,
    fill: fill,
    textTable: textTable,
    onLanguageChange: onLanguageChange,
    showStatus: showStatus,
    clearStatus: clearStatus,
    coded: coded,
    describe: describe,
    guard: guard,
    fieldValue: fieldValue,
    fieldText: fieldText,
    setField: setField,
    confirmed: confirmed,
    offerDownload: offerDownload,
    pretty: pretty,
    exportJson: exportJson,
    emit: emit,
    whenSeen: whenSeen,
    paragraph: paragraph,
    drawnOrFault: drawnOrFault,
    drawPaged: drawPaged,
    PAGE_SIZE: PAGE_SIZE,
    storageWarning: storageWarning,
    FREE_SPACE_MARGIN: FREE_SPACE_MARGIN,
    withStorageWarning: withStorageWarning
  });
  Object.freeze(Lab);
})();
