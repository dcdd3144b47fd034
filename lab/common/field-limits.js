/* A paste or a drop puts no more into a text field than its maxlength
 * leaves room for, and does so at once. The engines honour maxlength only
 * after they have built the whole pasted text into the field's editing
 * structures: WebKitGTK spends 40 s on a pasted answer of 10 MiB before it
 * keeps the first 30,000 characters, and the page answers nothing
 * meanwhile. Here a text that does not fit is cut before the engine sees
 * it and written into the field with the input event an insertion sends;
 * a text that fits is left to the engine as it is.
 * Page-wide: every field with a maxlength is covered, whichever module
 * owns it.
 *
 * Publishes nothing. Sends: `input`, as an insertion does, after a cut
 * paste or drop. Listens to: `paste` and `drop` on document. */
(function () {
  'use strict';

  // The input types that maxlength applies to.
  const LIMITED_INPUT_TYPES = ['text', 'search', 'url', 'tel', 'email', 'password'];

  /** The editable text field with a length limit that `target` is, or null. */
  function limitedField(target) {
    if (!target || target.nodeType !== 1 || target.namespaceURI !== 'http://www.w3.org/1999/xhtml') return null;
    const isArea = target.localName === 'textarea';
    if (!isArea && !(target.localName === 'input' && LIMITED_INPUT_TYPES.indexOf(target.type) >= 0)) return null;
    if (target.readOnly || target.disabled || !(target.maxLength >= 0)) return null;
    return target;
  }

  function selection(field) {
    const start = typeof field.selectionStart === 'number' ? field.selectionStart : field.value.length;
    const end = typeof field.selectionEnd === 'number' ? field.selectionEnd : start;
    return { start: start, end: end };
  }

  /** How many characters (UTF-16 code units, as maxlength counts them) the
   *  field takes in place of its selection. The program may write more
   *  than the limit itself; then there is no room. */
  function room(field) {
    const selected = selection(field);
    return Math.max(0, field.maxLength - (field.value.length - (selected.end - selected.start)));
  }

  /** The first `room` characters `text` becomes in the field. A line break
   *  (CR LF, CR or LF) is one character there: a line feed in a text area,
   *  a space in a single-line field, as the engines turn them. A surrogate
   *  pair is never split. */
  function fittingPart(text, field, space) {
    // Each break shrinks by at most one character, so this prefix is enough.
    const head = text.slice(0, 2 * space + 1).replace(/\r\n?|\n/g, field.localName === 'textarea' ? '\n' : ' ');
    let end = Math.min(space, head.length);
    const last = head.charCodeAt(end - 1);
    if (end < head.length && last >= 0xd800 && last <= 0xdbff) end -= 1;
    return head.slice(0, end);
  }

  // Written as the program writes a field, then announced as the engine
  // announces an insertion. The engine's own "insertText" command would keep
  // undo, but it takes seconds over a text of many lines (5 s for 30,000
  // characters in 1,000 lines in WebKitGTK), the very wait this rule avoids.
  function insert(field, text) {
    if (document.activeElement !== field) field.focus();
    if (text === '') return;
    const selected = selection(field);
    field.setRangeText(text, selected.start, selected.end, 'end');
    field.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertFromPaste', data: text }));
  }

  function limitIncoming(event, transfer) {
    const field = limitedField(event.target);
    if (!field || event.defaultPrevented || !transfer) return;
    const text = transfer.getData('text/plain');
    const space = room(field);
    if (typeof text !== 'string' || text.length <= space) return;
    event.preventDefault();
    insert(field, fittingPart(text, field, space));
  }

  // Capture on the document: ahead of every module's own listener.
  document.addEventListener('paste', function (event) { limitIncoming(event, event.clipboardData); }, true);
  document.addEventListener('drop', function (event) { limitIncoming(event, event.dataTransfer); }, true);
})();
