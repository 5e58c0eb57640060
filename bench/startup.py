#!/usr/bin/env python3
"""Start-up cost of Vespera Desktop, side by side with Debian's surf on the same engine.

For each of --runs rounds, both browsers start in turn (the order alternates from round to
round) on the same Xvfb screen, each with fresh HOME and XDG folders, no session bus, and load
the same page from the same stand-in server: https://localhost/?utm_source=desktop&utm_medium=mac,
a page that POSTs to the server from its load event. Measured per run:

- start-up: from spawning the process to the load report arriving at the server (one clock);
- memory at that moment: the proportional set sizes (Pss of /proc/PID/smaps_rollup) summed over
  the process and all its descendants (the engine's web and network processes), so that shared
  pages count once; and again --settle-seconds later, when both have painted their viewport;
- idle wake-ups: context switches (voluntary and involuntary, all threads of the browser's own
  process, not the engine's child processes; the main thread's shown apart) during --idle-seconds, counted from
  --settle-seconds after the load (the first paints come after the load event), per thread.

It prints the medians and the two ratios (goal: start-up <= 1.05 x surf, memory <= surf).
Our build must trust the stand-in's certificate for localhost (the test or demo build); surf
gets -t, which makes it accept that certificate without checking, and its window is given our
window's size (1280 x 840) the moment it exists (surf -w tells its id), so that both paint the
same viewport; --surf-default-size leaves it at its own 800 x 600.

    python3 bench/startup.py --app build/test/src/app/vespera [--runs 10] [--json out.json]
"""

import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT_DIR, "tests", "e2e"))

import harness  # noqa: E402

START_URL = "https://localhost/?" + harness.START_QUERY
WINDOW_SIZE = (1280, 840)  # our window's client area

BENCH_PAGE = """<!doctype html>
<html lang="en">
<head><meta charset="utf-8"><title>Start-up</title>
<style>body { font: 16px sans-serif; margin: 40px; }</style></head>
<body>
<h1>Start-up benchmark</h1>
<p>This page tells the stand-in server when its load event has fired.</p>
<script>
  window.addEventListener("load", function () {
    fetch("/__report", { method: "POST", headers: { "Content-Type": "application/json" },
                         body: JSON.stringify({ kind: "load", url: location.href }) });
  });
</script>
</body>
</html>
"""


def pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return "?"


def thread_switches(pid):
    """{thread id: (name, voluntary + involuntary context switches)} of one process."""
    result = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return result
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = f.read().strip()
            count = 0
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        count += int(line.split()[1])
            result[int(tid)] = (name, count)
        except OSError:
            continue
    return result


class Run:
    def __init__(self, name, startup_ms, pss_mib, pss_by_process, pss_settled_mib, wakeups,
                 main_thread_wakeups, by_thread):
        self.name = name
        self.startup_ms = startup_ms
        self.pss_mib = pss_mib
        self.pss_by_process = pss_by_process
        self.pss_settled_mib = pss_settled_mib
        self.wakeups = wakeups
        self.main_thread_wakeups = main_thread_wakeups
        self.by_thread = by_thread


def resize_when_mapped(proc, display, width, height):
    """surf -w prints its window's id when it creates it; give that window our window's size at
    once, so that both engines lay out and paint the same viewport."""
    def work():
        line = proc.stdout.readline().strip()
        if line.isdigit():
            subprocess.run(["xdotool", "windowsize", line, str(width), str(height)],
                           env=dict(os.environ, DISPLAY=display), capture_output=True, timeout=30)
        proc.stdout.read()
    thread = threading.Thread(target=work, daemon=True)
    thread.start()
    return thread


def remember(known, pids):
    for pid in pids:
        known.setdefault(pid, harness.start_time(pid))


def run_once(name, argv, display, state, settle_seconds, idle_seconds, timeout, resize=None):
    """Starts one browser, waits for the page's load report, measures, stops it by pid."""
    workdir = tempfile.mkdtemp(prefix=f"vespera-bench-{name}-")
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": display, "LANG": "C.UTF-8",
           "DBUS_SESSION_BUS_ADDRESS": "disabled:", "NO_AT_BRIDGE": "1"}
    for var, sub in (("HOME", "home"), ("XDG_RUNTIME_DIR", "runtime"), ("XDG_DATA_HOME", "data"),
                     ("XDG_CONFIG_HOME", "config"), ("XDG_CACHE_HOME", "cache")):
        env[var] = os.path.join(workdir, sub)
        os.makedirs(env[var], mode=0o700)
    state.clear()
    state.add_page("/", BENCH_PAGE)
    proc = None
    known = {}  # the browser's descendants seen: pid -> start time
    try:
        start = time.monotonic()
        proc = subprocess.Popen(argv, env=env, cwd=env["HOME"], stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE if resize else subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        if resize:
            resize_when_mapped(proc, display, *resize)
        report = state.wait_for("reports", lambda r: r["kind"] == "load", timeout)
        if report is None:
            raise RuntimeError(f"{name}: no load report within {timeout} s")
        startup_ms = (report["time"] - start) * 1000.0
        tree = harness.process_tree(proc.pid)
        remember(known, tree)
        pss_by_process = {}
        for pid in tree:
            kind = "browser" if pid == proc.pid else process_name(pid)
            pss_by_process[kind] = pss_by_process.get(kind, 0) + pss_kib(pid) / 1024.0
        pss = sum(pss_by_process.values())
        time.sleep(settle_seconds)
        settled_tree = harness.process_tree(proc.pid)
        remember(known, settled_tree)
        pss_settled = sum(pss_kib(pid) for pid in settled_tree) / 1024.0
        before = thread_switches(proc.pid)
        time.sleep(idle_seconds)
        after = thread_switches(proc.pid)
        remember(known, harness.process_tree(proc.pid))
        by_thread, main_thread = {}, 0
        for tid, (thread, count) in after.items():
            delta = count - before.get(tid, (thread, 0))[1]
            if tid == proc.pid:
                main_thread = delta
                thread = "(main thread)"
            if delta:
                by_thread[thread] = by_thread.get(thread, 0) + delta
        return Run(name, startup_ms, pss, pss_by_process, pss_settled, sum(by_thread.values()),
                   main_thread, by_thread)
    finally:
        if proc is not None:
            remember(known, harness.process_tree(proc.pid) if proc.poll() is None else [])
            proc.terminate()
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
            for pid, started in known.items():
                if pid != proc.pid and started is not None:
                    harness.kill_pid(pid, signal.SIGKILL, started)
        shutil.rmtree(workdir, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--app", default=os.environ.get("VESPERA_APP",
                        os.path.join(ROOT_DIR, "build", "test", "src", "app", "vespera")))
    parser.add_argument("--surf", default=shutil.which("surf") or "/usr/bin/surf")
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--settle-seconds", type=float, default=2.0,
                        help="wait after the load before counting idle wake-ups (first paints)")
    parser.add_argument("--idle-seconds", type=float, default=5.0)
    parser.add_argument("--timeout", type=float, default=60.0)
    parser.add_argument("--surf-default-size", action="store_true",
                        help="leave surf's window at its own default size (800 x 600)")
    parser.add_argument("--json", help="also write the figures to this file")
    args = parser.parse_args()

    args.app = os.path.abspath(args.app)
    for path in (args.app, args.surf):
        if not os.access(path, os.X_OK):
            sys.exit(f"not executable: {path}")
    browsers = {"vespera": [args.app], "surf": [args.surf, "-t", "-w", START_URL]}
    resize = {"vespera": None, "surf": None if args.surf_default_size else WINDOW_SIZE}

    lock = harness.PortLock()
    xvfb = harness.Xvfb()
    cert, key = harness.cert_paths()
    server = harness.standin.start_standin(cert, key)
    runs = {"vespera": [], "surf": []}
    try:
        for round_number in range(args.runs):
            order = ["vespera", "surf"] if round_number % 2 == 0 else ["surf", "vespera"]
            for name in order:
                run = run_once(name, browsers[name], xvfb.display, server.state,
                               args.settle_seconds, args.idle_seconds, args.timeout, resize[name])
                runs[name].append(run)
                print(f"round {round_number + 1:2d} {name:8s} start-up {run.startup_ms:7.1f} ms  "
                      f"PSS {run.pss_mib:6.1f} MiB ("
                      + ", ".join(f"{k} {v:.1f}" for k, v in run.pss_by_process.items())
                      + f"; settled {run.pss_settled_mib:.1f})  "
                      f"idle wake-ups {run.wakeups} (main thread {run.main_thread_wakeups}) "
                      f"{run.by_thread}", flush=True)
    finally:
        harness.standin.stop_standin(server)
        xvfb.stop()
        lock.release()

    summary = {}
    for name, items in runs.items():
        summary[name] = {
            "startup_ms_median": statistics.median(r.startup_ms for r in items),
            "pss_mib_median": statistics.median(r.pss_mib for r in items),
            "pss_settled_mib_median": statistics.median(r.pss_settled_mib for r in items),
            "idle_wakeups_median": statistics.median(r.wakeups for r in items),
            "idle_main_thread_wakeups_median": statistics.median(r.main_thread_wakeups for r in items),
            "runs": [vars(r) for r in items],
        }
    ours, surf = summary["vespera"], summary["surf"]
    startup_ratio = ours["startup_ms_median"] / surf["startup_ms_median"]
    memory_ratio = ours["pss_mib_median"] / surf["pss_mib_median"]
    summary["startup_ratio"] = startup_ratio
    summary["memory_ratio"] = memory_ratio
    summary["memory_settled_ratio"] = ours["pss_settled_mib_median"] / surf["pss_settled_mib_median"]

    print()
    rows = [
        (f"medians of {args.runs} interleaved runs", "vespera", "surf"),
        ("  start-up to load report (ms)", ours["startup_ms_median"], surf["startup_ms_median"]),
        ("  summed PSS at load (MiB)", ours["pss_mib_median"], surf["pss_mib_median"]),
        (f"  summed PSS {args.settle_seconds:g} s later (MiB)", ours["pss_settled_mib_median"],
         surf["pss_settled_mib_median"]),
        (f"  idle wake-ups in {args.idle_seconds:g} s", ours["idle_wakeups_median"],
         surf["idle_wakeups_median"]),
        ("    of them the main thread's", ours["idle_main_thread_wakeups_median"],
         surf["idle_main_thread_wakeups_median"]),
    ]
    for label, a, b in rows:
        cells = [f"{v:10.1f}" if isinstance(v, (int, float)) else f"{v:>10s}" for v in (a, b)]
        print(f"{label:36s}{cells[0]}{cells[1]}")
    print(f"start-up ratio vespera/surf: {startup_ratio:.3f} (goal <= 1.05: "
          f"{'met' if startup_ratio <= 1.05 else 'NOT met'})")
    print(f"memory ratio vespera/surf:   {memory_ratio:.3f} (goal <= 1.00: "
          f"{'met' if memory_ratio <= 1.0 else 'NOT met'}); "
          f"{args.settle_seconds:g} s later: {summary['memory_settled_ratio']:.3f}")
    if args.json:
        with open(args.json, "w") as f:
            json.dump(summary, f, indent=2)


if __name__ == "__main__":
    main()
