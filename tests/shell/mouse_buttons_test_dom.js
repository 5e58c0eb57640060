// A minimal page for the mouse-button script: records what the script does and prints it.
// Usage: node mouse_buttons_test_dom.js <script file> <hit: 0|1> <cancel: 0|1>
"use strict";
const fs = require("fs");
const [scriptFile, hitArg, cancelArg] = process.argv.slice(2);
const record = { points: [], dispatched: [], history: [] };

class FakeEvent {
  constructor(type, init) {
    this.type = type;
    this.init = init;
    this.defaultPrevented = false;
  }
}
function element(name) {
  return {
    dispatchEvent(event) {
      const init = Object.assign({}, event.init);
      init.viewIsWindow = init.view === globalThis.window;
      delete init.view;
      record.dispatched.push({ at: name, type: event.type, init });
      if (cancelArg === "1") event.defaultPrevented = true;
      return !event.defaultPrevented;
    },
  };
}
const hit = element("hit");
globalThis.MouseEvent = FakeEvent;
globalThis.document = {
  documentElement: element("root"),
  elementFromPoint(x, y) {
    record.points.push([x, y]);
    return hitArg === "1" ? hit : null;
  },
};
globalThis.window = {
  screenX: 100,
  screenY: 50,
  history: {
    back() { record.history.push("back"); },
    forward() { record.history.push("forward"); },
  },
};
(0, eval)(fs.readFileSync(scriptFile, "utf8"));
process.stdout.write(JSON.stringify(record));
