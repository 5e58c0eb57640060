"""The link policy in the real window: what a click or window.open in a page hands to the
desktop's launcher (exactly, in order), what stays in the window, and that the page stays where
it was after every hand-off. Clicks are real X input (xdotool) on the page's elements."""

import time

import harness

APP = "https://localhost"
OTHER = "https://127.0.0.1"
# How long to wait for something that must not happen after a click has been seen.
SETTLE = 1.0


def launched(url):
    return ["open", "--", url]


class Navigation(harness.E2ETestCase):

    def open_page(self, path="/nav_links.html"):
        self.serve_home(path)
        self.app = self.start_app()
        self.win = self.app.wait_window()
        self.page = self.wait_report("load")["data"]
        self.expected = []

    def click(self, element, modifiers=(), rects=None, offset=(0, 0)):
        """Clicks the middle of the element and waits until the page has seen that click."""
        rect = (rects or self.page["rects"])[element]
        before = len(self.reports("click"))
        self.win.click_page(offset[0] + rect["x"], offset[1] + rect["y"],
                            self.page["innerWidth"], self.page["innerHeight"], modifiers=modifiers)
        if rects is None:
            harness.wait_until(lambda: len(self.reports("click")) > before, 10)
            seen = self.reports("click")[before:]
            self.assertTrue(seen, f"the page saw no click on {element}")
            self.assertEqual(seen[0]["data"]["id"], element)
            return seen[0]["data"]
        return None

    def expect_launch(self, url=None):
        """The launcher log after a step: one more call with `url`, or (None) nothing new."""
        if url is not None:
            self.expected.append(launched(url))
            harness.wait_until(lambda: len(self.app.launches()) >= len(self.expected), 10)
        time.sleep(SETTLE if url is None else 0.3)
        self.assertEqual(self.app.launches(), self.expected)

    def assert_page_stayed(self):
        """Still the first document at its first address: one load, never left, the route never
        requested from the server, and a click now still reaches the same document."""
        where = self.click("where")
        self.assertEqual(where["nonce"], self.page["nonce"])
        self.assertEqual(where["href"], self.page["href"])
        self.assertEqual(len(self.reports("load")), 1)
        self.assertEqual(self.reports("left"), [])
        self.assertEqual(self.requests("/__vx_external"), [])

    def test_clicks_on_other_origins_and_blank_links_are_handed_off_whatever_the_keys(self):
        self.open_page()
        self.assertTrue(self.page["flag"])
        other = OTHER + "/nav_target.html?via=click&q=a%20b"
        for keys in [(), ("ctrl",), ("shift",), ("alt",), ("ctrl", "shift")]:
            with self.subTest(keys=keys):
                seen = self.click("other", keys)
                self.assertTrue(seen["defaultPrevented"])
                self.expect_launch(other)
        steps = [
            ("other-self", OTHER + "/nav_target.html?via=self"),
            ("inner-span", OTHER + "/nav_target.html?via=inner"),
            ("same-blank", APP + "/nav_target.html?via=blank"),
            ("mailto", "mailto:someone@example.com?subject=Hello%20there"),
            ("tel", "tel:+1-555-0100"),
            # Routed like any other opaque origin; the policy opens nothing and the script never runs.
            ("js", None),
        ]
        for element, url in steps:
            with self.subTest(element=element):
                seen = self.click(element)
                self.assertTrue(seen["defaultPrevented"])
                self.expect_launch(url)
        self.assertEqual(self.reports("js-ran"), [])
        self.assert_page_stayed()
        self.assertEqual(self.reports("target-load"), [])

    def test_window_open_routes_its_url_and_always_returns_null(self):
        self.open_page()
        steps = [
            ("open-other", OTHER + "/nav_target.html?via=open"),
            ("open-relative", APP + "/nav_target.html?via=open-relative"),
            ("open-none", None),
            ("open-empty", None),
            ("open-blob", None),
            ("open-data", None),
            ("open-hostile", OTHER + "/a%20b%22c'd$(x)%60y%60?q=1&r=+%2B#frag"),
        ]
        for element, url in steps:
            with self.subTest(element=element):
                self.click(element)
                opened = self.wait_report("opened", lambda r: r["data"]["id"] == element)
                self.assertIsNone(opened["data"]["returned"])
                self.expect_launch(url)
        self.assert_page_stayed()

    def test_clicks_left_to_the_web_view_hand_nothing_off(self):
        self.open_page()
        steps = [
            # The engine treats "_BLANK" as a new window, which the shell does not open.
            ("same-upper", ()),
            # The URL-launching plug-in's own link script swallows this click.
            ("same-plain", ("shift",)),
            ("download", ()),
            ("blob-blank", ()),
            ("data-blank", ()),
        ]
        for element, keys in steps:
            with self.subTest(element=element, keys=keys):
                seen = self.click(element, keys)
                if element != "same-plain":
                    self.assertFalse(seen["defaultPrevented"])
                self.expect_launch(None)
        self.assert_page_stayed()
        self.assertEqual(self.reports("target-load"), [])

    def test_links_inside_frames_are_not_routed_by_the_page_script(self):
        self.open_page()
        frame = self.wait_report("frame-load")["data"]
        self.assertFalse(frame["flag"])
        self.assertTrue(frame["topFlag"])
        box = self.page["rects"]["frame"]
        offset = (box["left"] + 1, box["top"] + 1)  # inside the frame's 1px border
        # window.open in a frame is the engine's own: no window, nothing launched.
        self.click("frame-open", rects=frame["rects"], offset=offset)
        self.assertIsNone(self.wait_report("frame-opened")["data"]["returned"])
        self.expect_launch(None)
        # A mailto link navigates the frame; the policy hands it off and cancels.
        self.click("frame-mailto", rects=frame["rects"], offset=offset)
        self.expect_launch("mailto:frame@example.com")
        # A link to another origin is followed inside the frame.
        self.click("frame-other", rects=frame["rects"], offset=offset)
        loaded = self.wait_report("target-load")["data"]
        self.assertEqual(loaded["href"], OTHER + "/nav_target.html?via=frame")
        self.assertFalse(loaded["top"])
        self.expect_launch(None)
        self.assert_page_stayed()

    def assert_link_loads_in_the_window(self, element, href):
        self.open_page()
        seen = self.click(element)
        self.assertFalse(seen["defaultPrevented"])
        loaded = self.wait_report("target-load")["data"]
        self.assertEqual(loaded["href"], href)
        self.assertTrue(loaded["top"])
        self.expect_launch(None)

    def test_plain_same_origin_link_navigates_in_the_window(self):
        self.assert_link_loads_in_the_window("same-plain", APP + "/nav_target.html?via=plain")

    def test_download_link_of_another_origin_is_left_to_the_engine(self):
        # The engine ignores the download attribute across origins and follows the link; an
        # https page is allowed, so it loads in the window and nothing is handed off.
        self.assert_link_loads_in_the_window("download-other", OTHER + "/nav_target.html?via=download-other")

    def test_plain_blob_link_is_followed_by_the_web_view(self):
        self.open_page()
        seen = self.click("blob-plain")
        self.assertFalse(seen["defaultPrevented"])
        self.wait_report("left")
        self.expect_launch(None)

    def test_plain_data_link_is_left_to_the_web_view(self):
        # The policy allows it; the engine itself refuses an HTML data: document at the top
        # level, so the page stays. Either way nothing is handed off.
        self.open_page()
        seen = self.click("data-plain")
        self.assertFalse(seen["defaultPrevented"])
        self.expect_launch(None)
        self.assert_page_stayed()

    def test_page_of_another_host_keeps_its_own_window_open_and_links(self):
        self.server.add_redirect("/", OTHER + "/nav_other.html")
        self.app = self.start_app()
        self.win = self.app.wait_window()
        page = self.wait_report("other-load")["data"]
        self.assertEqual(page["href"], OTHER + "/nav_other.html")
        self.assertEqual(page["flag"], "undefined")
        self.assertTrue(page["nativeOpen"])
        self.win.click_page(page["link"]["x"], page["link"]["y"], page["innerWidth"], page["innerHeight"])
        loaded = self.wait_report("target-load")["data"]
        self.assertEqual(loaded["href"], APP + "/nav_target.html?via=other-host")
        self.assertEqual(self.app.launches(), [])

    def test_http_frame_is_handed_off_and_https_frame_of_another_origin_loads(self):
        self.serve_home("/nav_frames.html")
        self.app = self.start_app()
        self.app.wait_window()
        first = self.wait_report("load")["data"]
        self.assertTrue(self.app.wait_launch(timeout=15), self.app.stderr())
        loaded = self.wait_report("target-load")["data"]
        self.assertEqual(loaded["href"], OTHER + "/nav_target.html?via=https-frame")
        self.assertEqual(loaded["origin"], OTHER)
        self.assertFalse(loaded["top"])
        time.sleep(SETTLE)
        self.assertEqual(self.app.launches(), [launched("http://localhost/nav_http_frame.html?x=1")])
        # The top document is still the first one.
        count = len(self.reports("alive"))
        self.assertTrue(harness.wait_until(lambda: len(self.reports("alive")) > count, 5))
        self.assertEqual({r["data"]["nonce"] for r in self.reports("alive")}, {first["nonce"]})
        self.assertEqual(len(self.reports("load")), 1)


if __name__ == "__main__":
    harness.unittest.main()
