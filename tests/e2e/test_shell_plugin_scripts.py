"""The plug-ins' page scripts under real clicks: the URL-launching plug-in's link script and the
drag regions. Their commands are refused, so each shows as a cancelled click and an unhandled
rejection with the refusal text, and nothing is opened or moved."""

import harness

OPEN_URL_REFUSAL = "Command plugin:opener|open_url not allowed by ACL"
DRAG_REFUSAL = "Command plugin:window|start_dragging not allowed by ACL"
ZOOM_REFUSAL = "Command plugin:window|internal_toggle_maximize not allowed by ACL"


class PluginScripts(harness.E2ETestCase):

    def open_page(self, home):
        self.serve_home(home)
        app = self.start_app()
        win = app.wait_window()
        layout = self.wait_report("layout")["data"]
        return app, win, layout

    def click_link(self, win, layout, element_id, modifiers=()):
        point = layout["rects"][element_id]
        before = len(self.reports("click"))
        win.click_page(point["x"], point["y"], layout["innerWidth"], layout["innerHeight"],
                       modifiers=modifiers)
        clicks = harness.wait_until(lambda: self.reports("click")[before:], 10)
        self.assertTrue(clicks, f"the page saw no click on {element_id}")
        return clicks[0]["data"]

    def check_clicks(self, win, layout, cases):
        """Clicks each case's element; returns how many the link script cancelled."""
        cancelled = 0
        for element_id, modifiers, expect_cancel in cases:
            with self.subTest(link=element_id, modifiers=modifiers):
                data = self.click_link(win, layout, element_id, modifiers)
                self.assertEqual(data["id"], element_id)
                self.assertEqual(data["defaultPrevented"], expect_cancel)
            cancelled += expect_cancel
        return cancelled

    def test_link_script_on_a_page_of_another_host(self):
        # The program's page script stands aside on other hosts: the link script alone decides.
        app, win, layout = self.open_page("https://127.0.0.1/shell_links.html")
        cases = [
            ("blank-https", (), True),
            ("plain-https", (), False),
            ("plain-https", ("ctrl",), True),
            ("plain-https", ("shift",), True),
            ("blank-https", ("alt",), False),
            ("same-origin", ("ctrl",), True),
            ("same-origin", (), False),
            ("blank-upper", (), False),
            ("blank-ftp", (), False),
            ("blank-mailto", (), True),
            ("blank-tel", (), True),
            ("blank-javascript", (), False),
            ("blank-download", (), True),
            ("blank-nohref", (), False),
            ("nested-inner", (), True),
            ("shadow-blank", (), True),
        ]
        cancelled = self.check_clicks(win, layout, cases)
        # Every cancelled click sent the open command, which was refused; nothing else was.
        rejections = self.wait_report_count("rejection", cancelled)
        self.assertEqual({r["data"]["reason"] for r in rejections}, {OPEN_URL_REFUSAL})
        self.assertEqual(app.launches(), [])

    def test_link_script_follows_the_base_target(self):
        app, win, layout = self.open_page("https://127.0.0.1/shell_links.html?base=1")
        cases = [
            ("plain-https", (), True),
            ("same-origin", (), True),
            ("blank-upper", (), False),
        ]
        cancelled = self.check_clicks(win, layout, cases)
        self.wait_report_count("rejection", cancelled)

    def test_link_script_on_the_apps_own_page(self):
        # Here the program's page script routes _blank and other-origin links first; the link
        # script cancels what it leaves: same-origin links with Control or Shift, shadow links.
        app, win, layout = self.open_page("/shell_links.html")
        cases = [
            ("same-origin", (), False),
            ("same-origin", ("shift",), True),
            ("same-origin", ("ctrl",), True),
        ]
        cancelled = self.check_clicks(win, layout, cases)
        rejections = self.wait_report_count("rejection", cancelled)
        self.assertEqual({r["data"]["reason"] for r in rejections}, {OPEN_URL_REFUSAL})
        self.assertEqual(app.launches(), [])

    def test_drag_region_presses_belong_to_the_shell(self):
        app, win, layout = self.open_page("/shell_drag.html")
        before = win.geometry()
        size = (layout["innerWidth"], layout["innerHeight"])

        # A press outside the region is the page's.
        win.click_page(200, 450, *size)
        self.assertFalse(self.wait_report("document-mousedown")["data"]["defaultPrevented"])
        self.wait_report("window-mousedown")
        self.server.clear()

        # A press in the region: the element's own listener runs first, the document's and the
        # window's later listeners never see it, and the shell is asked to drag the window.
        win.click_page(200, 150, *size)
        self.assertEqual(self.wait_report("rejection")["data"]["reason"], DRAG_REFUSAL)
        self.wait_report("element-mousedown")
        self.assert_no_report("document-mousedown", within=1.0)
        self.assertEqual(self.reports("window-mousedown"), [])
        self.server.clear()

        # A double click: a drag for the first press, the zoom on the second release.
        win.click_page(200, 150, *size, repeat=2)
        rejections = self.wait_report_count("rejection", 2)
        self.assertEqual(sorted(r["data"]["reason"] for r in rejections),
                         sorted([DRAG_REFUSAL, ZOOM_REFUSAL]))
        self.assertEqual(self.reports("document-mousedown"), [])

        # Refused: the window neither moved nor changed its size.
        after = win.geometry()
        self.assertEqual((after.x, after.y, after.width, after.height),
                         (before.x, before.y, before.width, before.height))


if __name__ == "__main__":
    harness.unittest.main()
