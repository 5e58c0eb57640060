// The web view's message port: a frozen object whose one function posts a text to the native
// side. The handler is taken now, before any page script can replace window.webkit.
(function () {
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers.vesperaIpc;
  var post = function (message) {
    if (!handler) {
      throw new Error("the native message port is not available");
    }
    handler.postMessage(String(message));
  };
  Object.defineProperty(window, "__VESPERA_MESSAGE_PORT__", {
    value: Object.freeze({ postMessage: post }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
