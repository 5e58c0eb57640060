#!/usr/bin/env python3
"""A stand-in for the hosted Vespera application: an HTTPS server on 127.0.0.1:443.

It serves the fixture pages of tests/e2e/fixtures/ at the root ("/probe.html" is
fixtures/probe.html), the pages a test registers (they win over fixtures), a demo home
page at "/" and the report endpoint "/__report", to which fixture pages POST what they see
as JSON. Every request is logged, so a test can also tell which navigations reached the
server.

Standalone (the demo build runs against it):
    python3 tests/e2e/standin.py --cert build/test-cert/cert.pem --key build/test-cert/key.pem
"""

import argparse
import http.server
import json
import mimetypes
import os
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse

FIXTURES_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
REPORT_PATH = "/__report"
MAX_REPORT_BYTES = 1 << 20

DEMO_HOME = """<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Vespera (local stand-in)</title>
<style>
  :root { color-scheme: light; }
  body { margin: 0; font: 16px/1.5 system-ui, sans-serif; color: #1d2330;
         background: linear-gradient(160deg, #f4f1ff 0%, #e7f3ff 60%, #ffffff 100%);
         min-height: 100vh; }
  header { padding: 48px 56px 24px; }
  h1 { margin: 0; font-size: 44px; letter-spacing: -0.02em; }
  h1 span { color: #6b4dff; }
  p.lead { max-width: 40em; color: #4a5368; font-size: 18px; }
  main { display: grid; grid-template-columns: repeat(auto-fit, minmax(260px, 1fr));
         gap: 20px; padding: 0 56px 56px; }
  section { background: #fff; border-radius: 14px; padding: 20px 24px;
            box-shadow: 0 6px 24px rgba(40, 30, 110, 0.08); }
  h2 { margin-top: 0; font-size: 18px; }
  a { color: #5437e8; }
  code { background: #f1efff; padding: 1px 6px; border-radius: 6px; }
  .badge { display: inline-block; padding: 4px 12px; border-radius: 999px; font-weight: 600; }
  .yes { background: #dff7e8; color: #116b35; }
  .no { background: #ffe9e4; color: #8a2a12; }
</style>
</head>
<body>
<header>
  <h1><span>Vespera</span> &mdash; local stand-in</h1>
  <p class="lead">This page is served by the stand-in server on this machine, in place of
  the hosted application. It shows what the desktop window gives the pages it loads.</p>
  <p>Desktop flag: <span id="flag" class="badge no">not set</span></p>
</header>
<main>
  <section>
    <h2>Links that stay in the window</h2>
    <p><a href="/?page=2">Another page of this host</a></p>
    <p><a href="#details">An anchor on this page</a></p>
  </section>
  <section>
    <h2>Links for the desktop</h2>
    <p><a href="https://example.org/">A page of another host</a></p>
    <p><a href="/?page=3" target="_blank">This host in a new window</a></p>
    <p><a href="mailto:hello@example.org">Write an e-mail</a></p>
    <p><a href="tel:+15550100">Call a number</a></p>
  </section>
  <section id="details">
    <h2>This page</h2>
    <p>Address: <code id="address"></code></p>
    <p>Loaded at <span id="time"></span>.</p>
  </section>
</main>
<script>
  (function () {
    var flag = document.getElementById("flag");
    if (window.__VX_DESKTOP__ === true) {
      flag.textContent = "set";
      flag.className = "badge yes";
    }
    document.getElementById("address").textContent = location.href;
    document.getElementById("time").textContent = new Date().toLocaleTimeString();
  })();
</script>
</body>
</html>
"""


class Page:
    """A response that a test registers for one path."""

    def __init__(self, body, content_type="text/html; charset=utf-8", status=200, headers=None):
        self.body = body.encode("utf-8") if isinstance(body, str) else body
        self.content_type = content_type
        self.status = status
        self.headers = dict(headers or {})


class StandinState:
    """What the server serves and what it has seen; shared by the handler threads."""

    def __init__(self, fixtures_dir=FIXTURES_DIR):
        self.fixtures_dir = fixtures_dir
        self.lock = threading.Condition()
        self.pages = {}
        self.reports = []
        self.requests = []

    def add_page(self, path, body, content_type="text/html; charset=utf-8", status=200, headers=None):
        with self.lock:
            self.pages[path] = Page(body, content_type, status, headers)

    def add_redirect(self, path, location, status=302):
        self.add_page(path, b"", "text/plain", status, {"Location": location})

    def remove_page(self, path):
        with self.lock:
            self.pages.pop(path, None)

    def clear(self):
        """Forgets registered pages, reports and logged requests (between tests)."""
        with self.lock:
            self.pages.clear()
            self.reports.clear()
            self.requests.clear()

    def record_request(self, entry):
        with self.lock:
            self.requests.append(entry)
            self.lock.notify_all()

    def record_report(self, entry):
        with self.lock:
            self.reports.append(entry)
            self.lock.notify_all()

    def wait_for(self, source, predicate, timeout):
        """Waits until an entry of `source` ("reports" or "requests") satisfies `predicate`.

        Returns the first such entry, or None when `timeout` seconds pass first.
        """
        deadline = time.monotonic() + timeout
        with self.lock:
            while True:
                for entry in getattr(self, source):
                    if predicate(entry):
                        return entry
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    return None
                self.lock.wait(remaining)

    def snapshot(self, source):
        with self.lock:
            return list(getattr(self, source))


class StandinHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "VesperaStandin/1"

    def log_message(self, fmt, *args):
        if self.server.verbose:
            sys.stderr.write("standin: " + (fmt % args) + "\n")

    def _log_entry(self, body=b""):
        parsed = urllib.parse.urlsplit(self.path)
        return {
            "time": time.monotonic(),
            "method": self.command,
            "path": parsed.path,
            "query": parsed.query,
            "target": self.path,
            "host": self.headers.get("Host", ""),
            "headers": {k.lower(): v for k, v in self.headers.items()},
            "bodyLength": len(body),
        }

    def _send(self, status, body, content_type, headers=None):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def _read_body(self):
        try:
            length = int(self.headers.get("Content-Length", "0"))
        except ValueError:
            length = 0
        if length < 0 or length > MAX_REPORT_BYTES:
            return None
        return self.rfile.read(length) if length else b""

    def do_GET(self):
        state = self.server.state
        entry = self._log_entry()
        state.record_request(entry)
        path = entry["path"]
        with state.lock:
            page = state.pages.get(path)
        if page is not None:
            self._send(page.status, page.body, page.content_type, page.headers)
            return
        if path == "/":
            self._send(200, DEMO_HOME.encode("utf-8"), "text/html; charset=utf-8")
            return
        file_path = self._fixture_file(path)
        if file_path is None:
            self._send(404, b"not found\n", "text/plain; charset=utf-8")
            return
        with open(file_path, "rb") as f:
            body = f.read()
        content_type = mimetypes.guess_type(file_path)[0] or "application/octet-stream"
        if content_type.startswith("text/") or content_type.endswith("javascript"):
            content_type += "; charset=utf-8"
        self._send(200, body, content_type)

    do_HEAD = do_GET

    def _fixture_file(self, path):
        relative = urllib.parse.unquote(path).lstrip("/")
        if not relative:
            return None
        root = os.path.realpath(self.server.state.fixtures_dir)
        candidate = os.path.realpath(os.path.join(root, relative))
        if not candidate.startswith(root + os.sep) or not os.path.isfile(candidate):
            return None
        return candidate

    def do_POST(self):
        state = self.server.state
        body = self._read_body()
        entry = self._log_entry(body or b"")
        state.record_request(entry)
        if entry["path"] != REPORT_PATH:
            with state.lock:
                page = state.pages.get(entry["path"])
            if page is not None:
                self._send(page.status, page.body, page.content_type, page.headers)
            else:
                self._send(404, b"not found\n", "text/plain; charset=utf-8")
            return
        if body is None:
            self._send(413, b"too large\n", "text/plain; charset=utf-8")
            return
        try:
            data = json.loads(body.decode("utf-8"))
        except (UnicodeDecodeError, ValueError):
            self._send(400, b"not JSON\n", "text/plain; charset=utf-8")
            return
        report = {
            "time": entry["time"],
            "kind": data.get("kind") if isinstance(data, dict) else None,
            "data": data.get("data") if isinstance(data, dict) else data,
            "url": data.get("url") if isinstance(data, dict) else None,
            "origin": entry["headers"].get("origin", ""),
            "referer": entry["headers"].get("referer", ""),
            "host": entry["host"],
        }
        state.record_report(report)
        self._send(204, b"", "text/plain")

    def do_OPTIONS(self):
        self.server.state.record_request(self._log_entry())
        self._send(204, b"", "text/plain", {
            "Access-Control-Allow-Origin": self.headers.get("Origin", "*"),
            "Access-Control-Allow-Methods": "GET, POST",
            "Access-Control-Allow-Headers": "Content-Type",
        })


class StandinServer(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, cert, key, state=None, verbose=False):
        self.state = state or StandinState()
        self.verbose = verbose
        super().__init__(address, StandinHandler, bind_and_activate=True)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.ssl_context = context

    def get_request(self):
        sock, address = super().get_request()
        return self.ssl_context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), address

    def finish_request(self, request, client_address):
        try:
            request.settimeout(30)
            request.do_handshake()
        except (ssl.SSLError, OSError):
            return
        super().finish_request(request, client_address)

    def handle_error(self, request, client_address):
        # Clients that drop a connection (a web process that ends) are not errors of ours.
        if self.verbose:
            super().handle_error(request, client_address)


def start_standin(cert, key, host="127.0.0.1", port=443, state=None, verbose=False):
    """Starts the server on a thread of its own; returns the server (`server.state`, `shutdown()`)."""
    server = StandinServer((host, port), cert, key, state, verbose)
    thread = threading.Thread(target=server.serve_forever, name="standin", daemon=True)
    thread.start()
    server.thread = thread
    return server


def stop_standin(server):
    server.shutdown()
    server.server_close()
    server.thread.join(10)


def main():
    parser = argparse.ArgumentParser(description="Stand-in HTTPS server for Vespera's window.")
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=443)
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()
    server = StandinServer((args.host, args.port), args.cert, args.key, verbose=args.verbose)
    print(f"stand-in serving https://localhost:{args.port}/ (fixtures: {FIXTURES_DIR})", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
