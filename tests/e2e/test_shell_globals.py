"""The shell's page scripts in the documents of the window: everything in top-level documents of
any host, nothing in frames of any kind."""

import harness

SHELL_GLOBALS = ["__VESPERA_MESSAGE_PORT__", "__VESPERA_SHELL__", "__VESPERA_INTERNALS__",
                 "__VESPERA_EVENT_PLUGIN_INTERNALS__"]
PRINT_REFUSAL = "Command plugin:webview|print not allowed by ACL"


class ShellGlobals(harness.E2ETestCase):

    def load_probe(self, home):
        self.serve_home(home)
        app = self.start_app()
        app.wait_window()
        return app, self.wait_report("top-globals").get("data")

    def test_top_documents_of_every_host_get_the_shell_scripts(self):
        # The application's own host, and another host (where the program's page script stands
        # aside but the shell's scripts still run).
        cases = [
            ("https://localhost/shell_globals.html", "https://localhost", True),
            ("https://127.0.0.1/shell_globals.html", "https://127.0.0.1", None),
        ]
        for home, origin, desktop_flag in cases:
            with self.subTest(home=home):
                self.server.clear()
                app, data = self.load_probe(home)
                self.assertEqual(data["origin"], origin)
                for name in SHELL_GLOBALS:
                    self.assertTrue(data["globals"]["present"][name], name)
                self.assertFalse(data["globals"]["nativePrint"])
                top = data["top"]
                self.assertIs(top["flag"], True)
                self.assertIs(top["flagWritable"], False)
                self.assertIs(top["flagConfigurable"], False)
                self.assertIs(top["portFrozen"], True)
                self.assertEqual(top["portPost"], "function")
                for name, kind in top["api"].items():
                    self.assertEqual(kind, "function", name)
                self.assertEqual(top["metadata"], {
                    "currentWindow": {"label": "main"},
                    "currentWebview": {"windowLabel": "main", "label": "main"}})
                self.assertEqual(top["osName"], "linux")
                self.assertEqual(top["assetUrl"], "vespera-asset://localhost/%2Ftmp%2Fa%20b%23c.png")
                self.assertEqual(top["pathEntry"], {"sep": "/", "delimiter": ":"})
                self.assertEqual(top["removal"], {"received": ["first"], "tableEntry": False,
                                                  "callbackKept": False})
                self.assertEqual(top["print"], {"ok": False, "value": PRINT_REFUSAL})
                self.assertIs(top["objectPrototypeFrozen"], False)
                self.assertEqual(top.get("desktopFlag"), desktop_flag)
                self.assertEqual(app.launches(), [])
                app.stop()

    def test_frames_get_none_of_them(self):
        app, data = self.load_probe("/shell_globals.html")
        frames = {r["data"]["where"]: r["data"] for r in
                  [self.wait_report("frame-globals", lambda r, w=w: r["data"]["where"] == w)
                   for w in ("same-origin", "cross-origin")]}
        self.assertEqual(frames["cross-origin"]["origin"], "https://127.0.0.1")
        observed = {"same-origin": frames["same-origin"]["globals"],
                    "cross-origin": frames["cross-origin"]["globals"],
                    "srcdoc": data["srcdoc"], "about:blank": data["blank"]}
        for where, globals_ in observed.items():
            with self.subTest(frame=where):
                self.assertEqual(globals_["present"], {name: False for name in
                                                       SHELL_GLOBALS + ["__VX_DESKTOP__"]})
                self.assertTrue(globals_["nativePrint"])


if __name__ == "__main__":
    harness.unittest.main()
