// The events plug-in's page side: one function that removes a listener the page registered,
// forgetting its entry in the event-delivery table and the callback it would have run.
(function () {
  var internals = window.__VESPERA_INTERNALS__;

  function unregisterListener(eventName, listenerId) {
    var listeners = internals.eventListeners[eventName];
    if (!listeners || !Object.prototype.hasOwnProperty.call(listeners, listenerId)) {
      return;
    }
    var callbackId = listeners[listenerId];
    delete listeners[listenerId];
    internals.unregisterCallback(callbackId);
  }

  Object.defineProperty(window, "__VESPERA_EVENT_PLUGIN_INTERNALS__", {
    value: Object.freeze({ unregisterListener: unregisterListener }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
