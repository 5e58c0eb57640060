// Runs the page script in a bare script context with a stand-in location, window and
// document, then plays each case's steps (window.open calls and clicks) and writes what the
// script did, as JSON, to the output file, for page_script_test.cpp to compare.
// Usage: node page_script_sandbox.js SCRIPT CASES.json OUT.json
"use strict";
const fs = require("fs");
const vm = require("vm");

const [scriptPath, casesPath, outPath] = process.argv.slice(2);

function resolve(href, base) {
  try {
    return new URL(href, base).href;
  } catch (e) {
    return href;  // an anchor's href is its raw attribute when it does not resolve
  }
}

function argument(value) {
  if (value === "<undefined>") return undefined;
  if (value === "<throwing object>") return { toString() { throw new Error("no text"); } };
  return value;
}

function run(c, source) {
  const page = new URL(c.page);
  const assigned = [];
  const listeners = [];
  const pageOpen = function () { return "the page's own window.open"; };
  const sandbox = {
    URL,
    location: {
      href: page.href,
      hostname: page.hostname,
      origin: page.origin,
      assign(url) { assigned.push(new URL(String(url), page.href).href); },
    },
    document: {
      addEventListener(type, fn, options) {
        const capture = options === true || (typeof options === "object" && options !== null && options.capture === true);
        listeners.push({ type, capture, fn });
      },
    },
    open: pageOpen,
  };
  sandbox.window = sandbox;
  vm.createContext(sandbox);
  const completion = vm.runInContext(source, sandbox);

  const result = {
    completion: completion === undefined ? "<undefined>" : String(completion),
    flag: sandbox.__VX_DESKTOP__ === undefined ? "<undefined>" : sandbox.__VX_DESKTOP__,
    openReplaced: sandbox.open !== pageOpen,
    listeners: listeners.map((l) => l.type + (l.capture ? " capture" : " bubble")),
    steps: [],
  };
  for (const step of c.steps) {
    assigned.length = 0;
    if (step.open !== undefined) {
      const returned = sandbox.open(...step.open.map(argument));
      result.steps.push({ returned: returned === null ? null : String(returned), assigned: assigned.slice() });
      continue;
    }
    const k = step.click;
    const link = k.href === undefined ? null : {
      href: resolve(k.href, page.href),
      target: k.target === undefined ? "" : k.target,
      hasAttribute(name) { return name === "download" && k.download === true; },
    };
    const selectors = [];
    const node = k.noClosest ? {} : { closest(selector) { selectors.push(selector); return link; } };
    let prevented = false;
    const event = {
      type: "click",
      target: node,
      button: k.button === undefined ? 0 : k.button,
      defaultPrevented: k.prevented === true,
      ctrlKey: k.ctrl === true, shiftKey: k.shift === true, altKey: k.alt === true, metaKey: k.meta === true,
      preventDefault() { prevented = true; this.defaultPrevented = true; },
    };
    for (const l of listeners) if (l.type === "click") l.fn.call(sandbox.document, event);
    result.steps.push({ prevented, assigned: assigned.slice(), selectors });
  }
  return result;
}

let output;
try {
  const source = fs.readFileSync(scriptPath, "utf8");
  const cases = JSON.parse(fs.readFileSync(casesPath, "utf8"));
  output = { results: cases.map((c) => run(c, source)) };
} catch (e) {
  output = { error: String(e && e.stack ? e.stack : e) };
}
fs.writeFileSync(outPath, JSON.stringify(output));
