"""Mouse buttons 4 and 5 (X11 buttons 8 and 9): the page's events, then back or forward."""

import time

import harness


class WebviewSideButtonTest(harness.E2ETestCase):
    def start_on_buttons_page(self, query=""):
        self.serve_home("/webview_buttons.html" + query)
        app = self.start_app()
        window = app.wait_window()
        ready = self.wait_report("buttons-ready")["data"]
        self.assertEqual(ready["length"], 3)
        return app, window, ready

    def side_click(self, window, ready, button):
        before = len(self.reports("button-event"))
        window.click_page(200, 150, ready["width"], ready["height"], button=button)
        harness.wait_until(lambda: len(self.reports("button-event")) >= 2 + before, 5)

    def events(self):
        # Reports may reach the server out of order; the page numbers them.
        return sorted((r["data"] for r in self.reports("button-event")), key=lambda e: e["seq"])

    def test_button_8_goes_back_and_9_forward(self):
        app, window, ready = self.start_on_buttons_page()
        self.side_click(window, ready, 8)
        back = self.wait_report("history")["data"]
        self.assertEqual(back["step"], 2)  # one step: the engine did not go back as well
        down, up = self.events()[:2]
        self.assertEqual((down["type"], down["button"]), ("mousedown", 3))
        self.assertEqual((up["type"], up["button"]), ("mouseup", 3))
        self.assertEqual(down["buttons"], 8)
        self.assertEqual(up["buttons"], 0)
        for event in (down, up):
            self.assertEqual((event["clientX"], event["clientY"]), (200, 150))
            self.assertEqual(event["screenX"], event["screenXBase"] + 200)
            self.assertEqual(event["target"], "pad")
            self.assertEqual(event["detail"], 1)
            self.assertTrue(event["cancelable"] and event["composed"])
            self.assertFalse(event["ctrlKey"] or event["shiftKey"] or event["altKey"])
        # Nothing else reached the page: no click, no auxclick, no engine events for button 8.
        self.assertEqual([e["type"] for e in self.events()], ["mousedown", "mouseup"])

        self.server.clear()
        self.side_click(window, ready, 9)
        forward = self.wait_report("history")["data"]
        self.assertEqual(forward["step"], 3)
        self.assertEqual([(e["type"], e["button"]) for e in self.events()],
                         [("mousedown", 4), ("mouseup", 4)])

    def test_modifiers_reach_the_page(self):
        app, window, ready = self.start_on_buttons_page()
        before = len(self.reports("button-event"))
        window.click_page(200, 150, ready["width"], ready["height"], button=8, modifiers=("ctrl", "shift"))
        harness.wait_until(lambda: len(self.reports("button-event")) >= 2 + before, 5)
        for event in self.events()[:2]:
            self.assertTrue(event["ctrlKey"] and event["shiftKey"], event)
            self.assertFalse(event["altKey"], event)

    def test_a_double_click_counts_and_goes_back_twice(self):
        app, window, ready = self.start_on_buttons_page()
        window.click_page(200, 150, ready["width"], ready["height"], button=8, repeat=2)
        harness.wait_until(lambda: len(self.reports("button-event")) >= 4, 5)
        steps = harness.wait_until(lambda: len(self.reports("history")) >= 2 and self.reports("history"), 5)
        self.assertTrue(steps, "no two history steps")
        self.assertEqual(sorted(r["data"]["step"] for r in steps), [1, 2])
        time.sleep(0.5)
        self.assertEqual([(e["type"], e["detail"]) for e in self.events()],
                         [("mousedown", 1), ("mouseup", 1), ("mousedown", 2), ("mouseup", 2)])

    def test_a_cancelled_mouseup_stays(self):
        app, window, ready = self.start_on_buttons_page("?cancel=1")
        self.side_click(window, ready, 8)
        self.assertEqual([(e["type"], e["button"]) for e in self.events()],
                         [("mousedown", 3), ("mouseup", 3)])
        self.assert_no_report("history", within=2.0)

    def test_primary_button_behaves_as_usual(self):
        app, window, ready = self.start_on_buttons_page()
        window.click_page(200, 150, ready["width"], ready["height"], button=1)
        got = harness.wait_until(lambda: len(self.reports("button-event")) >= 3, 5)
        self.assertTrue(got)
        events = self.events()
        self.assertEqual([e["type"] for e in events], ["mousedown", "mouseup", "click"])
        self.assertTrue(all(e["isTrusted"] and e["button"] == 0 for e in events))
        self.assert_no_report("history", within=1.0)


if __name__ == "__main__":
    raise SystemExit(harness.main(["-v", __name__]))
