"""The command bridge as pages meet it: the run's key, the refusal texts, the calls that get no
answer, frames, and bodies that no page should send."""

import json

import harness

Z85_ALPHABET = set("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#")
KEY_PATTERN = rb'var invokeKey = "([^"]*)";'
CHANNEL_FETCH = "plugin:__vespera_channel__|fetch"
NO_ANSWER_MS = 3000


def acl(command):
    return f"Command {command} not allowed by ACL"


def not_found(name):
    return f"Command {name} not found"


def wrong_key(key):
    """A key of the right form that is not this run's."""
    return ("0" if key[0] != "0" else "1") + key[1:]


class Bridge(harness.E2ETestCase):

    def start_with_plan(self, home, plan=None):
        """Starts the app on `home`; returns the app and its key. The plan, when given, is
        served at once; otherwise the test serves it with serve_plan (after reading the key)."""
        self.serve_home(home)
        if plan is not None:
            self.serve_plan(plan)
        app = self.start_app()
        app.wait_window()
        return app, self.read_key(app)

    def serve_plan(self, plan):
        self.server.add_page("/shell_bridge_plan.json", json.dumps(plan), "application/json")

    def read_key(self, app):
        """The key as the app filled it into the transport script. Freed copies of the script
        may linger in the heap with allocator data written over a few bytes; only copies of
        printable text count."""
        def printable_keys():
            return {k for k in app.find_in_memory(KEY_PATTERN) if all(0x20 <= b < 0x7F for b in k)}
        keys = harness.wait_until(printable_keys, 10, 0.2)
        self.assertTrue(keys, "the filled transport script is not in the app's memory")
        self.assertEqual(len(keys), 1, keys)
        return keys.pop().decode("ascii")

    def results(self, kind="bridge", predicate=None, timeout=30):
        report = self.wait_report(kind, predicate, timeout)
        return {r["id"]: r for r in report["data"]["results"]}

    def test_key_is_twenty_z85_characters_and_new_at_every_start(self):
        keys = []
        for _ in range(2):
            app, key = self.start_with_plan("/loaded.html")
            self.assertEqual(len(key), 20, key)
            self.assertLessEqual(set(key), Z85_ALPHABET, key)
            keys.append(key)
            app.stop()
        self.assertNotEqual(keys[0], keys[1])

    def test_refusal_texts_on_the_apps_own_page(self):
        commands = [
            # The URL-launching plug-in and the core modules: refused by access control.
            ("plugin:opener|open_url", {"url": "https://example.org/"}, acl("plugin:opener|open_url")),
            ("plugin:opener|open_path", {"path": "/tmp"}, acl("plugin:opener|open_path")),
            ("plugin:opener|reveal_item_in_dir", {"path": "/tmp"}, acl("plugin:opener|reveal_item_in_dir")),
            ("plugin:window|start_dragging", {}, acl("plugin:window|start_dragging")),
            ("plugin:window|set_title", {"title": "x"}, acl("plugin:window|set_title")),
            ("plugin:webview|print", {}, acl("plugin:webview|print")),
            ("plugin:path|join", {"paths": ["a", "b"]}, acl("plugin:path|join")),
            ("plugin:event|listen", {"event": "x"}, acl("plugin:event|listen")),
            ("plugin:app|version", {}, acl("plugin:app|version")),
            ("plugin:menu|new", {}, acl("plugin:menu|new")),
            # Plug-in texts without a command, with extra parts, or naming no plug-in.
            ("plugin:opener", {}, acl("plugin:opener")),
            ("plugin:opener|open_url|extra", {}, acl("plugin:opener|open_url|extra")),
            ("plugin:nosuch|thing", {}, acl("plugin:nosuch|thing")),
            # Application commands from the application's own page: passed on, and not found.
            ("greet", {"name": "x"}, not_found("greet")),
            ("Plugin:opener|open_url", {}, not_found("Plugin:opener|open_url")),
            ("", {}, not_found("")),
        ]
        calls = [{"id": i, "via": "invoke", "cmd": c, "args": a} for i, (c, a, _) in enumerate(commands)]
        calls.append({"id": "channel", "via": "invoke", "cmd": CHANNEL_FETCH, "args": {"id": 1}})
        app, _ = self.start_with_plan("/shell_bridge.html", {"calls": calls})
        results = self.results()
        for i, (command, _, text) in enumerate(commands):
            with self.subTest(command=command):
                self.assertEqual(results[i], {"id": i, "settled": True, "ok": False, "value": text})
        # The channel's fetch command passes access control and reaches the channel plug-in.
        self.assertTrue(results["channel"]["settled"], results["channel"])
        self.assertNotEqual(results["channel"].get("value"), acl(CHANNEL_FETCH))
        self.assertEqual(app.launches(), [])
        self.assertTrue(app.alive())

    def test_refusal_texts_on_a_page_of_another_host(self):
        commands = [
            ("greet", acl("greet")),
            ("plugin:opener|open_url", acl("plugin:opener|open_url")),
            ("plugin:webview|print", acl("plugin:webview|print")),
        ]
        calls = [{"id": c, "via": "invoke", "cmd": c, "args": {}} for c, _ in commands]
        self.start_with_plan("https://127.0.0.1/shell_bridge.html", {"calls": calls})
        results = self.results()
        for command, text in commands:
            with self.subTest(command=command):
                self.assertEqual(results[command]["value"], text)

    def test_only_calls_with_this_runs_key_are_answered(self):
        app, key = self.start_with_plan("/shell_bridge.html")
        other = wrong_key(key)
        calls = [
            {"id": "wire-key", "via": "fetch", "cmd": "greet", "key": key},
            {"id": "wire-acl", "via": "fetch", "cmd": "plugin:opener|open_url", "key": key,
             "args": {"url": "https://example.org/"}},
            {"id": "wire-wrong", "via": "fetch", "cmd": "greet", "key": other},
            {"id": "wire-none", "via": "fetch", "cmd": "greet", "key": None},
            {"id": "wire-empty", "via": "fetch", "cmd": "greet", "key": ""},
            {"id": "port-key", "via": "port", "cmd": "greet", "key": key},
            {"id": "port-wrong", "via": "port", "cmd": "greet", "key": other, "waitMs": NO_ANSWER_MS},
            {"id": "port-none", "via": "port", "cmd": "greet", "key": None, "waitMs": NO_ANSWER_MS},
            {"id": "port-wrong-acl", "via": "port", "cmd": "plugin:opener|open_url", "key": other,
             "args": {"url": "https://example.org/"}, "waitMs": NO_ANSWER_MS},
        ]
        self.serve_plan({"calls": calls})
        results = self.results()
        # With the key the shell answers, over its protocol and over the message port alike.
        self.assertEqual((results["wire-key"]["status"], json.loads(results["wire-key"]["text"])),
                         (400, not_found("greet")))
        self.assertEqual(json.loads(results["wire-acl"]["text"]), acl("plugin:opener|open_url"))
        self.assertEqual(results["port-key"], {"id": "port-key", "settled": True, "ok": False,
                                               "value": not_found("greet")})
        # Without it: no answer at all. The protocol request fails without a response, and a
        # message-port call never settles.
        for name in ("wire-wrong", "wire-none", "wire-empty"):
            with self.subTest(call=name):
                self.assertTrue(results[name].get("network"), results[name])
                self.assertNotIn("status", results[name])
        for name in ("port-wrong", "port-none", "port-wrong-acl"):
            with self.subTest(call=name):
                self.assertEqual(results[name], {"id": name, "settled": False})
        self.assertTrue(app.alive())

    def test_frames_are_judged_by_their_own_address(self):
        # Frames receive no key. Even one that has it (here given by the test) is judged by its
        # own address, so a frame of another host gets no application command.
        app, key = self.start_with_plan("/shell_bridge.html")
        frame_calls = [
            {"id": "with-key", "via": "fetch", "cmd": "greet", "key": key},
            {"id": "without-key", "via": "fetch", "cmd": "greet", "key": None},
            {"id": "port-without-key", "via": "port", "cmd": "greet", "key": None,
             "waitMs": NO_ANSWER_MS},
        ]
        self.serve_plan({"calls": [], "frameCalls": frame_calls, "frames": [
            {"url": "/shell_bridge.html?frame=same"},
            {"url": "https://127.0.0.1/shell_bridge.html?frame=cross"}]})
        expected = {"same": not_found("greet"), "cross": acl("greet")}
        for frame, text in expected.items():
            with self.subTest(frame=frame):
                results = self.results("bridge-frame", lambda r, f=frame: r["data"]["frame"] == f)
                self.assertEqual(json.loads(results["with-key"]["text"]), text)
                self.assertTrue(results["without-key"].get("network"), results["without-key"])
                self.assertEqual(results["port-without-key"]["settled"], False)
        self.assertTrue(app.alive())

    def test_hostile_calls_neither_crash_nor_stall_the_shell(self):
        app, key = self.start_with_plan("/shell_bridge.html")
        hostile = [
            {"id": "bad-json", "body": "{\"url\": "},
            {"id": "not-object", "body": "[1, 2, 3]"},
            {"id": "bad-utf8-body", "bodyBytes": [0x7B, 0x22, 0xFF, 0xFE, 0x22, 0x7D]},
            {"id": "bad-utf8-command", "path": "gr%FF%FEeet"},
            {"id": "huge-command", "path": "x" * 20000},
            {"id": "huge-body", "bodyRepeat": {"text": "a", "times": 3 << 20}},
            {"id": "deep-json", "body": "[" * 100000 + "]" * 100000},
            {"id": "empty-body", "body": ""},
        ]
        calls = [dict(call, via="fetch", cmd="greet", key=key) for call in hostile]
        self.serve_plan({"calls": calls})
        results = self.results(timeout=60)
        for call in hostile:
            with self.subTest(call=call["id"]):
                result = results[call["id"]]
                # Each gets a refusal or no answer; none is taken for a successful call.
                self.assertTrue(result["settled"], result)
                self.assertNotEqual(result.get("status"), 200, result)
        self.assertTrue(app.alive(), app.stderr())
        # The shell still answers sound calls afterwards.
        self.serve_plan({"generation": 2, "calls": [
            {"id": "invoke", "via": "invoke", "cmd": "greet"},
            {"id": "wire", "via": "fetch", "cmd": "greet", "key": key}]})
        results = self.results(predicate=lambda r: r["data"]["generation"] == 2)
        self.assertEqual(results["invoke"]["value"], not_found("greet"))
        self.assertEqual(json.loads(results["wire"]["text"]), not_found("greet"))


if __name__ == "__main__":
    harness.unittest.main()
