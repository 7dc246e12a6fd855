"""A client of the accessibility bus, as a screen reader is one: it reads the tree of a program's
accessible objects, listens for their events, and types and clicks through the accessibility
registry, which hands them to the X server as real key and button events (XTEST).

Import it only once the process's environment names the desktop (DISPLAY and
DBUS_SESSION_BUS_ADDRESS): libatspi connects on first use. Needs Debian's python3-pyatspi, so it
runs under /usr/bin/python3.
"""

import time

import pyatspi
from gi.repository import GLib

from desktop import wait_for

RETURN = 0xFF0D
TAB = 0xFF09
UP = 0xFF52
DOWN = 0xFF54
HOME = 0xFF50
END = 0xFF57
INSERT = 0xFF63
F10 = 0xFFC7
ESCAPE = 0xFF1B
SHIFT_L = 0xFFE1

_context = GLib.MainContext.default()


def pump():
    """Delivers the events that have arrived."""
    while _context.iteration(False):
        pass


def wait(condition, timeout, what):
    """Waits until condition() is true; a program too busy to answer the bus just now (a call
    that timed out) counts as not yet."""

    def answered():
        try:
            return condition()
        except GLib.GError:
            return False

    return wait_for(answered, timeout, what, pump=pump)


def settle(seconds):
    """Lets events arrive for a while (only where there is no condition to wait for)."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        pump()
        time.sleep(0.02)


class Events:
    """Records the events of the given types, as (type, source role, source name, detail1)."""

    def __init__(self, types):
        self.seen = []
        self._types = list(types)
        for event_type in self._types:
            pyatspi.Registry.registerEventListener(self._on_event, event_type)

    def _on_event(self, event):
        # The source is read now, while the event is fresh: its name is what the event says.
        try:
            role, name = event.source.getRoleName(), event.source.name
        except Exception:  # the object may be gone already
            role, name = "?", "?"
        self.seen.append((event.type, role, name, event.detail1))

    def of(self, prefix):
        return [e for e in self.seen if e[0].startswith(prefix)]

    def close(self):
        for event_type in self._types:
            pyatspi.Registry.deregisterEventListener(self._on_event, event_type)


def application(name, timeout):
    """The accessible application of that name, once it is on the bus."""

    def find():
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == name:
                return app
        return None

    return wait(find, timeout, f"the program {name} on the accessibility bus")


def find(root, role, name=None):
    """The first object below root with that role (and name)."""

    def matches(obj):
        return obj is not None and obj.getRoleName() == role and (name is None or obj.name == name)

    return pyatspi.utils.findDescendant(root, matches)


def descendants(root):
    """Every object below root, depth first."""
    found = []
    for i in range(root.childCount):
        child = root.getChildAtIndex(i)
        if child is not None:
            found.append(child)
            found.extend(descendants(child))
    return found


def states(obj):
    return {pyatspi.stateToString(s) for s in obj.getState().getStates()}


def text_of(obj):
    text = obj.queryText()
    return text.getText(0, text.characterCount)


def items(listbox):
    return [listbox.getChildAtIndex(i).name for i in range(listbox.childCount)]


def type_text(text):
    pyatspi.Registry.generateKeyboardEvent(0, text, pyatspi.KEY_STRING)


def key(keysym, shift=False, control=False):
    """Presses and releases one key, with Shift or Ctrl held."""
    mask = (1 << pyatspi.MODIFIER_SHIFT if shift else 0) | (
        1 << pyatspi.MODIFIER_CONTROL if control else 0)
    if mask:
        pyatspi.Registry.generateKeyboardEvent(mask, None, pyatspi.KEY_LOCKMODIFIERS)
    pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)
    if mask:
        pyatspi.Registry.generateKeyboardEvent(mask, None, pyatspi.KEY_UNLOCKMODIFIERS)


def extents(obj):
    """Where an object is on the screen: x, y, width, height."""
    return obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)


def click(obj, button=1, x_offset=None):
    """Clicks a mouse button on an object: in its middle, or x_offset pixels from its left edge
    (from its right edge if negative)."""
    place = extents(obj)
    if x_offset is None:
        x = place.x + place.width // 2
    elif x_offset < 0:
        x = place.x + place.width + x_offset
    else:
        x = place.x + x_offset
    y = place.y + place.height // 2
    pyatspi.Registry.generateMouseEvent(x, y, f"b{button}c")
