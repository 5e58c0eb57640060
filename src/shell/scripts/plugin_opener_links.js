// The URL-launching plug-in's link script: a click on a link that asks for a new window (its
// effective target is "_blank", or Control or Shift is held) is cancelled and the link's URL is
// sent to the plug-in's open command. Runs in the bubbling phase on window, so the page's own
// handlers and earlier capture listeners have had their say.
(function () {
  var internals = window.__VESPERA_INTERNALS__;
  var OPENED_PROTOCOLS = ["http:", "https:", "mailto:", "tel:"];

  function firstAnchor(event) {
    // The composed path reaches into open shadow trees, where the event's target does not.
    var path = typeof event.composedPath === "function" ? event.composedPath() : [event.target];
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      if (node && typeof node.tagName === "string" && node.tagName.toUpperCase() === "A") {
        return node;
      }
    }
    return null;
  }

  function effectiveTarget(anchor) {
    if (anchor.hasAttribute("target")) {
      return anchor.getAttribute("target");
    }
    var base = document.querySelector("base[target]");
    return base ? base.getAttribute("target") : null;
  }

  window.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) {
      return;
    }
    var anchor = firstAnchor(event);
    if (!anchor || !anchor.href) {
      return;
    }
    if (effectiveTarget(anchor) !== "_blank" && !event.ctrlKey && !event.shiftKey) {
      return;
    }
    var url;
    try {
      url = new URL(anchor.href);
    } catch (e) {
      return;
    }
    if (OPENED_PROTOCOLS.indexOf(url.protocol) < 0) {
      return;
    }
    event.preventDefault();
    // The rejection is left unhandled: the command is refused and nothing is opened.
    internals.invoke("plugin:opener|open_url", { url: url.href });
  });
})();
