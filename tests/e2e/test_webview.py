"""The web view's settings and its answers to pages: website data, media, downloads, new
windows, script panels, window.close and the camera."""

import io
import math
import os
import signal
import struct
import time
import wave

import harness


def tone_wav(seconds=3.0, rate=8000):
    """A quiet sine tone as a WAV file."""
    frames = io.BytesIO()
    with wave.open(frames, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        samples = (int(2000 * math.sin(2 * math.pi * 440 * i / rate)) for i in range(int(seconds * rate)))
        out.writeframes(b"".join(struct.pack("<h", s) for s in samples))
    return frames.getvalue()


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm", encoding="utf-8") as f:
            return f.read().strip()
    except OSError:
        return ""


def downloads(app):
    return os.path.join(app.folders["home"], "Downloads")


def finished_files(folder):
    """The names in the folder and their contents, without the engine's partial files."""
    if not os.path.isdir(folder):
        return {}
    found = {}
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if ".wkdownload" in name or not os.path.isfile(path):
            continue
        with open(path, "rb") as f:
            found[name] = f.read()
    return found


class WebviewDataTest(harness.E2ETestCase):
    def test_cookie_and_local_storage_survive_a_restart(self):
        self.serve_home("/webview_data.html")
        first = self.start_app()
        window = first.wait_window()
        found = self.wait_report("data-found")
        self.assertEqual(found["data"], {"cookie": "", "stored": None})
        written = self.wait_report("data-written")
        self.assertIn("vespera_session=kept", written["data"]["cookie"])
        time.sleep(1.5)  # the engine writes local storage a moment after the change
        window.close()
        self.assertEqual(first.wait_exit(20), 0)

        self.server.clear()
        self.serve_home("/webview_data.html")
        folders = first.folders
        second = self.start_app(env={
            "HOME": folders["home"], "XDG_DATA_HOME": folders["data"],
            "XDG_CACHE_HOME": folders["cache"], "XDG_CONFIG_HOME": folders["config"]})
        second.wait_window()
        found = self.wait_report("data-found")
        self.assertEqual(found["data"]["stored"], "kept")
        self.assertIn("vespera_session=kept", found["data"]["cookie"])
        # The data lives in one folder named after the application's identifier, cookies included.
        names = os.listdir(folders["data"])
        self.assertEqual(len(names), 1, names)
        self.assertRegex(names[0], r"^[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)+$")
        self.assertTrue(os.path.isfile(os.path.join(folders["data"], names[0], "cookies.sqlite")))
        self.assertIn(names[0], os.listdir(folders["cache"]))


class WebviewMediaTest(harness.E2ETestCase):
    def test_media_plays_without_a_click(self):
        self.server.add_page("/webview_tone.wav", tone_wav(), "audio/wav")
        self.serve_home("/webview_media.html")
        app = self.start_app()
        app.wait_window()
        report = self.wait_report("media")
        self.assertEqual(report["data"], {"played": True})
        playing = self.wait_report("media-playing")
        self.assertFalse(playing["data"]["paused"])


class WebviewDownloadTest(harness.E2ETestCase):
    ATTACHMENT = "application/octet-stream"

    def add_download(self, path, filename, body):
        self.server.add_page(path, body, self.ATTACHMENT,
                             headers={"Content-Disposition": f'attachment; filename="{filename}"'})

    def wait_files(self, app, expected, timeout=20):
        folder = downloads(app)
        got = harness.wait_until(lambda: finished_files(folder) == expected, timeout)
        self.assertTrue(got, f"Downloads holds {finished_files(folder)}, expected {expected}")

    def test_taken_names_get_numbers_before_the_first_dot(self):
        cases = [("report.pdf", ["report.pdf", "report (1).pdf", "report (2).pdf"]),
                 ("archive.tar.gz", ["archive.tar.gz", "archive (1).tar.gz"]),
                 ("README", ["README", "README (1)"])]
        paths, expected = [], {}
        for index, (filename, names) in enumerate(cases):
            for n, name in enumerate(names):
                path = f"/dl/{index}-{n}"
                body = f"{filename} number {n}".encode()
                self.add_download(path, filename, body)
                paths.append(path)
                expected[name] = body
        # One download a second, so each one's name is taken when the next one starts.
        self.serve_home("/webview_download.html?gap=1000&links=" + ",".join(paths))
        app = self.start_app()
        app.wait_window()
        self.wait_report("download-clicked", lambda r: r["data"]["count"] == len(paths))
        self.wait_files(app, expected)

    def test_simultaneous_downloads_of_one_name_never_overwrite(self):
        bodies = {f"/dl/same-{i}": f"download {i}".encode() for i in range(3)}
        for path, body in bodies.items():
            self.add_download(path, "report.pdf", body)
        self.serve_home("/webview_download.html?frames=1&links=" + ",".join(bodies))
        app = self.start_app()
        folder = downloads(app)
        os.makedirs(folder)
        with open(os.path.join(folder, "report.pdf"), "wb") as f:
            f.write(b"the user's own file")
        app.wait_window()
        self.wait_report("download-clicked", lambda r: r["data"]["count"] == 3)
        got = harness.wait_until(lambda: len(finished_files(folder)) == 4 and finished_files(folder), 20)
        self.assertTrue(got, f"Downloads holds {finished_files(folder)}")
        self.assertEqual(got["report.pdf"], b"the user's own file")
        self.assertEqual(sorted(got), ["report (1).pdf", "report (2).pdf", "report (3).pdf", "report.pdf"])
        self.assertEqual(sorted(v for k, v in got.items() if k != "report.pdf"), sorted(bodies.values()))

    def test_hostile_names_land_inside_downloads(self):
        hostile = {"/dl/up": "../../x", "/dl/sub": "a/b", "/dl/dots": "..", "/dl/abs": "/etc/vx-passwd"}
        for path, name in hostile.items():
            self.add_download(path, name, f"from {path}".encode())
        self.serve_home("/webview_download.html?gap=700&links=" + ",".join(hostile))
        app = self.start_app()
        app.wait_window()
        self.wait_report("download-clicked", lambda r: r["data"]["count"] == len(hostile))
        self.wait_files(app, {"x": b"from /dl/up", "b": b"from /dl/sub", "download": b"from /dl/dots",
                              "vx-passwd": b"from /dl/abs"})
        home = app.folders["home"]
        self.assertEqual(sorted(e for e in os.listdir(home) if not e.startswith(".")), ["Downloads"])
        for outside in (os.path.join(app.dir, "x"), os.path.join(home, "a"), "/etc/vx-passwd"):
            self.assertFalse(os.path.exists(outside), outside)

    def test_blob_link_made_by_the_page_is_saved(self):
        self.serve_home("/webview_download.html?blob=notes.txt")
        app = self.start_app()
        app.wait_window()
        self.wait_report("download-clicked")
        self.wait_files(app, {"notes.txt": b"made by the page"})

    def test_unshowable_type_is_downloaded_not_shown(self):
        self.server.add_page("/webview_data.vxbin", b"\x00\x01vespera binary", "application/x-vespera-test")
        self.serve_home("/webview_inline.html")
        app = self.start_app()
        app.wait_window()
        self.wait_report("inline-start")
        self.wait_files(app, {"webview_data.vxbin": b"\x00\x01vespera binary"})
        stayed = self.wait_report("inline-stayed")
        self.assertTrue(stayed["data"]["href"].startswith("https://localhost/webview_inline.html"))


class WebviewPageRequestsTest(harness.E2ETestCase):
    def test_panels_show_nothing_and_answer(self):
        self.serve_home("/webview_panels.html")
        app = self.start_app()
        window = app.wait_window()
        report = self.wait_report("panels")
        self.assertEqual(report["data"]["confirm"], False)
        self.assertTrue(report["data"]["alertReturned"])
        self.assertTrue(report["data"]["promptIsNull"], report["data"])
        self.assertLess(report["data"]["elapsedMs"], 2000)
        # window.close() leaves the window open.
        self.wait_report("after-close")
        time.sleep(0.5)
        self.assertTrue(app.alive())
        self.assertTrue(window.exists())
        self.assertEqual(len(app.windows()), 1)

    def test_before_unload_question_answers_leave(self):
        page = """<!doctype html><html><head><script src="/report.js"></script></head>
<body style="margin:0;height:100vh"><script>
window.addEventListener("beforeunload", function (e) { e.preventDefault(); e.returnValue = "stay?"; });
document.addEventListener("click", function () {
  vesperaTestReport("unload-clicked", {}).then(function () { location.assign("/loaded.html?left=1"); });
});
window.addEventListener("load", function () {
  vesperaTestReport("unload-ready", { width: innerWidth, height: innerHeight });
});
</script></body></html>"""
        self.server.add_page("/webview_unload.html", page)
        self.serve_home("/webview_unload.html")
        app = self.start_app()
        window = app.wait_window()
        ready = self.wait_report("unload-ready")["data"]
        # A click gives the page the user activation the engine wants before it asks at all.
        window.click_page(100, 100, ready["width"], ready["height"])
        self.wait_report("unload-clicked")
        left = self.wait_report("load", lambda r: "left=1" in r["data"]["href"])
        self.assertIn("left=1", left["data"]["href"])

    def test_window_open_gives_null_in_a_frame_and_on_another_host(self):
        for home, in_frame in (("/webview_open_frame.html", True),
                               ("https://127.0.0.1/webview_open.html", False)):
            with self.subTest(home=home):
                self.server.clear()
                self.serve_home(home)
                app = self.start_app()
                window = app.wait_window()
                ready = self.wait_report("open-ready")
                self.assertEqual(ready["origin"], "https://127.0.0.1")
                self.assertEqual(ready["data"]["inFrame"], in_frame)
                window.click(window.geometry().width // 2, window.geometry().height // 2)
                opened = self.wait_report("open")
                self.assertTrue(opened["data"]["isNull"])
                self.assertEqual(opened["data"]["inFrame"], in_frame)
                time.sleep(1)
                self.assertEqual(len(app.windows()), 1)
                self.assertEqual([r for r in self.requests("/loaded.html")], [])
                app.stop()

    def test_an_element_may_go_full_screen(self):
        page = """<!doctype html><html><head><script src="/report.js"></script></head>
<body style="margin:0"><div id="box" style="width:100vw;height:100vh;background:#9c9"></div><script>
document.addEventListener("click", function () {
  document.getElementById("box").requestFullscreen().then(function () {
    vesperaTestReport("fullscreen", { element: document.fullscreenElement && document.fullscreenElement.id });
  }, function (error) { vesperaTestReport("fullscreen", { error: error.name }); });
});
window.addEventListener("load", function () {
  vesperaTestReport("fullscreen-ready", { width: innerWidth, height: innerHeight });
});
</script></body></html>"""
        self.server.add_page("/webview_fullscreen.html", page)
        self.serve_home("/webview_fullscreen.html")
        app = self.start_app()
        window = app.wait_window()
        ready = self.wait_report("fullscreen-ready")["data"]
        window.click_page(100, 100, ready["width"], ready["height"])
        self.assertEqual(self.wait_report("fullscreen")["data"], {"element": "box"})

    def test_content_process_end_changes_nothing(self):
        self.serve_home("/loaded.html")
        app = self.start_app()
        window = app.wait_window()
        self.wait_report("load")
        web_processes = [pid for pid in app.descendants() if process_name(pid) == "WebKitWebProces"]
        self.assertTrue(web_processes, "no web content process found")
        loads = len(self.requests("/loaded.html"))
        for pid in web_processes:
            harness.kill_pid(pid, signal.SIGKILL)
        time.sleep(3)
        self.assertTrue(app.alive())
        self.assertTrue(window.exists())
        self.assertEqual(len(self.requests("/loaded.html")), loads, "the page was loaded again")

    def test_camera_granted_on_own_pages_only(self):
        for home, granted in (("/webview_capture.html", True),
                              ("https://127.0.0.1/webview_capture.html", False)):
            with self.subTest(home=home):
                self.server.clear()
                self.serve_home(home)
                app = self.start_app()
                app.wait_window()
                report = self.wait_report("capture")
                if granted:
                    self.assertEqual(report["data"], {"granted": True, "kinds": ["audio", "video"]})
                else:
                    self.assertEqual(report["data"], {"granted": False, "error": "NotAllowedError"})
                app.stop()


if __name__ == "__main__":
    raise SystemExit(harness.main(["-v", __name__]))
