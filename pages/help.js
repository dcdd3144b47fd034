/* Help page language: shares the Lab page's stored choice (NemraLanguage),
 * so whichever page the user switches on, the other one opens in the same
 * language. */
(function () {
  'use strict';

  const Language = window.NemraLanguage;

  function apply(language) {
    document.documentElement.lang = language;
    const select = document.getElementById('lang');
    if (select) select.value = language;
    document.querySelectorAll('[data-es][data-en]').forEach(function (element) {
      element.textContent = element.getAttribute('data-' + language);
    });
    document.querySelectorAll('[data-label-es][data-label-en]').forEach(function (element) {
      element.setAttribute('aria-label', element.getAttribute('data-label-' + language));
    });
    const status = document.getElementById('langStatus');
    const kept = Language.remember(language);
    if (status) status.textContent = kept.ok ? '' : status.getAttribute('data-failed-' + language) + ' [STORAGE_WRITE: ' + kept.name + ']';
  }

  Language.follow('lang', apply);
})();
