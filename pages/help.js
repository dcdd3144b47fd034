/* Help page language: shares the Lab page's stored choice (NemraLanguage),
 * so whichever page the user switches on, the other one opens in the same
 * language. */
(function () {
  'use strict';

  const Language = window.NemraLanguage;
  const OPEN_FAILED = {
    es: 'No se pudo abrir el enlace en tu programa predeterminado.',
    en: 'The link could not be opened in your default program.'
  };
  // Why the desktop last refused or failed to open a link of this page (the
  // window's link rule says so), or null; shown until the page is left.
  let openFailure = null;

  function showOpenFailure(language) {
    const line = document.getElementById('supportStatus');
    if (!line || openFailure === null) return;
    line.textContent = OPEN_FAILED[language] + (openFailure ? ' [OPEN: ' + openFailure + ']' : '');
  }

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
    showOpenFailure(language);
    const status = document.getElementById('langStatus');
    const kept = Language.remember(language);
    if (status) status.textContent = kept.ok ? '' : status.getAttribute('data-failed-' + language) + ' [STORAGE_WRITE: ' + kept.name + ']';
  }

  document.addEventListener('nemra:open-failed', function (event) {
    openFailure = typeof event.detail === 'string' ? event.detail : '';
    showOpenFailure(document.documentElement.lang === 'en' ? 'en' : 'es');
  });

  Language.follow('lang', apply);
})();
