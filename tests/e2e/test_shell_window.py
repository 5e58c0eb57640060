"""The main window as a person meets it under X: title, size, place, minimum size, focus, and
closing it, which ends the application with status 0."""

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
        win.resize(300, 300)
        harness.wait_until(lambda: win.geometry().width != WIDTH, 3)
        g = win.geometry()
        self.assertGreaterEqual((g.width, g.height), (MIN_WIDTH, MIN_HEIGHT))
        self.assertGreaterEqual(g.height, MIN_HEIGHT)
        # Growing works, and the page follows the window.
        win.resize(1500, 1000)
        self.assertTrue(harness.wait_until(lambda: win.geometry().width == 1500, 5))
        self.assertTrue(app.alive())

    def test_closing_the_window_ends_the_app_with_status_0(self):
        app, win = self.start()
        win.close()
        self.assertEqual(app.wait_exit(20), 0, app.stderr())
        self.assertEqual(app.launches(), [])


if __name__ == "__main__":
    harness.unittest.main()
