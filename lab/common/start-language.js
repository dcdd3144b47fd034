/* The starting language, shared by the Lab page and the Help page so that
 * whichever page the user switched on, the other opens in the same language.
 * The Help page loads only the key table, the storage backend, the record
 * owners (for the language's owner), the relabeller and this file of
 * lab/common.
 *
 * Publishes: NemraLanguage (normalise, starting, remember, follow).
 * Sends no events. Listens to: `change` on the page's language select. */
(function () {
  'use strict';

  const stored = window.NemraLab.records.language;
  const KEY = stored.key;

  /** Only the exact text "en" means English; anything else is Spanish. */
  function normalise(value) {
    return value === 'en' ? 'en' : 'es';
  }

  /** Spanish for a Spanish user interface in any region or letter case. */
  function systemLanguage() {
    const tag = window.navigator.language;
    return typeof tag === 'string' && tag.toLowerCase().startsWith('es') ? 'es' : 'en';
  }

  /** The stored choice; the system's language when none is stored; Spanish
   *  when the store cannot be read at all. */
  function starting() {
    const read = stored.read();
    if (!read.ok) return 'es';
    return read.absent ? systemLanguage() : normalise(read.text);
  }

  /** Seeds the next start; a refused write must never stop a switch, but
   *  it is reported. An unchanged choice is not written again.
   *  → { ok: true } or { ok: false, name } (the store's reason) */
  function remember(language) {
    const value = normalise(language);
    const read = stored.read();
    if (read.ok && read.text === value) return { ok: true };
    const written = stored.write(value);
    return written.ok ? { ok: true } : { ok: false, name: written.name };
  }

  /** Applies the starting language now, and the choice of the select
   *  `selectId` on every change; `apply` gets "es" or "en". A failed apply
   *  leaves the page as it stands: its markup texts stay readable and the
   *  other listeners still run. */
  function follow(selectId, apply) {
    function safely(requested) {
      try {
        apply(normalise(requested));
      } catch (error) {
        // Nothing here is worth an interrupted page.
      }
    }
    safely(starting());
    const select = document.getElementById(selectId);
    if (select) select.addEventListener('change', function () { safely(select.value); });
  }

  Object.defineProperty(window, 'NemraLanguage', {
    value: Object.freeze({ KEY: KEY, normalise: normalise, starting: starting, remember: remember, follow: follow }),
    writable: false,
    configurable: false,
    enumerable: true
  });
})();
