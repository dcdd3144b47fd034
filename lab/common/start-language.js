/* The starting language, shared by the Lab page and the Help page so that
 * whichever page the user switched on, the other opens in the same language.
 * Besides the Record store's seam it stands alone: the Help page loads
 * nothing else of lab/common. */
(function () {
  'use strict';

  const KEY = 'nemra.ezcad2.language.v1';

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
    try {
      const stored = window.NemraStore.getItem(KEY);
      if (stored === null || stored === '') return systemLanguage();
      return normalise(stored);
    } catch (error) {
      return 'es';
    }
  }

  function storedText() {
    try {
      return window.NemraStore.getItem(KEY);
    } catch (error) {
      return null;
    }
  }

  /** Seeds the next start; a refused write must never stop a switch, but
   *  it is reported. An unchanged choice is not written again.
   *  → { ok: true } or { ok: false, name } (the store's reason) */
  function remember(language) {
    const value = normalise(language);
    try {
      if (storedText() === value) return { ok: true };
      window.NemraStore.setItem(KEY, value);
      return { ok: true };
    } catch (error) {
      return { ok: false, name: (error && typeof error.name === 'string' && error.name) || 'Error' };
    }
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
