// Mouse buttons 4 and 5 for the page: one "mousedown" or "mouseup" at the element under the
// pointer; an uncancelled "mouseup" goes back (button 3) or forward (button 4).
// The native side calls this function with the event's fields.
function (e) {
  var target = document.elementFromPoint(e.x, e.y) || document.documentElement;
  var event = new MouseEvent(e.type, {
    view: window,
    button: e.button,
    buttons: e.buttons,
    x: e.x,
    y: e.y,
    clientX: e.x,
    clientY: e.y,
    layerX: e.x,
    layerY: e.y,
    pageX: e.x,
    pageY: e.y,
    screenX: window.screenX + e.x,
    screenY: window.screenY + e.y,
    detail: e.detail,
    bubbles: true,
    cancelable: true,
    composed: true,
    ctrlKey: e.ctrlKey,
    metaKey: e.metaKey,
    shiftKey: e.shiftKey,
    altKey: e.altKey
  });
  target.dispatchEvent(event);
  if (e.type === "mouseup" && !event.defaultPrevented) {
    if (e.button === 3) {
      window.history.back();
    } else if (e.button === 4) {
      window.history.forward();
    }
  }
}
