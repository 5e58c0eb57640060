"""Input that reaches the web view: file inputs and drags onto the window."""

import os
import shutil
import subprocess
import tempfile
import time

import harness

TOOLS_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tools")


def requests_probe():
    """The bare window with the request handlers (tests/shell_gtk), next to the app's build."""
    explicit = os.environ.get("VESPERA_REQUESTS_PROBE")
    if explicit:
        return explicit
    app = os.environ.get("VESPERA_APP", "")
    build = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(app))))
    path = os.path.join(build, "tests", "webview_requests_probe")
    return path if os.path.exists(path) else None


class WebviewFileChooserTest(harness.E2ETestCase):
    def open_chooser(self, which):
        self.serve_home("/webview_files.html")
        app = self.start_app()
        window = app.wait_window()
        ready = self.wait_report("files-ready")["data"]
        folder = os.path.join(app.dir, "pick")
        os.makedirs(folder)
        for name in ("a.txt", "b.png", "c.pdf"):
            with open(os.path.join(folder, name), "w") as f:
                f.write(name)
        window.click_page(ready[which]["x"], ready[which]["y"], ready["width"], ready["height"])
        dialog = harness.wait_until(
            lambda: next((w for w in app.windows() if w.xid != window.xid), None), 10)
        self.assertIsNotNone(dialog, "no file chooser appeared")
        return app, window, dialog, folder

    def choose_all_in(self, dialog, folder):
        """Opens the folder by its typed path, selects what can be selected, and confirms."""
        dialog.focus()
        for step in (("key", "ctrl+l"), ("type", folder + "/"), ("key", "Return"),
                     ("key", "ctrl+a"), ("key", "Return")):
            dialog.xdotool(*step)
            time.sleep(0.7)

    def test_chooser_selects_several_files_only_when_the_input_allows_it(self):
        for which, expected in (("many", ["a.txt", "b.png", "c.pdf"]), ("one", None)):
            with self.subTest(input=which):
                self.server.clear()
                app, window, dialog, folder = self.open_chooser(which)
                self.screenshot(f"chooser-{which}")
                self.choose_all_in(dialog, folder)
                report = self.wait_report("files")["data"]
                self.assertEqual(report["id"], which)
                if expected is None:
                    # One file, of any type: the input's accept="image/png" is not enforced.
                    self.assertEqual(len(report["names"]), 1, report)
                else:
                    self.assertEqual(report["names"], expected)
                app.stop()

    def test_cancel_gives_no_files(self):
        app, window, dialog, folder = self.open_chooser("many")
        dialog.focus()
        dialog.xdotool("key", "Escape")
        report = self.wait_report("files-cancel")["data"]
        self.assertEqual(report, {"id": "many", "count": 0})
        self.assert_no_report("files", within=1.0)
        # The window is usable again: the chooser released it.
        self.assertTrue(app.alive())


class WebviewDragTest(harness.E2ETestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.tools = tempfile.mkdtemp(prefix="vespera-drag-")
        cls.drag_source = os.path.join(cls.tools, "drag_source")
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", "gtk+-3.0"], check=True,
                               capture_output=True, text=True).stdout.split()
        subprocess.run(["cc", "-o", cls.drag_source, os.path.join(TOOLS_DIR, "drag_source.c"), *flags],
                       check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tools, ignore_errors=True)
        super().tearDownClass()

    def drag_file_onto(self, app_path=None, args=()):
        """Starts the app on the drop page and drags a file from the drag source onto it."""
        self.serve_home("/webview_drop.html")
        app = self.start_app(app_path=app_path, args=args)
        window = app.wait_window()
        ready = self.wait_report("drop-ready")["data"]
        dropped = os.path.join(app.dir, "dropped file.txt")
        with open(dropped, "w") as f:
            f.write("dropped")
        source = self.session.start_app(app_path=self.drag_source, args=(dropped,))
        source_window = source.wait_window()
        harness.wait_until(lambda: "ready" in source.stdout(), 10)
        g = window.geometry()
        dx, dy = window.page_offset(ready["width"], ready["height"])
        target_x, target_y = g.x + dx + 300, g.y + dy + 200
        s = source_window.geometry()
        steps = [("mousemove", "--sync", str(s.x + 100), str(s.y + 100)), ("mousedown", "1")]
        for i in range(1, 21):
            x = s.x + 100 + (target_x - s.x - 100) * i // 20
            y = s.y + 100 + (target_y - s.y - 100) * i // 20
            steps.append(("mousemove", str(x), str(y)))
        steps += [("mousemove", str(target_x + 5), str(target_y + 5)),
                  ("mousemove", str(target_x), str(target_y))]
        for step in steps:
            window.xdotool(*step)
            time.sleep(0.05)
        time.sleep(0.5)
        window.xdotool("mouseup", "1")
        time.sleep(1.5)
        return app, dropped, (target_x - g.x - dx, target_y - g.y - dy)

    def test_a_dragged_file_reaches_no_page_listener(self):
        app, dropped, _ = self.drag_file_onto()
        self.screenshot("after-drop", settle=0.5)
        self.assertEqual(self.reports("page-drag"), [])
        self.assertTrue(app.alive())
        # The page is still the drop page: the file was neither opened nor inserted.
        self.assertEqual(self.requests("/webview_drop.html")[1:], [])

    def test_the_shell_receives_enter_over_and_drop_with_the_paths(self):
        probe = requests_probe()
        if probe is None:
            self.skipTest("webview_requests_probe is not built")
        cert = os.path.join(os.path.dirname(harness.cert_paths()[0]), "cert.pem")
        app, dropped, (x, y) = self.drag_file_onto(
            app_path=probe, args=(cert, "https://localhost/", "localhost"))
        lines = [line.split(" ", 4) for line in app.stdout().splitlines() if line.startswith("drag ")]
        kinds = [line[1] for line in lines]
        self.assertEqual(kinds[0], "enter", kinds)
        self.assertIn("over", kinds)
        self.assertEqual(kinds[-1], "drop", kinds)
        self.assertNotIn("leave", kinds)
        enter, drop = lines[0], lines[-1]
        self.assertEqual(enter[4], dropped)
        self.assertEqual(drop[4], dropped)
        self.assertLessEqual(abs(int(drop[2]) - x), 2)
        self.assertLessEqual(abs(int(drop[3]) - y), 2)
        self.assertEqual(self.reports("page-drag"), [])


if __name__ == "__main__":
    raise SystemExit(harness.main(["-v", __name__]))
