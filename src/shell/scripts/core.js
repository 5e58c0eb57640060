// The core interface on the bridge object: command invocation with callbacks, the callback
// registry, file paths as asset-protocol URLs, and the internals of event delivery.
(function () {
  var internals = window.__VESPERA_INTERNALS__;
  var callbacks = new Map();

  function freshId() {
    var id;
    do {
      id = window.crypto.getRandomValues(new Uint32Array(1))[0];
    } while (id === 0 || callbacks.has(id));
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  // Registers `callback` and returns its number; a `once` callback is removed when it runs.
  function transformCallback(callback, once) {
    var id = freshId();
    callbacks.set(id, function (data) {
      if (once) {
        unregisterCallback(id);
      }
      return callback && callback(data);
    });
    return id;
  }

  function runCallback(id, data) {
    var callback = callbacks.get(id);
    if (callback) {
      callback(data);
    }
  }

  // Resolves with the command's result, or rejects with the text the native side refused it with.
  function invoke(cmd, args, options) {
    return new Promise(function (resolve, reject) {
      var error = 0;
      var callback = transformCallback(function (result) {
        unregisterCallback(error);
        resolve(result);
      }, true);
      error = transformCallback(function (reason) {
        unregisterCallback(callback);
        reject(reason);
      }, true);
      internals.ipc({
        cmd: cmd,
        callback: callback,
        error: error,
        payload: args === undefined ? {} : args,
        options: options,
      });
    });
  }

  function convertFileSrc(filePath, protocol) {
    var scheme = "vespera-" + (protocol || "asset");
    var path = encodeURIComponent(filePath);
    return internals.osName === "windows" || internals.osName === "android"
      ? "http://" + scheme + ".localhost/" + path
      : scheme + "://localhost/" + path;
  }

  // Event delivery: for each event name, the page's listeners (listener number -> callback
  // number). The native side calls deliverEvent; removing a listener deletes its entry.
  var eventListeners = Object.create(null);
  function deliverEvent(eventName, payload) {
    var listeners = eventListeners[eventName];
    if (!listeners) {
      return;
    }
    Object.keys(listeners).forEach(function (listenerId) {
      runCallback(listeners[listenerId], { event: eventName, id: Number(listenerId), payload: payload });
    });
  }

  internals.transformCallback = transformCallback;
  internals.unregisterCallback = unregisterCallback;
  internals.runCallback = runCallback;
  internals.callbacks = callbacks;
  internals.invoke = invoke;
  internals.convertFileSrc = convertFileSrc;
  internals.eventListeners = eventListeners;
  internals.deliverEvent = deliverEvent;

  if (__VESPERA_FREEZE_PROTOTYPE__) {
    Object.freeze(Object.prototype);
  }
})();
