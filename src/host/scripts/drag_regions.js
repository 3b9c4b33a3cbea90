// The page marks its title bar with data-vorlane-drag-region: a primary press on
// an element that itself carries the mark moves the window, a double click there
// toggles maximisation. Descendants of a marked element don't drag.
(function () {
  'use strict';
  var host = window.__vorlaneHost;
  if (!host) return;
  document.addEventListener('mousedown', function (event) {
    var target = event.target;
    if (event.button !== 0 || !target || typeof target.getAttribute !== 'function') return;
    var mark = target.getAttribute('data-vorlane-drag-region');
    if (mark === null || mark === 'false') return;
    event.preventDefault();
    var command = event.detail === 2 ? 'plugin:window|internal_toggle_maximize' : 'plugin:window|start_dragging';
    host.invoke(command).catch(function () {});
  });
})();
