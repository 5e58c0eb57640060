// The windows plug-in's drag regions: a primary-button press on an element that carries the
// drag-region attribute belongs to the shell, not to the page. A press asks the shell to drag
// the window; the second press of a double click instead waits for its release, which asks the
// shell to toggle maximisation.
(function () {
  var internals = window.__VESPERA_INTERNALS__;
  var DRAG_REGION_ATTRIBUTE = "data-vespera-drag-region";
  var zoomPending = false;

  function inDragRegion(event) {
    var target = event.target;
    return !!target && typeof target.hasAttribute === "function" &&
      target.hasAttribute(DRAG_REGION_ATTRIBUTE);
  }

  document.addEventListener("mousedown", function (event) {
    zoomPending = false;
    if (event.button !== 0 || !inDragRegion(event)) {
      return;
    }
    event.preventDefault();
    event.stopImmediatePropagation();
    if (event.detail === 2) {
      zoomPending = true;
      return;
    }
    internals.invoke("plugin:window|start_dragging");
  });

  document.addEventListener("mouseup", function (event) {
    var zoom = zoomPending;
    zoomPending = false;
    if (zoom && event.button === 0 && event.detail === 2 && inDragRegion(event)) {
      internals.invoke("plugin:window|internal_toggle_maximize");
    }
  });
})();
