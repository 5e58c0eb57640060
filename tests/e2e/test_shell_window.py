"""The main window as a person meets it under X: title, size, place, minimum size, focus, and
closing it, which ends the application with status 0."""

import time

import harness

SCREEN_WIDTH, SCREEN_HEIGHT = 1920, 1080
WIDTH, HEIGHT = 1280, 840
MIN_WIDTH, MIN_HEIGHT = 420, 640


class MainWindow(harness.E2ETestCase):

    def start(self):
        self.serve_home("/loaded.html")
        app = self.start_app()
        win = app.wait_window()
        self.wait_report("load")
        return app, win

    def test_window_is_vespera_at_1280_by_840_centred(self):
        app, win = self.start()
        self.assertEqual(len(app.windows()), 1)
        # The page's own title ("Loaded") does not replace the window's.
        self.assertEqual(win.title(), "Vespera")
        g = win.geometry()
        self.assertEqual((g.width, g.height), (WIDTH, HEIGHT))
        self.assertEqual((g.x, g.y), ((SCREEN_WIDTH - WIDTH) // 2, (SCREEN_HEIGHT - HEIGHT) // 2))
        self.assertEqual(win.min_size(), (MIN_WIDTH, MIN_HEIGHT))
        self.assertEqual(int(win.xdotool("getwindowfocus").strip()), win.xid)
        self.screenshot("window")

    def test_window_is_not_made_smaller_than_its_minimum(self):
        app, win = self.start()
        # Asked for less, the window settles at its minimum (there is no window manager here to
        # read the hints, so this is the toolkit's own doing).
        def size():
            g = win.geometry()
            return g.width, g.height
        win.resize(300, 300)
        harness.wait_until(lambda: size() == (MIN_WIDTH, MIN_HEIGHT), 5)
        time.sleep(0.5)
        self.assertEqual(size(), (MIN_WIDTH, MIN_HEIGHT))
        # Growing has no upper limit.
        win.resize(1800, 1000)
        harness.wait_until(lambda: size() == (1800, 1000), 5)
        self.assertEqual(size(), (1800, 1000))
        self.assertTrue(app.alive())

    def test_closing_the_window_ends_the_app_with_status_0(self):
        app, win = self.start()
        engine = app.descendants()[1:]
        self.assertTrue(engine, "the engine's processes were not found")
        win.close()
        self.assertEqual(app.wait_exit(20), 0, app.stderr())
        # The engine's processes end with it.
        harness.wait_until(lambda: not any(harness.pid_running(p) for p in engine), 10)
        self.assertEqual([p for p in engine if harness.pid_running(p)], [])
        self.assertEqual(app.launches(), [])


if __name__ == "__main__":
    harness.unittest.main()
