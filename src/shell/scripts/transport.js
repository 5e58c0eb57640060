// The command transport: sends a command and its arguments to the native side over the shell's
// own protocol, stamped with this run's key, and falls back to the message port when the
// protocol cannot be reached (a page's content-security policy, for one). The answer goes to
// the callback named by the message. fetch, JSON and the port are taken now, before the page
// runs, so that no page script sees the key.
(function () {
  var osName = __VESPERA_OS_NAME__;
  var fetchCommand = __VESPERA_FETCH_COMMAND__;
  var invokeKey = __VESPERA_INVOKE_KEY__;
  var internals = window.__VESPERA_INTERNALS__;
  var port = window.__VESPERA_MESSAGE_PORT__;
  var nativeFetch = window.fetch.bind(window);
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var encode = encodeURIComponent;
  var base = osName === "windows" ? "http://vespera-ipc.localhost/" : "vespera-ipc://localhost/";

  function deliver(id, value) {
    if (typeof internals.runCallback === "function") {
      internals.runCallback(id, value);
    }
  }

  function overPort(message) {
    port.postMessage(stringify({
      cmd: message.cmd,
      callback: message.callback,
      error: message.error,
      payload: message.payload,
      key: invokeKey,
    }));
  }

  function ipc(message) {
    var payload = message.payload === undefined ? {} : message.payload;
    var body;
    try {
      body = stringify(payload);
    } catch (e) {
      deliver(message.error, String(e));
      return;
    }
    nativeFetch(base + encode(message.cmd), {
      method: "POST",
      body: body,
      headers: { "Content-Type": "application/json", "Vespera-Invoke-Key": invokeKey },
    }).then(function (response) {
      return response.text().then(function (text) {
        var value;
        try {
          value = parse(text);
        } catch (e) {
          value = text;
        }
        deliver(response.ok ? message.callback : message.error, value);
      });
    }, function () {
      overPort({ cmd: message.cmd, callback: message.callback, error: message.error, payload: payload });
    });
  }

  Object.defineProperty(internals, "ipc", { value: ipc, writable: false, configurable: false });
  Object.defineProperty(internals, "osName", { value: osName, writable: false, configurable: false });
  // Streams data that the native side holds for a channel: asks its fetch command.
  Object.defineProperty(internals, "fetchChannelData", {
    value: function (channelId) {
      return internals.invoke(fetchCommand, { id: channelId });
    },
    writable: false,
    configurable: false,
  });
})();
