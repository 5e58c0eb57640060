// Tells the page that it runs inside the Vespera shell, and creates the bridge object with an
// empty table for the plug-ins' entries.
(function () {
  Object.defineProperty(window, "__VESPERA_SHELL__", {
    value: true,
    writable: false,
    configurable: false,
    enumerable: false,
  });
  if (!window.__VESPERA_INTERNALS__) {
    window.__VESPERA_INTERNALS__ = {};
  }
  window.__VESPERA_INTERNALS__.plugins = {};
})();
