// Injected by the shell into every document before any page script runs.
// Outside addresses that a page opens in a new window (target "_blank", or
// Ctrl/Shift held) go to the user's default programs instead of the web view;
// no other click on an outside link does anything.
// Runs in its own script world, so page scripts can neither remove this
// listener nor reach the message channel behind it. Only a click a person
// made counts: page script can fire click events at will (anchor.click(),
// dispatchEvent), and each would start a program on the desktop.
(function () {
  'use strict';

  var channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.nemraOpen;
  if (!channel) return;
  var OUTSIDE_SCHEMES = { 'http:': true, 'https:': true, 'mailto:': true, 'tel:': true };

  function nearestAnchor(event) {
    var path = typeof event.composedPath === 'function' ? event.composedPath() : [];
    for (var i = 0; i < path.length; i += 1) {
      var node = path[i];
      if (node && node.nodeType === 1 && node.localName === 'a' &&
          node.namespaceURI === 'http://www.w3.org/1999/xhtml') return node;
    }
    return null;
  }

  function wantsNewWindow(anchor, event) {
    return String(anchor.getAttribute('target') || '').toLowerCase() === '_blank' ||
      event.ctrlKey || event.shiftKey;
  }

  function absoluteUrl(anchor) {
    try {
      return new URL(anchor.getAttribute('href'), anchor.baseURI);
    } catch (error) {
      return null;
    }
  }

  // A person's click also gives the page a user activation; asking for both
  // refuses a trusted event that the engine dispatched without one.
  function madeByPerson(event) {
    if (!event.isTrusted) return false;
    var activation = navigator.userActivation;
    return !activation || activation.isActive === true;
  }

  // The desktop's answer comes once its handler has started. A refused or
  // failed open is told to the page as "nemra:open-failed" on the link (on
  // the document when the page has removed the link meanwhile), carrying
  // the reason as text; the page says so in its own words.
  function tellFailure(anchor, reason) {
    var target = anchor.isConnected ? anchor : document;
    target.dispatchEvent(new CustomEvent('nemra:open-failed', { bubbles: true, detail: String(reason) }));
  }

  function send(anchor, href) {
    var answer;
    try {
      answer = channel.postMessage(href);
    } catch (error) {
      tellFailure(anchor, 'unsent');
      return;
    }
    if (!answer || typeof answer.then !== 'function') return;
    answer.then(function (reason) {
      if (reason !== '') tellFailure(anchor, reason);
    }, function () {
      tellFailure(anchor, 'unanswered');
    });
  }

  var handled = new WeakSet();

  // Every click and auxclick on an outside link is cancelled: the rule opens
  // it through the desktop, or nothing does. Left to the engine, a middle
  // click, an Alt click or a click from page script starts a navigation that
  // the window refuses only after the engine has started reaching for the
  // host. Links inside the page set, blob: downloads and the like pass.
  function onClick(event) {
    if (event.defaultPrevented || handled.has(event)) return;
    var anchor = nearestAnchor(event);
    if (!anchor || !anchor.hasAttribute('href')) return;
    var url = absoluteUrl(anchor);
    if (!url || !OUTSIDE_SCHEMES[url.protocol]) return;
    event.preventDefault();
    handled.add(event);
    if (event.type !== 'click' || !madeByPerson(event)) return;
    if (event.button !== 0 || event.metaKey || event.altKey || !wantsNewWindow(anchor, event)) return;
    send(anchor, url.href);
  }

  window.addEventListener('click', onClick);
  window.addEventListener('auxclick', onClick);
})();
