// Runs at document start in every top-level document of the main window, after the shell's
// scripts. On pages of the application's host it sets the desktop flag and sends every new
// window and every link to another origin through the external-link path, which the native
// navigation policy hands to the system. The quoted host below is filled in by the program.
(function () {
  "use strict";
  var APP_HOST = "__VESPERA_APP_HOST__";
  if (location.hostname !== APP_HOST) {
    return;
  }

  window.__VX_DESKTOP__ = true;

  function out(href) {
    var url;
    try {
      url = new URL(String(href), location.href);
    } catch (e) {
      return;
    }
    if (url.protocol === "blob:" || url.protocol === "data:") {
      return;
    }
    location.assign("/__vx_external?u=" + encodeURIComponent(url.href));
  }

  // No window object is ever handed back to the page; targets and features are not read.
  window.open = function (target) {
    if (target) {
      out(target);
    }
    return null;
  };

  // Capture phase on document: this runs before the page's own handlers on the link.
  document.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0) {
      return;
    }
    var node = event.target;
    var link = node && typeof node.closest === "function" ? node.closest("a[href]") : null;
    if (!link || link.hasAttribute("download")) {
      return;
    }
    var url;
    try {
      url = new URL(link.href);
    } catch (e) {
      return;
    }
    if (url.protocol === "blob:" || url.protocol === "data:") {
      return;
    }
    // Opaque origins ("mailto:", "tel:", "javascript:") serialise as "null" and so differ.
    if (link.target === "_blank" || url.origin !== location.origin) {
      event.preventDefault();
      out(url.href);
    }
  }, true);
})();
