"""The Window, View and application menus' window actions. There is no window manager under the
test's X server, so what the tests see are the requests the application sends to one: the
client messages to the root window by which an X client asks for iconic, maximised or full
screen state."""

import ctypes
import time

import harness
from test_menu import MenuCase

_SUBSTRUCTURE_NOTIFY = 1 << 19
_CLIENT_MESSAGE = 33
_ICONIC_STATE = 3
_REMOVE, _ADD = 0, 1
_XA_ATOM = 4
_PROP_MODE_REPLACE = 0


class RootMessages:
    """Records the client messages sent to the root window, as a window manager receives them."""

    def __init__(self, display):
        self.xlib = xlib = ctypes.CDLL("libX11.so.6")
        xlib.XOpenDisplay.restype = ctypes.c_void_p
        xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        xlib.XDefaultRootWindow.restype = ctypes.c_ulong
        xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        xlib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        xlib.XPending.argtypes = [ctypes.c_void_p]
        xlib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        xlib.XGetAtomName.restype = ctypes.c_void_p
        xlib.XGetAtomName.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        xlib.XFree.argtypes = [ctypes.c_void_p]
        xlib.XFlush.argtypes = [ctypes.c_void_p]
        xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.dpy = xlib.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError(f"cannot open display {display}")
        xlib.XSelectInput(self.dpy, xlib.XDefaultRootWindow(self.dpy), _SUBSTRUCTURE_NOTIFY)
        xlib.XFlush(self.dpy)
        self.seen = []

    def atom_name(self, atom):
        if atom == 0:
            return None
        pointer = self.xlib.XGetAtomName(self.dpy, atom)
        try:
            return ctypes.string_at(pointer).decode()
        finally:
            self.xlib.XFree(pointer)

    def drain(self):
        """Reads what arrived: (window, message type, data) for each client message."""
        event = harness._XEvent()
        while self.xlib.XPending(self.dpy):
            self.xlib.XNextEvent(self.dpy, ctypes.byref(event))
            if event.xclient.type != _CLIENT_MESSAGE:
                continue
            kind = self.atom_name(event.xclient.message_type)
            data = list(event.xclient.data)
            if kind == "_NET_WM_STATE":
                data = [data[0], self.atom_name(data[1]), self.atom_name(data[2])]
            self.seen.append((event.xclient.window, kind, data))
        return self.seen

    def take(self, xid, settle=1.0):
        """The state requests for window `xid` of the next `settle` seconds (and any before),
        then forgets every message. (Menu popups send their own.)"""
        time.sleep(settle)
        found, self.seen = self.drain(), []
        return [(kind, data) for window, kind, data in found
                if window == xid and kind in ("WM_CHANGE_STATE", "_NET_WM_STATE")]

    def set_state(self, xid, *states):
        """Sets the window's _NET_WM_STATE as a window manager reports it; GDK takes it as the
        window's state."""
        xlib = self.xlib
        xlib.XInternAtom.restype = ctypes.c_ulong
        xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        xlib.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong,
                                         ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
        atoms = (ctypes.c_long * max(1, len(states)))(*[xlib.XInternAtom(self.dpy, s.encode(), 0) for s in states])
        xlib.XChangeProperty(self.dpy, xid, xlib.XInternAtom(self.dpy, b"_NET_WM_STATE", 0), _XA_ATOM, 32,
                             _PROP_MODE_REPLACE, atoms, len(states))
        xlib.XFlush(self.dpy)

    def close(self):
        self.xlib.XCloseDisplay(self.dpy)


class MenuWindowActionsTest(MenuCase):
    def test_each_window_action_asks_for_its_state(self):
        app, window, ready, menu = self.start()
        root = RootMessages(self.session.display)
        self.addCleanup(root.close)
        iconify = [("WM_CHANGE_STATE", [_ICONIC_STATE, 0, 0, 0, 0])]
        fullscreen = [("_NET_WM_STATE", [_ADD, "_NET_WM_STATE_FULLSCREEN", None])]
        maximise = [("_NET_WM_STATE", [_ADD, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"])]
        cases = [
            (("Window", "Minimize"), iconify),
            ("ctrl+m", iconify),
            (("Window", "Zoom"), maximise),
            (("View", "Toggle Full Screen"), fullscreen),
            ("F11", fullscreen),
            # Hide iconifies every window of the application; there is no Dock to restore it.
            (("Vespera", "Hide Vespera"), iconify),
            ("ctrl+h", iconify),
            # No other application's windows are touched.
            (("Vespera", "Hide Others"), []),
            ("ctrl+alt+h", []),
        ]
        root.take(window.xid, 0.5)
        for how, expected in cases:
            with self.subTest(how=how):
                if isinstance(how, tuple):
                    menu.choose(*how)
                else:
                    window.key(how)
                self.assertEqual(root.take(window.xid), expected)
        self.assertTrue(app.alive())

    def test_full_screen_and_zoom_toggle_back(self):
        app, window, ready, menu = self.start()
        root = RootMessages(self.session.display)
        self.addCleanup(root.close)
        cases = [
            ("F11", ["_NET_WM_STATE_FULLSCREEN"], [_REMOVE, "_NET_WM_STATE_FULLSCREEN", None]),
            (("Window", "Zoom"), ["_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"],
             [_REMOVE, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"]),
        ]
        for how, state, expected in cases:
            with self.subTest(how=how):
                root.set_state(window.xid, *state)
                time.sleep(0.5)
                root.take(window.xid, 0.2)
                if isinstance(how, tuple):
                    menu.choose(*how)
                else:
                    window.key(how)
                self.assertEqual(root.take(window.xid), [("_NET_WM_STATE", expected)])
                root.set_state(window.xid)


if __name__ == "__main__":
    raise SystemExit(harness.main(["-v", __name__]))
