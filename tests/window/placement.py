"""Where the window opens: the real program under a window manager, at a scale, on one screen or
on two monitors with the primary on the right (tests/desktop/desktop.py). Its frame, title bar
and borders included, is centred on the primary monitor within a pixel, and it maps once at that
place: an X client of the test's own, listening on the root window before the program starts,
sees every configure of the frame, and none moves it once it is shown at its size.

    /usr/bin/python3 tests/window/placement.py PROGRAM WINDOW_MANAGER SCALE one|two

A case that lacks a tool says so and ends with 77 (skipped); an unmet requirement fails.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "desktop"))

from desktop import Desktop, skip, wait_for  # noqa: E402

TIMEOUT = 60.0

try:
    from Xlib import X, display  # noqa: E402
    from Xlib.ext import randr  # noqa: E402,F401 (adds the RandR requests)
except ImportError:
    skip("needs python3-xlib (Debian package python3-xlib)")


class Failure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Watcher:
    """The test's own X client: the root window's substructure, from before the program maps."""

    def __init__(self, env):
        self.d = display.Display(env["DISPLAY"])
        self.root = self.d.screen().root
        # Qt answers a ping to the root window's structure (not its substructure) listeners.
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask | X.StructureNotifyMask)
        self.d.sync()
        self.events = []  # (type, window id, x, y, width, height)
        self.pings = []
        self.atom = self.d.intern_atom

    def pump(self):
        while self.d.pending_events():
            e = self.d.next_event()
            if e.type == X.ClientMessage:
                self.pings.append(e.data[1][1])
                continue
            self.events.append((e.type, e.window.id, getattr(e, "x", None),
                                getattr(e, "y", None), getattr(e, "width", None),
                                getattr(e, "height", None)))

    def prop(self, window, name):
        value = window.get_full_property(self.atom(name), X.AnyPropertyType)
        return list(value.value) if value else None

    def client_of(self, pid):
        for wid in self.prop(self.root, "_NET_CLIENT_LIST") or []:
            window = self.d.create_resource_object("window", wid)
            if (self.prop(window, "_NET_WM_PID") or [None])[0] == pid:
                return window
        return None

    def frame_of(self, client):
        """The window manager's frame: the client's ancestor just below the root."""
        window = client
        while True:
            parent = window.query_tree().parent
            if parent.id == self.root.id:
                return window
            window = parent

    def primary(self):
        monitors = self.root.xrandr_get_monitors(is_active=True).monitors
        return next((m for m in monitors if m.primary), monitors[0])

    def frame_rect(self, client):
        """The frame's left, top, width and height: the client and _NET_FRAME_EXTENTS."""
        left, right, top, bottom = self.prop(client, "_NET_FRAME_EXTENTS")
        geometry = client.get_geometry()
        origin = client.translate_coords(self.root, 0, 0)
        return (-origin.x - left, -origin.y - top, geometry.width + left + right,
                geometry.height + top + bottom)

    def round_trip(self, client, serial):
        """Once the program has answered a _NET_WM_PING, it has handled every event it had
        before; once the window manager has then taken a state change, it has handled every
        request the program made before answering."""
        self.d.send_event(client, display.event.ClientMessage(
            window=client, client_type=self.atom("WM_PROTOCOLS"),
            data=(32, [self.atom("_NET_WM_PING"), serial, client.id, 0, 0])))
        self.d.flush()
        wait_for(lambda: serial in self.pings, TIMEOUT, "the program's answer to a ping",
                 pump=self.pump)
        above = self.atom("_NET_WM_STATE_ABOVE")
        self.d.send_event(self.root, display.event.ClientMessage(
            window=client, client_type=self.atom("_NET_WM_STATE"),
            data=(32, [1, above, 0, 1, 0])),
            event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.d.flush()
        wait_for(lambda: above in (self.prop(client, "_NET_WM_STATE") or []), TIMEOUT,
                 "the window manager to take a state change", pump=self.pump)


def placement(program, manager, scale, layout):
    two = layout == "two"
    with Desktop(window_manager=manager, screen="1280x1024x24", two_monitors=two) as desktop:
        x = Watcher(desktop.env)
        extra = {"QT_SCALE_FACTOR": scale} if scale != "1" else {}
        process = desktop.spawn("divanel", [program], extra)
        client = wait_for(lambda: x.client_of(process.pid), TIMEOUT, "the window managed",
                          pump=x.pump)
        wait_for(lambda: x.prop(client, "_NET_FRAME_EXTENTS"), TIMEOUT, "the frame's extents",
                 pump=x.pump)
        frame = x.frame_of(client)
        x.round_trip(client, 1)
        x.round_trip(client, 2)
        x.pump()

        left, top, width, height = x.frame_rect(client)
        monitor = x.primary()
        centre = (monitor.x + monitor.width_in_pixels / 2, monitor.y + monitor.height_in_pixels / 2)
        frame_centre = (left + width / 2, top + height / 2)
        print(f"frame {left},{top} {width}x{height}, centre {frame_centre}; primary monitor "
              f"{monitor.x},{monitor.y} {monitor.width_in_pixels}x{monitor.height_in_pixels}, "
              f"centre {centre}; extents {x.prop(client, '_NET_FRAME_EXTENTS')}", flush=True)
        expected = (568 * float(scale), 403 * float(scale))
        size = client.get_geometry()
        check(abs(size.width - expected[0]) <= 1 and abs(size.height - expected[1]) <= 1,
              f"the window is {size.width}x{size.height}, not {expected}")
        check(abs(frame_centre[0] - centre[0]) <= 1 and abs(frame_centre[1] - centre[1]) <= 1,
              f"the frame's centre {frame_centre} is more than a pixel from the primary "
              f"monitor's {centre}")

        # The frame's life as the root window saw it: mapped once, and from the moment it is
        # shown at its size, never moved. (A window manager may map a frame of its own at a
        # size of its own first, and fit it round the window at once: KWin at 1 x 1, mutter at
        # the window's size.)
        geometry = frame.get_geometry()
        seen = [e for e in x.events if e[1] == frame.id]
        maps = [e for e in seen if e[0] == X.MapNotify]
        check(len(maps) == 1 and not any(e[0] == X.UnmapNotify for e in seen),
              f"the frame is mapped once: {seen}")
        mapped, shown_at, moves = False, None, []
        for kind, _, fx, fy, fw, fh in seen:
            if kind == X.MapNotify:
                mapped = True
            elif kind in (X.CreateNotify, X.ConfigureNotify):
                full = (fw, fh) == (geometry.width, geometry.height)
                if mapped and full:
                    if shown_at is None:
                        shown_at = (fx, fy)
                    elif (fx, fy) != shown_at:
                        moves.append((fx, fy))
                elif full:
                    shown_at = (fx, fy)
        check(shown_at == (geometry.x, geometry.y) and not moves,
              f"the frame was shown at {shown_at} and moved to {moves}; it is at "
              f"{geometry.x},{geometry.y}: {seen}")


def main():
    if len(sys.argv) != 5 or sys.argv[4] not in ("one", "two"):
        print(__doc__, file=sys.stderr)
        return 2
    program, manager, scale, layout = sys.argv[1:]
    print(f"under {manager}, scale {scale}, {layout} monitor(s)", flush=True)
    try:
        placement(program, manager, scale, layout)
    except (Failure, TimeoutError) as error:
        print(f"FAILED: {error}", flush=True)
        return 1
    print("passed", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
