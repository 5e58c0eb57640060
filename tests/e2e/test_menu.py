"""The application menu in the real window: the bar as the user sees it, what its items do, and
the order in which a key reaches the page and the menu's accelerators."""

import os
import re
import subprocess
import time

import harness

# The menus in order and their items as drawn (separators are no text lines): the label, and
# whether a second column stands right of it (the accelerator, or the submenu arrow).
MENUS = [
    ("Vespera", [("About Vespera", False), ("Services", True), ("Hide Vespera", True),
                 ("Hide Others", True), ("Quit Vespera", True)]),
    ("File", [("Close Window", True)]),
    ("Edit", [("Undo", True), ("Redo", True), ("Cut", True), ("Copy", True), ("Paste", True),
              ("Select All", True)]),
    ("View", [("Toggle Full Screen", True)]),
    ("Window", [("Minimize", True), ("Zoom", False), ("Close Window", True)]),
    ("Help", []),
]
MENU_TITLES = [title for title, _ in MENUS]

TEXT_INK = 100     # luminance below which a pixel is the dark text of an enabled label
ANY_INK = 170      # luminance below which a pixel is text at all (labels and dim accelerators)


class ScreenImage:
    """The whole screen, grabbed once: luminance by pixel."""

    def __init__(self, display):
        env = dict(os.environ, DISPLAY=display)
        data = subprocess.run(["/usr/bin/import", "-window", "root", "-depth", "8", "ppm:-"], env=env,
                              capture_output=True, timeout=60, check=True).stdout
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
        if header is None or header.group(3) != b"255":
            raise AssertionError(f"unexpected screen grab: {data[:20]!r}")
        self.width, self.height = int(header.group(1)), int(header.group(2))
        self.pixels = data[header.end():]

    def luminance(self, x, y):
        i = (y * self.width + x) * 3
        r, g, b = self.pixels[i], self.pixels[i + 1], self.pixels[i + 2]
        return (299 * r + 587 * g + 114 * b) // 1000

    def darkest(self, x0, x1, y0, y1):
        return min(self.luminance(x, y) for y in range(y0, y1) for x in range(x0, x1))

    def ink_rows(self, x0, x1, y0, y1, ink=ANY_INK):
        return [any(self.luminance(x, y) < ink for x in range(x0, x1)) for y in range(y0, y1)]

    def ink_columns(self, x0, x1, y0, y1, ink=ANY_INK):
        return [any(self.luminance(x, y) < ink for y in range(y0, y1)) for x in range(x0, x1)]


def runs(flags, offset, gap):
    """The (start, end) runs of true flags, joined across gaps shorter than `gap`."""
    found = []
    for i, flag in enumerate(flags):
        if not flag:
            continue
        if found and i - found[-1][1] < gap:
            found[-1][1] = i + 1
        else:
            found.append([i, i + 1])
    return [(offset + a, offset + b) for a, b in found]


class MenuBarDriver:
    """Finds the menu titles and the lines of open menus on the screen, and clicks them."""

    def __init__(self, case, app, window, bar_height):
        self.case, self.app, self.window, self.bar_height = case, app, window, bar_height

    def screen(self):
        return ScreenImage(self.case.session.display)

    def titles(self):
        """The centres (screen x) of the titles in the bar, left to right."""
        g = self.window.geometry()
        columns = self.screen().ink_columns(g.x, g.x + g.width, g.y + 3, g.y + self.bar_height - 3)
        return [(a + b) // 2 for a, b in runs(columns, g.x, gap=8)]

    def popups(self):
        return [w for w in self.app.windows() if w.xid != self.window.xid]

    def wait_popups(self, count):
        found = harness.wait_until(lambda: (lambda p: p if len(p) == count else None)(self.popups()), 5)
        self.case.assertIsNotNone(found, f"expected {count} menu popups, have {len(self.popups())}")
        time.sleep(0.4)  # drawn a moment after it is mapped
        return found

    def open(self, title):
        """Clicks the title and returns the menu's popup window."""
        self.close_all()
        xs = self.titles()
        self.case.assertEqual(len(xs), len(MENU_TITLES), "the bar's titles")
        g = self.window.geometry()
        x = xs[MENU_TITLES.index(title)]
        self.window.xdotool("mousemove", "--sync", str(x), str(g.y + self.bar_height // 2))
        self.window.xdotool("click", "1")
        return self.wait_popups(1)[0]

    def lines(self, popup):
        """The popup's text lines: (centre y, [(x0, x1) columns], darkest luminance of the label)."""
        g = popup.geometry()
        shot = self.screen()
        x0, x1 = g.x + 3, g.x + g.width - 3
        out = []
        for top, bottom in runs(shot.ink_rows(x0, x1, g.y + 3, g.y + g.height - 3), g.y + 3, gap=4):
            columns = runs(shot.ink_columns(x0, x1, top, bottom), x0, gap=16)
            label = columns[0]
            out.append(((top + bottom) // 2, columns, shot.darkest(label[0], label[1], top, bottom)))
        return out

    def choose(self, title, label):
        """Opens the menu and clicks the item with that label."""
        popup = self.open(title)
        items = [name for name, _ in dict(MENUS)[title]]
        lines = self.lines(popup)
        self.case.assertEqual(len(lines), len(items), f"lines of {title}")
        y = lines[items.index(label)][0]
        g = popup.geometry()
        self.window.xdotool("mousemove", "--sync", str(g.x + 40), str(y))
        time.sleep(0.2)
        self.window.xdotool("click", "1")

    def close_all(self):
        for _ in range(3):
            if not self.popups():
                return
            self.window.xdotool("key", "Escape")
            harness.wait_until(lambda: not self.popups(), 2)


class MenuCase(harness.E2ETestCase):
    def start(self, query=""):
        self.serve_home("/menu_fields.html" + query)
        app = self.start_app()
        window = app.wait_window()
        ready = self.wait_report("fields-ready")["data"]
        bar_height = window.geometry().height - ready["height"]
        self.assertGreater(bar_height, 10, "no menu bar above the web view")
        time.sleep(0.5)
        return app, window, ready, MenuBarDriver(self, app, window, bar_height)

    def click_field(self, window, ready, which):
        window.click_page(ready[which]["x"], ready[which]["y"], ready["width"], ready["height"])
        self.wait_report("focus", lambda r: r["data"]["focus"] == which, timeout=5)
        time.sleep(0.2)

    def assert_exits_cleanly(self, app, window):
        self.assertEqual(app.wait_exit(10), 0, app.stderr())
        self.assertFalse(window.exists())


class MenuBarTest(MenuCase):
    def test_six_menus_with_their_items_in_order_all_enabled(self):
        app, window, ready, menu = self.start()
        self.screenshot("bar")
        self.assertEqual(len(menu.titles()), 6)
        for title, items in MENUS:
            with self.subTest(menu=title):
                popup = menu.open(title)
                self.screenshot("menu-" + title, settle=0.2)
                lines = menu.lines(popup)
                self.assertEqual(len(lines), len(items), f"{title}: {lines}")
                for (label, second_column), (_, columns, darkest) in zip(items, lines):
                    self.assertEqual(len(columns) == 2, second_column, f"{title} / {label}: {columns}")
                    # A disabled item draws its label grey; every item here is enabled.
                    self.assertLess(darkest, TEXT_INK, f"{title} / {label} looks disabled")
                if not items:
                    self.assertLess(popup.geometry().height, 30, "an empty menu pops up as a slim box")
        menu.close_all()
        self.assertTrue(app.alive())

    def test_services_has_an_empty_submenu_and_hide_others_does_nothing(self):
        app, window, ready, menu = self.start()
        popup = menu.open("Vespera")
        services_y = menu.lines(popup)[1][0]
        g = popup.geometry()
        window.xdotool("mousemove", "--sync", str(g.x + 40), str(services_y))
        submenu = [w for w in menu.wait_popups(2) if w.xid != popup.xid][0]
        self.screenshot("services", settle=0.2)
        self.assertEqual(menu.lines(submenu), [])
        self.assertLess(submenu.geometry().height, 30)
        menu.close_all()

        menu.choose("Vespera", "Hide Others")
        time.sleep(1.0)
        self.assertTrue(app.alive())
        self.assertEqual([w.xid for w in app.windows()], [window.xid])


class MenuCloseAndQuitTest(MenuCase):
    def test_close_window_and_quit_end_the_process_with_status_0(self):
        cases = [
            ("key", "ctrl+w"),
            ("menu", ("File", "Close Window")),
            ("menu", ("Window", "Close Window")),
            ("key", "ctrl+q"),
            ("menu", ("Vespera", "Quit Vespera")),
        ]
        for how, what in cases:
            with self.subTest(how=how, what=what):
                self.server.clear()
                app, window, ready, menu = self.start()
                self.click_field(window, ready, "source")
                if how == "key":
                    window.key(what)
                else:
                    menu.choose(*what)
                self.assert_exits_cleanly(app, window)

    def test_repeated_close_keys_close_once(self):
        app, window, ready, menu = self.start()
        window.key("ctrl+w", "ctrl+w", "ctrl+w", "ctrl+w")
        self.assert_exits_cleanly(app, window)

    def test_the_page_gets_the_first_go_at_every_key(self):
        cases = [
            # (keys the page cancels, key pressed, what follows)
            ("ctrl-w", "ctrl+w", "kept"),
            ("ctrl-q", "ctrl+q", "kept"),
            ("f10", "F10", "kept"),
            ("", "F10", "menu opens"),
        ]
        for cancel, key, outcome in cases:
            with self.subTest(key=key, cancel=cancel):
                self.server.clear()
                app, window, ready, menu = self.start("?cancel=" + cancel)
                self.click_field(window, ready, "source")
                window.key(key)
                name = key.split("+")[-1]
                report = self.wait_report("keydown", lambda r: r["data"]["key"] == name)
                self.assertEqual(report["data"]["prevented"], outcome == "kept")
                if outcome == "kept":
                    time.sleep(1.5)
                    self.assertTrue(app.alive(), f"the page kept {key}, yet the app ended")
                    self.assertEqual(menu.popups(), [], f"the page kept {key}, yet a menu opened")
                else:
                    # Left alone by the page, the key reaches the window after it.
                    menu.wait_popups(1)
                    menu.close_all()
                menu.choose("File", "Close Window")
                self.assert_exits_cleanly(app, window)


class MenuEditTest(MenuCase):
    def fields_after(self, count, predicate, timeout=10):
        found = harness.wait_until(
            lambda: next((r["data"] for r in self.reports("fields")[count:] if predicate(r["data"])), None),
            timeout)
        self.assertIsNotNone(found, [r["data"] for r in self.reports("fields")])
        return found

    def test_copy_and_paste_through_the_keys(self):
        app, window, ready, menu = self.start("?text=keyed-text")
        self.click_field(window, ready, "source")
        window.key("ctrl+a")
        window.key("ctrl+c")
        self.click_field(window, ready, "target")
        window.key("ctrl+v")
        fields = self.fields_after(0, lambda f: f["target"] != "")
        self.assertEqual(fields["target"], "keyed-text")
        self.assertEqual(fields["source"], "keyed-text")

    def test_the_edit_menu_acts_on_the_focused_field(self):
        app, window, ready, menu = self.start("?text=menu-text")
        self.click_field(window, ready, "source")
        steps = [
            # (item, expected (source, target) after it, or None when the fields do not change)
            ("Select All", None),
            ("Copy", None),
            ("target", None),
            ("Paste", ("menu-text", "menu-text")),
            ("Undo", ("menu-text", "")),
            ("Redo", ("menu-text", "menu-text")),
            ("Select All", None),
            ("Cut", ("menu-text", "")),
            ("Paste", ("menu-text", "menu-text")),
        ]
        for item, expected in steps:
            with self.subTest(item=item):
                count = len(self.reports("fields"))
                if item == "target":
                    self.click_field(window, ready, "target")
                    continue
                menu.choose("Edit", item)
                time.sleep(0.3)
                if expected is not None:
                    fields = self.fields_after(count, lambda f: (f["source"], f["target"]) == expected)
                    self.assertEqual((fields["source"], fields["target"]), expected)
        self.screenshot("edited")


class MenuAboutTest(MenuCase):
    def test_about_shows_the_name_and_the_version_only(self):
        app, window, ready, menu = self.start()
        menu.choose("Vespera", "About Vespera")
        dialog = harness.wait_until(lambda: next((w for w in app.windows() if w.xid != window.xid), None), 5)
        self.assertIsNotNone(dialog, "no About dialog")
        time.sleep(0.5)
        self.screenshot("about")
        self.assertEqual(dialog.title(), "About Vespera")
        # Above the Close button: the application's icon, the name and the version, nothing else
        # (no comments, copyright, website, credits or licence line).
        g = dialog.geometry()
        shot = menu.screen()
        rows = runs(shot.ink_rows(g.x + 10, g.x + g.width - 10, g.y + 5, g.y + g.height - 60, ink=TEXT_INK),
                    g.y + 5, gap=4)
        self.assertEqual(len(rows), 3, rows)
        dialog.focus()
        dialog.xdotool("key", "Escape")
        self.assertTrue(harness.wait_until(lambda: not dialog.exists() or
                                           dialog.xid not in [w.xid for w in app.windows()], 5))
        self.assertTrue(app.alive())
        self.assertEqual([w.xid for w in app.windows()], [window.xid])


if __name__ == "__main__":
    raise SystemExit(harness.main(["-v", __name__]))
