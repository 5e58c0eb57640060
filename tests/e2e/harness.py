#!/usr/bin/env python3
"""End-to-end harness for Vespera Desktop: a real window, a real engine, real input.

Usage (python3 stdlib only; tests are unittest modules tests/e2e/test_*.py):

    import harness

    class MyTest(harness.E2ETestCase):
        def test_something(self):
            self.serve_home("/loaded.html")          # "/" of the stand-in redirects there
            app = self.start_app()                   # the build's `vespera` (env VESPERA_APP)
            win = app.wait_window()                  # the visible X window of that process
            report = self.wait_report("load")        # a fixture page POSTed {"kind": "load", ...}
            self.assertEqual(win.geometry().width, 1280)
            win.close()                              # WM_DELETE_WINDOW, as a user's close
            self.assertEqual(app.wait_exit(), 0)

What a test gets:
- E2ETestCase: per class, a lock per network namespace (port 443 is shared; other sessions
  wait), its own Xvfb (1920x1080x24, -nolisten tcp, free display found with
  -displayfd) and the stand-in HTTPS server on 127.0.0.1:443 (tests/e2e/standin.py) with the
  certificate of scripts/make-test-cert.sh (build/test-cert/). Per test, the server forgets
  registered pages, reports and its request log, and every app started is stopped afterwards.
- Pages: tests/e2e/fixtures/NAME is served at https://localhost/NAME (also at
  https://127.0.0.1/NAME, a second origin for frames). `self.server.add_page(path, html)`,
  `self.server.add_redirect(path, location)`, `self.serve_home(path)` (what the app's start URL
  "/" leads to; without it "/" is the demo home page). Fixture pages include
  <script src="/report.js"></script> and call vesperaTestReport(kind, data).
- Reports: `self.wait_report(kind, predicate=None, timeout=20)` returns the first report
  {"kind", "data", "url", "origin", "referer", "host", "time"} that matches, or fails the test
  listing what was seen; `self.reports(kind=None)`; `self.assert_no_report(kind, within=s)`;
  `self.wait_report_count(kind, n, timeout, settle)` (exactly n, none more within `settle` s).
  Requests: `self.wait_request(path, timeout)`, `self.requests(path=None)`.
- App: `self.start_app(closed_fds=(), env=None, app_path=None)`. It runs with its own HOME,
  XDG_RUNTIME_DIR, XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_CACHE_HOME, no session bus, and the
  launch log VESPERA_LAUNCH_LOG read by `app.launches()` / `app.wait_launch(predicate, timeout)`
  (each entry is the recording launcher's argv, e.g. ["open", "--", "https://example.org/"]).
  `app.wait_exit(timeout)` returns the exit status (negative: the signal), `app.stdout()`,
  `app.stderr()`, `app.alive()`, `app.stop()`, `app.pid`, `app.descendants()`,
  `app.find_in_memory(rb"regex with (group)")` (distinct matches in the app's heap).
- Windows: `app.wait_window(timeout)` gives a Window: `.xid`, `.geometry()` (x, y, width,
  height of the client area on the screen), `.title()`, `.normal_hints()` (xprop text),
  `.min_size()`, `.resize(w, h)`, `.focus()`, `.close()` (WM_DELETE_WINDOW client message, what
  a window manager sends for a user's close; `xdotool windowclose` is not one),
  `.click(x, y, button=1, modifiers=())` in window coordinates, `.click_page(x, y,
  inner_width, inner_height, ...)` in CSS pixels of the web view (it sits at the bottom right of
  the client area, below any menu bar), `.key("ctrl+w")`, `.type_text("abc")`.
- Screenshots: `self.screenshot(name, settle=1.0)` writes <cwd>/screenshots/<test>-<name>.png
  (the whole screen, after `settle` seconds: the engine paints a little after the load event).
  A failing test leaves <test>-failure.png there.
- Waiting: `harness.wait_until(fn, timeout, interval)` returns fn's first truthy value or None.
  `harness.pid_running(pid)`: alive and not a zombie.

Run: ctest --test-dir build/test -R e2e   (or: VESPERA_APP=build/test/src/app/vespera
python3 tests/e2e/harness.py test_shell). Exit status 77 (a skip for ctest) only when Xvfb is
not installed.
"""

import ctypes
import fcntl
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

E2E_DIR = os.path.dirname(os.path.abspath(__file__))
ROOT_DIR = os.path.dirname(os.path.dirname(E2E_DIR))
sys.path.insert(0, E2E_DIR)

import standin  # noqa: E402

SKIP_EXIT_CODE = 77
SCREEN = "1920x1080x24"
START_QUERY = "utm_source=desktop&utm_medium=mac"


def wait_until(fn, timeout=10.0, interval=0.05):
    """Calls fn until it returns a truthy value; returns it, or None after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = fn()
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(interval)


def cert_paths():
    """The stand-in's certificate and key, made by scripts/make-test-cert.sh when missing."""
    cert_dir = os.environ.get("VESPERA_TEST_CERT_DIR", os.path.join(ROOT_DIR, "build", "test-cert"))
    cert = os.path.join(cert_dir, "cert.pem")
    key = os.path.join(cert_dir, "key.pem")
    if not (os.path.exists(cert) and os.path.exists(key)):
        subprocess.run(["bash", os.path.join(ROOT_DIR, "scripts", "make-test-cert.sh"), cert_dir],
                       check=True)
    return cert, key


def process_children(pid):
    """The process ids whose parent is `pid`, read from /proc."""
    children = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as f:
                stat = f.read().decode("utf-8", "replace")
        except OSError:
            continue
        # The command name may hold spaces and parentheses; the fields follow the last ")".
        fields = stat[stat.rfind(")") + 2:].split()
        if len(fields) > 1 and int(fields[1]) == pid:
            children.append(int(entry))
    return children


def process_tree(pid):
    """`pid` and all its descendants that are alive now."""
    tree, todo = [], [pid]
    while todo:
        current = todo.pop()
        tree.append(current)
        todo.extend(process_children(current))
    return tree


def _stat_fields(pid):
    """The fields of /proc/PID/stat after the command name (state first), or None."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            stat = f.read().decode("utf-8", "replace")
    except OSError:
        return None
    return stat[stat.rfind(")") + 2:].split()


def start_time(pid):
    """When the process started (clock ticks since boot): tells a process from a later one that
    reuses its id."""
    fields = _stat_fields(pid)
    return int(fields[19]) if fields else None


def pid_running(pid):
    """Whether the process exists and is not a zombie."""
    fields = _stat_fields(pid)
    return fields is not None and fields[0] not in ("Z", "X")


def kill_pid(pid, sig, started=None):
    """Signals `pid`; with `started`, only if it is still the process that started then."""
    if started is not None and start_time(pid) != started:
        return
    try:
        os.kill(pid, sig)
    except ProcessLookupError:
        pass


class Xvfb:
    """A virtual X server of our own, on a display number it picks itself."""

    def __init__(self, screen=SCREEN):
        self.binary = shutil.which("Xvfb")
        if not self.binary:
            raise unittest.SkipTest("Xvfb is not installed")
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            [self.binary, "-displayfd", str(write_end), "-screen", "0", screen,
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip():
            self.stop()
            raise RuntimeError("Xvfb did not report a display number")
        self.display = ":" + number.decode().strip()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class Geometry:
    def __init__(self, x, y, width, height):
        self.x, self.y, self.width, self.height = x, y, width, height

    def __repr__(self):
        return f"Geometry(x={self.x}, y={self.y}, width={self.width}, height={self.height})"


_CLIENT_MESSAGE = 33


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def send_wm_delete_window(display, xid):
    """Sends WM_PROTOCOLS/WM_DELETE_WINDOW to the window, as a window manager does for a close."""
    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                ctypes.c_void_p]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = xlib.XOpenDisplay(display.encode())
    if not dpy:
        raise RuntimeError(f"cannot open display {display}")
    try:
        event = _XEvent()
        event.xclient.type = _CLIENT_MESSAGE
        event.xclient.window = xid
        event.xclient.message_type = xlib.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = xlib.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        if not xlib.XSendEvent(dpy, xid, 0, 0, ctypes.byref(event)):
            raise RuntimeError("XSendEvent failed")
        xlib.XFlush(dpy)
    finally:
        xlib.XCloseDisplay(dpy)


class Window:
    """A top-level X window, driven with xdotool and inspected with xwininfo/xprop."""

    def __init__(self, display, xid):
        self.display = display
        self.xid = int(xid)

    def _run(self, *argv, check=True):
        env = dict(os.environ, DISPLAY=self.display)
        result = subprocess.run(list(argv), env=env, capture_output=True, text=True, timeout=30)
        if check and result.returncode != 0:
            raise RuntimeError(f"{argv[0]} failed ({result.returncode}): {result.stderr.strip()}")
        return result.stdout

    def xdotool(self, *args):
        return self._run("xdotool", *args)

    def geometry(self):
        text = self._run("xwininfo", "-id", str(self.xid))

        def field(name):
            return int(re.search(rf"{name}:\s+(-?\d+)", text).group(1))
        return Geometry(field("Absolute upper-left X"), field("Absolute upper-left Y"),
                        field("Width"), field("Height"))

    def title(self):
        text = self._run("xprop", "-id", str(self.xid), "_NET_WM_NAME", "WM_NAME")
        match = re.search(r'_NET_WM_NAME\(UTF8_STRING\) = "(.*)"', text) or \
            re.search(r'WM_NAME\([A-Z_]+\) = "(.*)"', text)
        return match.group(1) if match else None

    def normal_hints(self):
        return self._run("xprop", "-id", str(self.xid), "WM_NORMAL_HINTS")

    def min_size(self):
        match = re.search(r"program specified minimum size: (\d+) by (\d+)", self.normal_hints())
        return (int(match.group(1)), int(match.group(2))) if match else None

    def property(self, name):
        return self._run("xprop", "-id", str(self.xid), name)

    def resize(self, width, height):
        self.xdotool("windowsize", str(self.xid), str(width), str(height))

    def focus(self):
        self.xdotool("windowfocus", str(self.xid))
        wait_until(lambda: self.xdotool("getwindowfocus").strip() == str(self.xid), 2)

    def close(self):
        send_wm_delete_window(self.display, self.xid)

    def _with_modifiers(self, modifiers, action):
        args = []
        for m in modifiers:
            args += ["keydown", m]
        args += action
        for m in reversed(modifiers):
            args += ["keyup", m]
        self.xdotool(*args)

    def click(self, x, y, button=1, modifiers=(), repeat=1):
        """Moves the pointer to (x, y) of the window's client area and clicks there."""
        g = self.geometry()
        target = (g.x + int(x), g.y + int(y))
        # "mousemove --sync" waits for the pointer to move, so it must not be asked to stay put.
        location = re.match(r"x:(-?\d+) y:(-?\d+)", self.xdotool("getmouselocation"))
        if not location or (int(location.group(1)), int(location.group(2))) != target:
            self.xdotool("mousemove", "--sync", str(target[0]), str(target[1]))
        self._with_modifiers(modifiers, ["click", "--repeat", str(repeat), str(button)])

    def page_offset(self, inner_width, inner_height):
        """Where the web view's (0, 0) lies in the window, from the page's inner size."""
        g = self.geometry()
        return g.width - int(inner_width), g.height - int(inner_height)

    def click_page(self, x, y, inner_width, inner_height, button=1, modifiers=(), repeat=1):
        dx, dy = self.page_offset(inner_width, inner_height)
        self.click(dx + x, dy + y, button, modifiers, repeat)

    def key(self, *keys):
        self.focus()
        self.xdotool("key", "--clearmodifiers", *keys)

    def type_text(self, text):
        self.focus()
        self.xdotool("type", "--delay", "20", text)

    def exists(self):
        return self._run("xwininfo", "-id", str(self.xid), check=False) != ""


class App:
    """One run of the application, with its own folders, output files and launch log."""

    def __init__(self, session, app_path, closed_fds=(), env=None, args=()):
        self.session = session
        self.dir = tempfile.mkdtemp(prefix="vespera-e2e-")
        folders = {}
        for name in ("home", "runtime", "data", "config", "cache"):
            folders[name] = os.path.join(self.dir, name)
            os.makedirs(folders[name], mode=0o700)
        self.launch_log = os.path.join(self.dir, "launches.jsonl")
        self.stdout_path = os.path.join(self.dir, "stdout.txt")
        self.stderr_path = os.path.join(self.dir, "stderr.txt")
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "DISPLAY": session.display,
            "HOME": folders["home"],
            "XDG_RUNTIME_DIR": folders["runtime"],
            "XDG_DATA_HOME": folders["data"],
            "XDG_CONFIG_HOME": folders["config"],
            "XDG_CACHE_HOME": folders["cache"],
            "LANG": "C.UTF-8",
            "VESPERA_LAUNCH_LOG": self.launch_log,
            # No session bus: nothing may autolaunch a bus daemon that outlives the test.
            "DBUS_SESSION_BUS_ADDRESS": "disabled:",
            "NO_AT_BRIDGE": "1",
        }
        self.env.update(env or {})
        self.folders = folders
        argv = [app_path, *args]
        if closed_fds:
            redirections = " ".join(f"{fd}>&-" for fd in closed_fds)
            argv = ["/bin/sh", "-c", f'exec "$0" "$@" {redirections}', *argv]
        self._out = open(self.stdout_path, "wb")
        self._err = open(self.stderr_path, "wb")
        try:
            self.proc = subprocess.Popen(argv, env=self.env, stdin=subprocess.DEVNULL,
                                         stdout=self._out, stderr=self._err, cwd=folders["home"])
        except OSError:
            self._out.close()
            self._err.close()
            shutil.rmtree(self.dir, ignore_errors=True)
            raise
        self.pid = self.proc.pid
        self._known = {}  # the app's descendants seen so far: pid -> start time

    def alive(self):
        return self.proc.poll() is None

    def descendants(self):
        """The app's process tree now (the app itself first); remembered for `stop`."""
        tree = process_tree(self.pid) if self.alive() else []
        for pid in tree[1:]:
            self._known.setdefault(pid, start_time(pid))
        return tree

    def wait_exit(self, timeout=20):
        """The exit status (negative: the signal that ended it), or None if still running."""
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def stdout(self):
        self._out.flush()
        with open(self.stdout_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def stderr(self):
        self._err.flush()
        with open(self.stderr_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def launches(self):
        if not os.path.exists(self.launch_log):
            return []
        with open(self.launch_log, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]

    def wait_launch(self, predicate=lambda argv: True, timeout=10):
        return wait_until(lambda: next((a for a in self.launches() if predicate(a)), None), timeout)

    def find_in_memory(self, pattern, limit=256 << 20):
        """The distinct first groups of `pattern` (a bytes regex) in the app's writable memory.

        Reads /proc/PID/mem (the test is the app's parent, so it may), region by region, the
        heap and anonymous mappings only, at most `limit` bytes in all.
        """
        regex = re.compile(pattern)
        found, scanned = set(), 0
        with open(f"/proc/{self.pid}/maps") as maps, open(f"/proc/{self.pid}/mem", "rb", 0) as mem:
            for line in maps:
                fields = line.split()
                perms, name = fields[1], fields[5] if len(fields) > 5 else ""
                if not perms.startswith("rw") or name not in ("", "[heap]"):
                    continue
                start, end = (int(v, 16) for v in fields[0].split("-"))
                if scanned + (end - start) > limit:
                    continue
                try:
                    mem.seek(start)
                    data = mem.read(end - start)
                except OSError:
                    continue
                scanned += len(data)
                found.update(m.group(1) for m in regex.finditer(data))
        return found

    def windows(self):
        """The visible X windows of this process (by _NET_WM_PID)."""
        env = dict(os.environ, DISPLAY=self.session.display)
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.pid)],
                                env=env, capture_output=True, text=True, timeout=30)
        return [Window(self.session.display, line) for line in result.stdout.split() if line]

    def wait_window(self, timeout=30):
        """The first visible window of the process; fails (AssertionError) on timeout or exit."""
        def find():
            if not self.alive():
                raise AssertionError(
                    f"app exited with {self.proc.returncode} before showing a window; "
                    f"stderr:\n{self.stderr()}")
            found = self.windows()
            return found[0] if found else None
        self.descendants()
        win = wait_until(find, timeout, 0.1)
        if win is None:
            raise AssertionError(f"no window within {timeout} s; stderr:\n{self.stderr()}")
        self.descendants()
        return win

    def stop(self):
        """Ends the app and the engine processes it started, by process id only."""
        self.descendants()
        if self.alive():
            self.proc.terminate()
            if self.wait_exit(5) is None:
                self.proc.kill()
                self.proc.wait()
        for pid, started in self._known.items():
            if started is not None:
                kill_pid(pid, signal.SIGKILL, started)
        self._out.close()
        self._err.close()

    def cleanup(self):
        self.stop()
        shutil.rmtree(self.dir, ignore_errors=True)


def _network_namespace():
    try:
        return re.sub(r"\D", "", os.readlink("/proc/self/ns/net"))
    except OSError:
        return "host"


class PortLock:
    """One session at a time per network namespace: port 443 is shared by every test process
    there (ctest's RESOURCE_LOCK covers one ctest run only). Waits for the holder to finish."""

    PATH = os.path.join(tempfile.gettempdir(), f"vespera-e2e-443-{_network_namespace()}.lock")

    def __init__(self, timeout=1800):
        self.file = open(self.PATH, "a")
        deadline = time.monotonic() + timeout
        while True:
            try:
                fcntl.flock(self.file, fcntl.LOCK_EX | fcntl.LOCK_NB)
                return
            except BlockingIOError:
                if time.monotonic() >= deadline:
                    self.file.close()
                    raise RuntimeError(f"{self.PATH} stayed locked for {timeout} s")
                time.sleep(0.5)

    def release(self):
        fcntl.flock(self.file, fcntl.LOCK_UN)
        self.file.close()


_LIVE_SESSIONS = set()


def _stop_live_sessions(signum, frame):
    """Ends what the open sessions started when the runner itself is told to stop."""
    for session in list(_LIVE_SESSIONS):
        session.close()
    os._exit(128 + signum)


class Session:
    """Xvfb plus the stand-in server; apps started through it are stopped with it."""

    def __init__(self, screen=SCREEN, port=443):
        self.lock = PortLock()
        try:
            self._start(screen, port)
        except BaseException:
            self.lock.release()
            raise

    def _start(self, screen, port):
        self.xvfb = Xvfb(screen)
        self.display = self.xvfb.display
        cert, key = cert_paths()
        try:
            self.server = standin.start_standin(cert, key, port=port)
        except Exception:
            self.xvfb.stop()
            raise
        self.state = self.server.state
        self.apps = []
        _LIVE_SESSIONS.add(self)

    def app_path(self):
        path = os.environ.get("VESPERA_APP")
        if not path:
            raise AssertionError("VESPERA_APP is not set (ctest sets it to the built vespera)")
        return path

    def start_app(self, closed_fds=(), env=None, app_path=None, args=()):
        app = App(self, app_path or self.app_path(), closed_fds, env, args)
        self.apps.append(app)
        return app

    def stop_apps(self):
        while self.apps:
            self.apps.pop().cleanup()

    def screenshot(self, path):
        os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
        env = dict(os.environ, DISPLAY=self.display)
        subprocess.run(["/usr/bin/import", "-window", "root", path], env=env,
                       capture_output=True, timeout=60, check=False)
        return path

    def close(self):
        if self not in _LIVE_SESSIONS:
            return
        _LIVE_SESSIONS.discard(self)
        try:
            self.stop_apps()
            standin.stop_standin(self.server)
            self.xvfb.stop()
        finally:
            self.lock.release()


class E2ETestCase(unittest.TestCase):
    """A test class with its own Session; see the module's text for what a test gets."""

    session = None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.session = Session()
        cls.server = cls.session.state

    @classmethod
    def tearDownClass(cls):
        if cls.session is not None:
            cls.session.close()
            cls.session = None
        super().tearDownClass()

    def setUp(self):
        super().setUp()
        self.server.clear()
        self.addCleanup(self._finish)

    def _finish(self):
        # A failing test leaves a screenshot of what was on the screen.
        result = getattr(getattr(self, "_outcome", None), "result", None)
        failed = result is not None and any(
            test is self for test, _ in list(result.failures) + list(result.errors))
        if failed and self.session.apps:
            self.screenshot("failure", settle=0)
        self.session.stop_apps()

    def start_app(self, **kwargs):
        return self.session.start_app(**kwargs)

    def serve_home(self, path):
        """Makes the app's start address "/" lead to `path` of the stand-in."""
        self.server.add_redirect("/", path)

    def screenshot(self, name, settle=1.0):
        """Captures the screen after `settle` seconds (the engine paints after the load event)."""
        time.sleep(settle)
        safe = re.sub(r"[^A-Za-z0-9_.-]+", "_", self.id().split(".")[-1] + "-" + name)
        return self.session.screenshot(os.path.join(os.getcwd(), "screenshots", safe + ".png"))

    def reports(self, kind=None):
        return [r for r in self.server.snapshot("reports") if kind is None or r["kind"] == kind]

    def requests(self, path=None):
        return [r for r in self.server.snapshot("requests") if path is None or r["path"] == path]

    def wait_report(self, kind, predicate=None, timeout=20):
        found = self.server.wait_for(
            "reports", lambda r: r["kind"] == kind and (predicate is None or predicate(r)), timeout)
        if found is None:
            seen = [(r["kind"], r["data"]) for r in self.reports()]
            apps = "".join(f"\napp {a.pid} alive={a.alive()} stderr:\n{a.stderr()}"
                           for a in self.session.apps)
            self.fail(f"no report {kind!r} within {timeout} s; reports seen: {seen}{apps}")
        return found

    def assert_no_report(self, kind, within=2.0, predicate=None):
        found = self.server.wait_for(
            "reports", lambda r: r["kind"] == kind and (predicate is None or predicate(r)), within)
        if found is not None:
            self.fail(f"unexpected report {kind!r}: {found['data']}")

    def wait_report_count(self, kind, count, timeout=10, settle=1.0):
        """Waits for `count` reports of `kind`, then `settle` seconds more in which no further
        one may arrive; returns them."""
        wait_until(lambda: len(self.reports(kind)) >= count, timeout)
        time.sleep(settle)
        found = self.reports(kind)
        self.assertEqual(len(found), count, [r["data"] for r in found])
        return found

    def wait_request(self, path, timeout=20, predicate=None):
        found = self.server.wait_for(
            "requests", lambda r: r["path"] == path and (predicate is None or predicate(r)), timeout)
        if found is None:
            seen = [(r["method"], r["target"]) for r in self.requests()]
            self.fail(f"no request for {path} within {timeout} s; requests seen: {seen}")
        return found


def main(argv):
    """Runs the named test modules; exit status 77 when Xvfb is missing (a skip for ctest)."""
    if not shutil.which("Xvfb"):
        print("SKIP: Xvfb is not installed", file=sys.stderr)
        return SKIP_EXIT_CODE
    for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        signal.signal(sig, _stop_live_sessions)
    program = unittest.main(module=None, argv=["harness", *argv], exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    # Run as the imported module, so that the tests' sessions and the signal handlers share
    # one registry.
    import harness
    sys.exit(harness.main(sys.argv[1:]))
