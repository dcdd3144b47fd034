/* Help page language: shares the Lab page's stored choice, so whichever
 * page the user switches on, the other one opens in the same language. */
(function () {
  'use strict';

  const KEY = 'nemra.ezcad2.language.v1';

  /** Only the exact text "en" means English; anything else is Spanish. */
  function normalise(value) {
    return value === 'en' ? 'en' : 'es';
  }

  function systemLanguage() {
    const tag = window.navigator.language;
    return typeof tag === 'string' && tag.toLowerCase().startsWith('es') ? 'es' : 'en';
  }

  function startingLanguage() {
    try {
      const stored = window.localStorage.getItem(KEY);
      if (stored === null || stored === '') return systemLanguage();
      return stored;
    } catch (error) {
      return 'es';
    }
  }

  function remember(language) {
    try {
      window.localStorage.setItem(KEY, language);
    } catch (error) {
      // The page still switches; only the next start loses the choice.
    }
  }

  function apply(requested) {
    const language = normalise(requested);
    document.documentElement.lang = language;
    const select = document.getElementById('lang');
    if (select) select.value = language;
    document.querySelectorAll('[data-es][data-en]').forEach(function (element) {
      element.textContent = element.getAttribute('data-' + language);
    });
    remember(language);
  }

  function safeApply(requested) {
    try {
      apply(requested);
    } catch (error) {
      // The markup's Spanish texts stay readable.
    }
  }

  safeApply(startingLanguage());

  const select = document.getElementById('lang');
  if (select) {
    select.addEventListener('change', function () { safeApply(select.value); });
  }
})();
