// The web views plug-in's print: window.print asks the shell to print the page and returns the
// command's promise, which rejects when the shell refuses.
(function () {
  var internals = window.__VESPERA_INTERNALS__;
  window.print = function () {
    return internals.invoke("plugin:webview|print");
  };
})();
