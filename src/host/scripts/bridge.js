// The page's side of the native bridge: window.__vorlaneHost with invoke and listen.
// Injected at document start into the top frame of the app's own page. It keeps
// what it needs from the page's globals before any page script can replace them,
// and binds every call to the invoke key (put in place of the KEY marker by the host),
// which page scripts never see: a frame or script that posts to the message
// handler by itself is refused.
(function () {
  'use strict';
  if (window.top !== window || window.__vorlaneHost) return;
  var KEY = '@KEY@';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.vorlane;
  if (!channel) return;
  var post = channel.postMessage.bind(channel);
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var fetchPage = window.fetch.bind(window);
  var PromiseType = Promise;
  var listeners = new Map();

  function settle(text) {
    var answer = parse(text);
    if (answer.ok) return answer.value;
    throw answer.error;
  }

  function send(command, args) {
    var message;
    try {
      message = stringify({ key: KEY, command: command, args: args });
    } catch (error) {
      return PromiseType.reject(String(error));
    }
    return post(message).then(settle);
  }

  function invoke(command, args, options) {
    if (typeof command !== 'string') return PromiseType.reject('the command name must be a text');
    if (args instanceof Uint8Array || args instanceof ArrayBuffer) {
      // No prototype: nothing a page script adds to Object.prototype sees the key.
      var headers = Object.create(null);
      var given = options && options.headers;
      if (given) Object.keys(given).forEach(function (name) { headers[name] = String(given[name]); });
      headers['X-Vorlane-Invoke-Key'] = KEY;
      return fetchPage('vorlane://localhost/ipc/' + encodeURIComponent(command), {
        method: 'POST',
        headers: headers,
        body: args,
      }).then(function (response) { return response.text(); }).then(settle);
    }
    return send(command, args === undefined || args === null ? {} : args);
  }

  function listen(event, handler) {
    if (typeof event !== 'string' || typeof handler !== 'function') {
      return PromiseType.reject('listen needs an event name and a handler');
    }
    var entries = listeners.get(event);
    if (!entries) {
      entries = new Set();
      listeners.set(event, entries);
    }
    // One entry per call, so a handler registered twice is also called twice.
    var entry = { handler: handler };
    entries.add(entry);
    return send('plugin:event|listen', { event: event }).then(
      function () {
        return function unlisten() {
          if (!entries.delete(entry) || entries.size > 0) return;
          // The last handler went: the host holds the event again (a close
          // request no longer waits on a page that cannot answer it).
          send('plugin:event|unlisten', { event: event }).catch(function () {});
        };
      },
      function (error) { entries.delete(entry); throw error; });
  }

  // Answers how many handlers took the event (one that throws did not).
  function deliver(key, event, payloadText) {
    if (key !== KEY) return 0;
    var entries = listeners.get(event);
    if (!entries) return 0;
    var payload = parse(payloadText);
    var taken = 0;
    Array.from(entries).forEach(function (entry) {
      try {
        entry.handler(payload);
        taken += 1;
      } catch (error) {
        console.error('Event handler failed:', event, error);
      }
    });
    return taken;
  }

  var fixed = { writable: false, configurable: false, enumerable: false };
  Object.defineProperty(window, '__vorlaneHost',
    Object.assign({ value: Object.freeze({ invoke: invoke, listen: listen }) }, fixed));
  Object.defineProperty(window, '__vorlaneHostDeliver', Object.assign({ value: deliver }, fixed));
})();
