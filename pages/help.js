/* Help page language: shares the Lab page's stored choice (NemraLanguage),
 * so whichever page the user switches on, the other one opens in the same
 * language. */
(function () {
  'use strict';

  const Language = window.NemraLanguage;

  function apply(requested) {
    const language = Language.normalise(requested);
    document.documentElement.lang = language;
    const select = document.getElementById('lang');
    if (select) select.value = language;
    document.querySelectorAll('[data-es][data-en]').forEach(function (element) {
      element.textContent = element.getAttribute('data-' + language);
    });
    Language.remember(language);
  }

  function safeApply(requested) {
    try {
      apply(requested);
    } catch (error) {
      // The markup's Spanish texts stay readable.
    }
  }

  safeApply(Language.starting());

  const select = document.getElementById('lang');
  if (select) {
    select.addEventListener('change', function () { safeApply(select.value); });
  }
})();
