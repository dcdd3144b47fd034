// Injected by the shell into every document before any page script runs.
// Outside addresses that a page opens in a new window (target "_blank", or
// Ctrl/Shift held) go to the user's default programs instead of the web view.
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

  var handled = new WeakSet();

  function onClick(event) {
    if (!madeByPerson(event) || handled.has(event)) return;
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var anchor = nearestAnchor(event);
    if (!anchor || !anchor.hasAttribute('href')) return;
    if (!wantsNewWindow(anchor, event)) return;
    var url = absoluteUrl(anchor);
    if (!url || !OUTSIDE_SCHEMES[url.protocol]) return;
    event.preventDefault();
    handled.add(event);
    channel.postMessage(url.href);
  }

  window.addEventListener('click', onClick);
})();
