// Clicks on links that open a new window (web, mail and telephone links) go to the
// system's handler through the opener service instead of a second window.
(function () {
  'use strict';
  var host = window.__vorlaneHost;
  if (!host) return;
  function qualifies(href) {
    return typeof href === 'string' && href !== '' &&
      (href.indexOf('http://') === 0 || href.indexOf('https://') === 0 ||
       href.indexOf('mailto:') === 0 || href.indexOf('tel:') === 0);
  }
  function onClick(event) {
    var node = event.target;
    while (node && !(node.tagName === 'A' || node.tagName === 'a')) node = node.parentElement;
    if (!node) return;
    var href = node.href;
    if (!qualifies(href) || node.target !== '_blank') return;
    event.preventDefault();
    host.invoke('plugin:shell|open', { path: href }).catch(function (error) {
      console.error('Failed to open link:', error);
    });
  }
  function attach() { if (document.body) document.body.addEventListener('click', onClick); }
  if (document.readyState === 'complete' || document.readyState === 'interactive') attach();
  else document.addEventListener('DOMContentLoaded', attach);
})();
