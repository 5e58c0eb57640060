"""The process around the window: standard descriptors, signals, thread names, and how a
failed start ends."""

import os
import signal

import harness

SETUP_FAILURE_REPORT = ("Failed to setup app: error encountered during setup hook: "
                        "the probe's setup step failed")


def descriptor(pid, fd):
    """(target of /proc/PID/fd/FD, access mode) of one descriptor of a running process."""
    target = os.readlink(f"/proc/{pid}/fd/{fd}")
    with open(f"/proc/{pid}/fdinfo/{fd}") as f:
        flags = next(int(line.split()[1], 8) for line in f if line.startswith("flags:"))
    return target, flags & os.O_ACCMODE


def status_field(pid, name):
    with open(f"/proc/{pid}/status") as f:
        return next(line.split(":", 1)[1].strip() for line in f if line.startswith(name + ":"))


class Process(harness.E2ETestCase):

    def test_closed_standard_descriptors_are_reopened_on_dev_null(self):
        for closed in [(0,), (1,), (2,), (0, 1, 2)]:
            with self.subTest(closed=closed):
                self.serve_home("/loaded.html")
                app = self.start_app(closed_fds=closed)
                app.wait_window()
                self.wait_report("load")
                for fd in range(3):
                    target, mode = descriptor(app.pid, fd)
                    if fd in closed:
                        self.assertEqual((target, mode), ("/dev/null", os.O_RDWR), f"fd {fd}")
                    elif fd != 0:  # the harness gives standard input /dev/null itself
                        self.assertTrue(target.endswith(".txt"), f"fd {fd}: {target}")
                win = app.wait_window()
                win.close()
                self.assertEqual(app.wait_exit(20), 0)
                self.server.clear()

    def test_process_is_prepared_before_the_window(self):
        self.serve_home("/loaded.html")
        app = self.start_app()
        app.wait_window()
        # SIGPIPE is ignored, so a write to a closed pipe is an error, not the end of the process.
        ignored = int(status_field(app.pid, "SigIgn"), 16)
        self.assertTrue(ignored & (1 << (signal.SIGPIPE - 1)))
        # The main thread is named "main"; the context thread has ended before the window.
        with open(f"/proc/{app.pid}/comm") as f:
            self.assertEqual(f.read().strip(), "main")
        names = []
        for tid in os.listdir(f"/proc/{app.pid}/task"):
            with open(f"/proc/{app.pid}/task/{tid}/comm") as f:
                names.append(f.read().strip())
        self.assertNotIn("build-context", names)

    def test_failed_setup_step_aborts_with_its_report(self):
        probe = os.environ.get("VESPERA_SETUP_FAILURE_PROBE")
        if not probe:
            self.skipTest("VESPERA_SETUP_FAILURE_PROBE is not set (ctest sets it)")
        app = self.start_app(app_path=probe)
        status = app.wait_exit(30)
        self.assertEqual(status, -signal.SIGABRT, app.stderr())
        stderr = app.stderr()
        self.assertIn(SETUP_FAILURE_REPORT + "\n", stderr)
        self.assertIn("fatal error on thread 'main'", stderr)


if __name__ == "__main__":
    harness.unittest.main()
