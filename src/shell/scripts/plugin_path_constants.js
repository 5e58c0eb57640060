// The path plug-in's entry on the bridge object: this platform's path separator and delimiter.
(function () {
  window.__VESPERA_INTERNALS__.plugins.path = Object.freeze({ sep: "/", delimiter: ":" });
})();
