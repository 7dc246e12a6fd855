"""The window as assistive technology, the X clipboard and a window manager meet it: the real
program on a private desktop (tests/desktop/desktop.py), typed at with real key events, read
through the accessibility bus as a screen reader reads it.

    /usr/bin/python3 tests/accessibility/run.py CASE PROGRAM

CASE is one of the functions below marked @case. A case that lacks a tool says so and ends with
SKIP_CODE (77), which ctest reports as skipped; an unmet requirement fails with its reason.
"""

import collections
import importlib.util
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "desktop"))

from desktop import Desktop, require, skip, wait_for  # noqa: E402

# Generous: the machine may have two cores and other builds running.
TIMEOUT = 60.0

GREETING = ("Terapeuta> Olá Ana! É um prazer imenso falar com você. "
            "Me diga, como eu posso te ajudar?")

EVENTS = ["focus:", "object:state-changed:focused", "object:state-changed:showing",
          "object:property-change:accessible-name", "window:activate", "object:text-changed"]

CASES = {}


def case(function):
    CASES[function.__name__] = function
    return function


class Failure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def start(desktop, program, at):
    """Starts the program and waits until its name box has the focus.

    The listeners are registered before the program starts, so it knows of them from its first
    event. Qt's bridge is switched on outright, as a running screen reader would switch it on.
    """
    events = at.Events(EVENTS)
    desktop.spawn("divanel", [program], {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})
    app = at.application("divanel", TIMEOUT)
    window = at.wait(lambda: at.find(app, "frame", "Divanel"), TIMEOUT, "the window")
    name_box = at.wait(lambda: at.find(app, "text", "Seu nome"), TIMEOUT, "the name box")
    # Keys typed before the window manager gives the window the keyboard would go elsewhere.
    at.wait(lambda: "active" in at.states(window), TIMEOUT, "the window to be active")
    at.wait(lambda: "focused" in at.states(name_box), TIMEOUT, "the focus in the name box")
    return app, events


def type_into(at, box, text):
    """Types text with real keys and waits until the box holds it."""
    before = at.text_of(box)
    at.type_text(text)
    at.wait(lambda: at.text_of(box) == before + text, TIMEOUT, f"{text!r} typed into the box")


def announcements(events):
    """The texts announced: a notification that shows itself, its name being the text."""
    return [name for kind, role, name, shown in events.seen
            if kind == "object:state-changed:showing" and role == "notification" and shown]


def focus_moves(events, since):
    return [(role, name) for kind, role, name, detail in events.seen[since:]
            if kind == "focus:" or (kind == "object:state-changed:focused" and detail == 1)]


def begin(at, app, events, name="Ana"):
    """Types the name (if any) and Enter; returns the transcript and the input box once
    greeted."""
    if name:
        type_into(at, at.find(app, "text", "Seu nome"), name)
    at.key(at.RETURN)
    transcript = at.wait(lambda: at.find(app, "list", "Diálogo"), TIMEOUT, "the transcript")
    input_box = at.find(app, "text", "Sua fala")
    at.wait(lambda: len(announcements(events)) == 1, TIMEOUT, "the greeting's announcement")
    at.wait(lambda: "focused" in at.states(input_box), TIMEOUT, "the focus in the input box")
    return transcript, input_box


@case
def transcript(desktop, program, at):
    """The transcript is a list of its lines; every therapist line is announced with its text
    while the focus stays in the input box; the list is read line by line from the keyboard."""
    app, events = start(desktop, program, at)

    window = at.find(app, "frame", "Divanel")
    check(window is not None, "the window is a frame named Divanel")
    picture = at.find(app, "image")
    check(picture is not None, "the therapist's picture is an image")
    check(picture.name == "A terapeuta, sentada em sua poltrona" and picture.description,
          f"the picture has its name and a description: {picture.name!r}, "
          f"{picture.description!r}")

    since = len(events.seen)
    list_box, input_box = begin(at, app, events)
    check(announcements(events) == [GREETING], f"the greeting is announced: {events.seen}")
    moves = focus_moves(events, since)
    check(moves and moves[-1] == ("text", "Sua fala") and ("list", "Diálogo") not in moves,
          f"from the name box the focus went straight to the input box: {moves}")
    expected = [GREETING]
    for turn, said in enumerate(["Tenho medo do meu pai.", "Ele briga comigo.", ""], start=1):
        since = len(events.seen)
        type_into(at, input_box, said)
        at.key(at.RETURN)
        at.wait(lambda: len(announcements(events)) == 1 + turn, TIMEOUT,
                f"the announcement of reply {turn}")
        reply = announcements(events)[-1]
        check(reply.startswith("Terapeuta> ") and len(reply) > len("Terapeuta> "),
              f"reply {turn} is announced as the therapist's line: {reply!r}")
        expected += [f"Ana> {said}", reply]
        at.wait(lambda: list_box.childCount == len(expected), TIMEOUT, "the reply in the list")
        moves = focus_moves(events, since)
        check(all(move == ("text", "Sua fala") for move in moves),
              f"the focus stayed in the input box during turn {turn}: {moves}")
        check("focused" in at.states(input_box), "the input box has the focus after the reply")

    check(list_box.getRoleName() == "list", "the transcript is a list")
    check(list_box.childCount == len(expected), f"the list counts {len(expected)} items")
    items = at.items(list_box)
    check(items == expected, f"the list's items are the transcript:\n{items}\n{expected}")
    check(all(list_box.getChildAtIndex(i).getRoleName() == "list item"
              for i in range(list_box.childCount)), "each line is a list item")
    check(list_box.getChildAtIndex(3).getIndexInParent() == 3, "an item knows its place")

    # From the input box, Shift+Tab twice reaches the list; then each arrow key is told as a
    # focus event on the line it lands on, which is the list's focused, selected item.
    at.key(at.TAB, shift=True)
    at.key(at.TAB, shift=True)
    at.wait(lambda: "focused" in at.states(list_box), TIMEOUT, "the focus in the list")
    for keysym, row in ((at.END, len(expected) - 1), (at.UP, len(expected) - 2),
                        (at.UP, len(expected) - 3), (at.DOWN, len(expected) - 2),
                        (at.HOME, 0)):
        since = len(events.seen)
        at.key(keysym)
        at.wait(lambda: ("list item", expected[row]) in focus_moves(events, since), TIMEOUT,
                f"a focus event on line {row} ({expected[row]!r})")
        item = list_box.getChildAtIndex(row)
        check({"focused", "selected"} <= at.states(item), f"line {row} is focused and selected")
    check(at.items(list_box) == expected, "moving in the list changes no line")


@case
def message_boxes(desktop, program, at):
    """The warning and error boxes are read when they open: each is an alert whose title and
    text a screen reader finds, with the focus on its OK button."""
    app, events = start(desktop, program, at)

    def opened_box(title, text):
        since = len(events.seen)
        box = at.wait(lambda: at.find(app, "alert", title), TIMEOUT, f"the box {title!r}")
        check(at.find(box, "label", text) is not None,
              f"the box {title!r} holds the text {text!r}")
        at.wait(lambda: ("push button", "OK") in focus_moves(events, since) or
                ("push button", "OK") in focus_moves(events, 0), TIMEOUT,
                "the focus on the box's OK button")
        at.key(at.RETURN)
        at.wait(lambda: at.find(app, "alert", title) is None, TIMEOUT, "the box to close")

    at.key(at.RETURN)  # on the empty name
    opened_box("Warning", "Escreva seu nome!")
    name_box = at.find(app, "text", "Seu nome")
    at.wait(lambda: "focused" in at.states(name_box), TIMEOUT, "the name box's focus again")

    list_box, _ = begin(at, app, events)
    # Save the transcript where no file can be made: the menu from the keyboard, then the path.
    at.key(at.TAB, shift=True)
    at.key(at.TAB, shift=True)
    at.wait(lambda: "focused" in at.states(list_box), TIMEOUT, "the focus in the list")
    # A popup menu is no child of the application's object: it is known by its events.
    since = len(events.seen)
    at.key(at.F10, shift=True)
    at.wait(lambda: ("object:state-changed:showing", "popup menu", "", 1) in events.seen[since:],
            TIMEOUT, "the menu to open")
    # Opened from the keyboard, the menu has its item highlighted: one Enter chooses it.
    at.wait(lambda: ("menu item", "Salvar diálogo") in focus_moves(events, since), TIMEOUT,
            "the focus on the menu's item Salvar diálogo")
    at.key(at.RETURN)
    dialog = at.wait(lambda: at.find(app, "dialog"), TIMEOUT, "the save dialog")
    file_name = at.wait(lambda: next((obj for obj in at.descendants(dialog)
                                      if obj.getRoleName() == "text" and
                                      "focused" in at.states(obj)), None), TIMEOUT,
                        "the focus in the save dialog's file name box")
    at.key(ord("a"), control=True)
    at.wait(lambda: at.text_of(file_name).endswith(".txt"), TIMEOUT, "the proposed name")
    at.key(ord("a"), control=True)  # all of it, then typed over
    path = "/divanel-no-such-folder/transcript.txt"  # no folder of that name: nothing is made
    at.type_text(path)
    at.wait(lambda: at.text_of(file_name) == path, TIMEOUT, f"{path} in the file name box")
    at.key(at.RETURN)
    # The platform's error box, captioned with the program's title, with the system's reason
    # (in English: the desktop's locale is C.UTF-8).
    opened_box("Divanel", f"Cannot create file {path}. No such file or directory")


def offer(desktop, xclip, text, selection):
    """Puts text on an X selection through xclip, which holds it until it is ended or another
    program takes the selection; it serves every paste meanwhile."""
    scratch = tempfile.mkdtemp(prefix="divanel-selection-", dir=desktop.dir)
    path = os.path.join(scratch, f"{selection}.txt")
    with open(path, "w") as f:
        f.write(text)
    process = desktop.spawn(f"xclip-{selection}", [xclip, "-quiet", "-selection", selection, path])
    wait_for(lambda: selection_text(desktop, xclip, selection) == text, TIMEOUT,
             f"xclip to hold the {selection} selection ({desktop.log(f'xclip-{selection}')})")
    return process


def selection_text(desktop, xclip, selection):
    """What a paste of the selection would give, as UTF-8 text; None while nobody holds it."""
    out = subprocess.run([xclip, "-o", "-selection", selection, "-target", "UTF8_STRING"],
                         env=desktop.env, capture_output=True, timeout=TIMEOUT)
    return out.stdout.decode(errors="replace") if out.returncode == 0 else None


@case
def paste(desktop, program, at):
    """What is pasted into a box goes in up to its first CR or LF, the rest of the box as it
    was; and what the box shows is what is said. Real X clipboard pastes from xclip."""
    xclip = require("xclip", "xclip")
    app, events = start(desktop, program, at)

    def box_text(box, expected, what):
        at.wait(lambda: at.text_of(box) == expected, TIMEOUT,
                f"{what}: the box to read {expected!r} (it reads {at.text_of(box)!r})")

    name_box = at.find(app, "text", "Seu nome")
    holder = offer(desktop, xclip, "Ana\nMaria", "clipboard")
    at.key(ord("v"), control=True)
    box_text(name_box, "Ana", "Ctrl+V of 'Ana LF Maria' in the name box")
    desktop.end(holder)

    list_box, input_box = begin(at, app, events, name=None)
    check(announcements(events) == [GREETING],
          f"the greeting names Ana alone: {announcements(events)}")

    type_into(at, input_box, "abc")
    at.key(at.HOME)
    holder = offer(desktop, xclip, "linha um\nlinha dois\nterceira", "clipboard")
    at.key(ord("v"), control=True)
    box_text(input_box, "linha umabc", "Ctrl+V before 'abc'")
    desktop.end(holder)

    holder = offer(desktop, xclip, " dois\r\ntres", "clipboard")
    at.key(at.INSERT, shift=True)
    box_text(input_box, "linha um doisabc", "Shift+Insert of 'dois CR LF tres'")
    desktop.end(holder)

    holder = offer(desktop, xclip, "!\rfim", "primary")
    at.key(at.END)
    at.click(input_box, button=2, x_offset=-4)
    box_text(input_box, "linha um doisabc!", "a middle-button paste of the selection '! CR fim'")
    desktop.end(holder)

    at.key(at.RETURN)
    at.wait(lambda: list_box.childCount >= 2, TIMEOUT, "the line said")
    said = list_box.getChildAtIndex(1).name
    check(said == "Ana> linha um doisabc!", f"what the box showed is what was said: {said!r}")


@case
def copy(desktop, program, at):
    """Ctrl+C in the transcript puts the newest line on the X clipboard while no line is
    chosen, and the chosen line, whole, once one is: a line wider than the list too. Ctrl+Insert
    does the same. The clipboard is read with xclip while the window holds it."""
    xclip = require("xclip", "xclip")
    app, events = start(desktop, program, at)
    list_box, input_box = begin(at, app, events)
    said = ("Sinto que ninguem me escuta em casa, nem meu pai nem minha mae, e quando eu tento "
            "falar do que sinto eles mudam de assunto, entao passo as tardes calado no quarto "
            "pensando em tudo o que eu queria dizer a eles")
    type_into(at, input_box, said)
    at.key(at.RETURN)
    at.wait(lambda: len(announcements(events)) == 2, TIMEOUT, "the reply's announcement")
    at.wait(lambda: list_box.childCount == 3, TIMEOUT, "the reply in the list")
    # The reply gives the focus back to the input box; the list is reached from there.
    at.wait(lambda: "focused" in at.states(input_box), TIMEOUT, "the focus in the input box")
    reply = announcements(events)[-1]
    lines = [GREETING, f"Ana> {said}", reply]
    check(reply.startswith("Terapeuta> ") and at.items(list_box) == lines,
          f"the list is the greeting, the line said and the reply:\n{at.items(list_box)}\n"
          f"{lines}")
    # At 4 px a character, a size no font is read at, the line said is still wider than the
    # list: what the list shows of it is cut.
    width = at.extents(list_box).width
    check(0 < width < 4 * len(lines[1]),
          f"the list ({width} px) is narrower than {len(lines[1])} characters")

    at.key(at.TAB, shift=True)
    at.key(at.TAB, shift=True)
    at.wait(lambda: "focused" in at.states(list_box), TIMEOUT, "the focus in the list")

    def copied(key, expected, what):
        """Offers another text first: the copy has happened once the clipboard holds something
        else, and a copy that does nothing reads as that text."""
        before = "antes da cópia"
        holder = offer(desktop, xclip, before, "clipboard")
        key()
        read = []

        def changed():
            read.append(selection_text(desktop, xclip, "clipboard"))
            return read[-1] not in (before, None)

        try:
            at.wait(changed, TIMEOUT, what)
        except TimeoutError as error:
            raise Failure(f"{error}: the clipboard was to hold\n  {expected!r}\nit still "
                          f"holds\n  {read[-1]!r}") from None
        finally:
            desktop.end(holder)
        check(read[-1] == expected,
              f"{what}: the clipboard was to hold\n  {expected!r}\nit holds\n  {read[-1]!r}")

    def choose(keysym, row):
        since = len(events.seen)
        at.key(keysym)
        at.wait(lambda: ("list item", lines[row]) in focus_moves(events, since), TIMEOUT,
                f"the focus on line {row} ({lines[row]!r})")
        at.wait(lambda: "selected" in at.states(list_box.getChildAtIndex(row)), TIMEOUT,
                f"line {row} chosen")

    chosen = [i for i in range(list_box.childCount)
              if "selected" in at.states(list_box.getChildAtIndex(i))]
    check(chosen == [], f"no line is chosen before one is moved to: {chosen}")
    copied(lambda: at.key(ord("c"), control=True), reply,
           "Ctrl+C with no line chosen to copy the newest line, the reply")
    choose(at.END, 2)
    choose(at.UP, 1)
    copied(lambda: at.key(ord("c"), control=True), lines[1],
           "Ctrl+C to copy the chosen line said, whole")
    copied(lambda: at.key(at.INSERT, control=True), lines[1],
           "Ctrl+Insert to copy the chosen line said, whole")
    choose(at.HOME, 0)
    copied(lambda: at.key(ord("c"), control=True), GREETING, "Ctrl+C to copy the greeting")
    check(at.items(list_box) == lines, "copying changes no line")


# --- the window and the window manager -------------------------------------------------------

SCREEN = (1280, 1024)
CLIENT = (568, 403)  # the window's own size, without the frame


class X:
    """What the window manager says of windows, read and asked as a pager or a panel does."""

    def __init__(self, desktop):
        self.desktop = desktop

    def prop(self, window, name):
        out = self.desktop.run(["xprop", "-id", window, name]).stdout.strip()
        return "" if "not found" in out or "no such atom" in out else out

    def clients(self):
        out = self.desktop.run(["xprop", "-root", "_NET_CLIENT_LIST"]).stdout
        return [w.strip() for w in out.split("#", 1)[1].split(",")] if "#" in out else []

    def window_of(self, pid):
        """The managed window of a process, by its _NET_WM_PID."""
        for window in self.clients():
            if self.prop(window, "_NET_WM_PID").endswith(f"= {pid}"):
                return window
        return None

    def active(self):
        out = self.desktop.run(["xprop", "-root", "_NET_ACTIVE_WINDOW"]).stdout
        return out.split("#", 1)[1].strip().split(",")[0] if "#" in out else None

    def is_active(self, window):
        active = self.active()
        return active is not None and int(active, 16) == int(window, 16)

    def states(self, window):
        return self.prop(window, "_NET_WM_STATE")

    def frame(self, window):
        """The frame's (left, top, width, height): the client's place and size, and the
        _NET_FRAME_EXTENTS around it."""
        info = self.desktop.run(["xwininfo", "-id", window]).stdout
        values = dict(line.strip().split(":", 1) for line in info.splitlines()
                      if ":" in line and not line.strip().startswith("xwininfo"))
        x, y = int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"])
        width, height = int(values["Width"]), int(values["Height"])
        extents = self.prop(window, "_NET_FRAME_EXTENTS")
        left, right, top, bottom = (int(v) for v in extents.split("=", 1)[1].split(","))
        return x - left, y - top, width + left + right, height + top + bottom, (width, height)

    def frame_centred(self, window):
        """How far the frame's centre is from the screen's, and the client's size."""
        left, top, width, height, client = self.frame(window)
        return (abs(left + width / 2 - SCREEN[0] / 2), abs(top + height / 2 - SCREEN[1] / 2),
                client)

    def ask(self, *argv):
        result = self.desktop.run(list(argv))
        check(result.returncode == 0, f"{' '.join(argv)}: {result.stderr.strip()}")


class Configured(collections.namedtuple("Configured", "size place by_manager")):
    """A ConfigureNotify of the window. The X server's gives its place in the frame, the window
    manager's (a synthetic one, by the ICCCM) its place on the screen."""

    def full_screen(self):
        """Over the whole screen, or, where its fixed size keeps it smaller (openbox), alone at
        the screen's corner without its frame."""
        return self.size == SCREEN or (self.by_manager and self.place == (0, 0))


class WindowEvents:
    """The events of one window, from a connection of the test's own that asks for them before
    anything is done to the window: the X server queues each for the connection, so none can be
    missed, however fast the window goes through a state (python3-xlib)."""

    def __init__(self, window):
        from Xlib import X, display  # noqa: E402 (python3-xlib; main() checks it is there)

        self._x = X
        self._display = display.Display()  # the desktop's DISPLAY
        self._window = self._display.create_resource_object("window", int(window, 16))
        self._state = self._display.intern_atom("_NET_WM_STATE")
        self._window.change_attributes(event_mask=X.PropertyChangeMask | X.StructureNotifyMask)
        self._display.sync()  # the server has the selection before the test goes on
        self.state_changes = 0  # PropertyNotify of _NET_WM_STATE
        self.configured = []  # each ConfigureNotify, the X server's and the window manager's

    def pump(self):
        while self._display.pending_events():
            event = self._display.next_event()
            if event.type == self._x.PropertyNotify and event.atom == self._state:
                self.state_changes += 1
            elif event.type == self._x.ConfigureNotify and event.window == self._window:
                self.configured.append(Configured((event.width, event.height),
                                                  (event.x, event.y), bool(event.send_event)))

    def close(self):
        self._display.close()


def managed_window(desktop, x):
    process = dict(desktop.processes)["divanel"]
    return wait_for(lambda: x.window_of(process.pid), TIMEOUT, "the window to be managed")


def wait_centred(x, window, what):
    def centred():
        try:
            dx, dy, client = x.frame_centred(window)
        except (KeyError, ValueError, IndexError):
            return False  # the frame not known yet
        return dx <= 1 and dy <= 1 and client == CLIENT

    try:
        wait_for(centred, TIMEOUT, what)
    except TimeoutError:
        raise Failure(f"{what}: the frame {x.frame(window)[:4]} on a {SCREEN} screen") from None


@case
def window_manager(desktop, program, at):
    """A normal window, in the taskbar and the pager, that moves, minimises and closes but is
    neither maximised nor resized; its whole frame is centred on the screen; minimised it comes
    back; made full screen by a window manager that offers it, it returns to its own size and
    place."""
    app, _ = start(desktop, program, at)
    x = X(desktop)
    window = managed_window(desktop, x)
    kind = x.prop(window, "_NET_WM_WINDOW_TYPE")
    check(kind.endswith("= _NET_WM_WINDOW_TYPE_NORMAL"), f"the window is normal: {kind}")
    for state in ("_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"):
        check(state not in x.states(window), f"no {state}: {x.states(window)}")
    actions = x.prop(window, "_NET_WM_ALLOWED_ACTIONS")
    for offered in ("_NET_WM_ACTION_MOVE", "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE"):
        check(offered in actions, f"{offered} is offered: {actions}")
    for refused in ("_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
                    "_NET_WM_ACTION_RESIZE"):
        check(refused not in actions, f"{refused} is not offered: {actions}")
    wait_centred(x, window, "the frame centred")
    name_box = at.find(app, "text", "Seu nome")

    # Minimised, as the title bar's button or the taskbar does it; then back.
    x.ask("xdotool", "windowminimize", window)
    wait_for(lambda: "Iconic" in x.prop(window, "WM_STATE") and
             "_NET_WM_STATE_HIDDEN" in x.states(window), TIMEOUT, "the window minimised")
    x.ask("wmctrl", "-i", "-a", window)
    wait_for(lambda: "Normal" in x.prop(window, "WM_STATE") and x.is_active(window), TIMEOUT,
             "the window back and active")
    at.wait(lambda: "focused" in at.states(name_box), TIMEOUT, "the focus in the name box again")

    # Full screen, asked of the window manager as a pager or a key binding asks it: the window
    # goes full screen, then returns. Some window managers (metacity among them) never make a
    # fixed-size window full screen, and do not offer it.
    if "_NET_WM_ACTION_FULLSCREEN" not in actions:
        print(f"full screen: not offered to the window by {desktop.window_manager}", flush=True)
        return
    # The window may be full screen for less time than any look at it takes, so the way there
    # and back is read from its events, each queued for the test from before the request: the
    # window made full screen, then at its own size again, and its state changed on the way in
    # and on the way out. What the user sees at the end is then looked at, as it stays.
    watch = WindowEvents(window)
    try:
        x.ask("wmctrl", "-i", "-r", window, "-b", "add,fullscreen")

        def full_screen_and_back():
            went = next((i for i, c in enumerate(watch.configured) if c.full_screen()), None)
            return (went is not None and watch.state_changes >= 2 and
                    any(c.size == CLIENT and not c.full_screen()
                        for c in watch.configured[went + 1:]))

        try:
            wait_for(full_screen_and_back, TIMEOUT,
                     "the window manager to make the window full screen and the window to "
                     "return to its size", pump=watch.pump)
        except TimeoutError as error:
            raise Failure(f"{error}: configured {watch.configured}, {watch.state_changes} "
                          f"changes of _NET_WM_STATE") from None
        wait_for(lambda: "FULLSCREEN" not in x.states(window), TIMEOUT,
                 "the window out of full screen")
        wait_centred(x, window, "back from full screen, at its size and centred")
    finally:
        watch.close()


@case
def switching(desktop, program, at):
    """With another program's window open, Alt+Tab reaches the window; after the warning box,
    and after the save dialog is cancelled or confirmed, the keyboard is the window's again, on
    the control that had it: keys typed then land there, not in the window behind."""
    app, events = start(desktop, program, at)
    x = X(desktop)
    window = managed_window(desktop, x)
    name_box = at.find(app, "text", "Seu nome")

    other = desktop.spawn("xmessage", ["xmessage", "-name", "outra", "outra janela"])
    other_window = wait_for(lambda: x.window_of(other.pid) or next(
        (w for w in x.clients() if "outra" in x.prop(w, "WM_CLASS")), None), TIMEOUT,
        "the other window")
    x.ask("wmctrl", "-i", "-a", other_window)
    wait_for(lambda: x.is_active(other_window), TIMEOUT, "the other window active")

    # A window manager on a loaded machine now and then takes no notice of a press that came
    # and went before it read it (seen once with openbox): the user presses again. A press is
    # repeated only while the other window is still the active one, so none switches back.
    for _ in range(3):
        x.ask("xdotool", "keydown", "alt", "key", "Tab", "keyup", "alt")
        try:
            wait_for(lambda: x.is_active(window) or not x.is_active(other_window), TIMEOUT / 4,
                     "Alt+Tab to move the focus")
        except TimeoutError:
            continue
        break
    wait_for(lambda: x.is_active(window), TIMEOUT, "Alt+Tab to reach the window")
    at.wait(lambda: "focused" in at.states(name_box), TIMEOUT, "the focus in the name box")

    def back_in_window(control, what):
        wait_for(lambda: x.is_active(window), TIMEOUT,
                 f"the window active after {what} (active: {x.active()})")
        at.wait(lambda: "focused" in at.states(control), TIMEOUT,
                f"the focus on {control.name!r} after {what}")

    at.key(at.RETURN)  # on the empty name
    at.wait(lambda: at.find(app, "alert", "Warning"), TIMEOUT, "the warning box")
    at.key(at.RETURN)
    at.wait(lambda: at.find(app, "alert", "Warning") is None, TIMEOUT, "the box to close")
    back_in_window(name_box, "the warning box")
    type_into(at, name_box, "Ana")  # keys land in the name box, not the window behind

    list_box, _ = begin(at, app, events, name=None)
    at.key(at.TAB, shift=True)
    at.key(at.TAB, shift=True)
    at.wait(lambda: "focused" in at.states(list_box), TIMEOUT, "the focus in the list")
    saved = os.path.join(desktop.dir, "conversa.txt")
    for confirm in (False, True):
        what = "the save dialog " + ("confirmed" if confirm else "cancelled")
        at.key(at.F10, shift=True)
        at.key(at.RETURN)  # one Enter: the menu opened from the keyboard has its item ready
        dialog = at.wait(lambda: at.find(app, "dialog"), TIMEOUT, "the save dialog")
        file_name = at.wait(lambda: next((obj for obj in at.descendants(dialog)
                                          if obj.getRoleName() == "text" and
                                          "focused" in at.states(obj)), None), TIMEOUT,
                            "the focus in the file name box")
        if confirm:
            at.key(ord("a"), control=True)
            at.type_text(saved)
            at.wait(lambda: at.text_of(file_name) == saved, TIMEOUT, "the path typed")
            at.key(at.RETURN)
        else:
            at.key(at.ESCAPE)
        at.wait(lambda: at.find(app, "dialog") is None, TIMEOUT, "the dialog to close")
        back_in_window(list_box, what)
        check(os.path.exists(saved) == confirm, f"{what}: the file is {'' if confirm else 'not '}"
              f"there")
    with open(saved, "rb") as f:
        check(f.read() == GREETING.encode("cp1252") + b"\r\n", "the file is the greeting")


def main():
    if len(sys.argv) not in (3, 4) or sys.argv[1] not in CASES:
        print(f"usage: run.py {'|'.join(CASES)} PROGRAM [WINDOW_MANAGER]", file=sys.stderr)
        return 2
    name, program = sys.argv[1], sys.argv[2]
    manager = sys.argv[3] if len(sys.argv) == 4 else "openbox"
    print(f"{name}, under {manager}: {CASES[name].__doc__.strip()}", flush=True)
    if name in ("window_manager", "switching"):
        require("xdotool", "xdotool")
        require("wmctrl", "wmctrl")
        require("xwininfo", "x11-utils")
    if name == "window_manager" and importlib.util.find_spec("Xlib") is None:
        skip("needs python3-xlib (Debian package python3-xlib)")
    if name == "switching":
        require("xmessage", "x11-utils")
    screen = f"{SCREEN[0]}x{SCREEN[1]}x24"
    with Desktop(window_manager=manager, screen=screen) as desktop:
        os.environ.update(desktop.env)
        import atspi_client as at  # needs the desktop's environment

        seen = []
        real_events = at.Events

        def recording_events(types):
            events = real_events(types)
            seen.append(events)
            return events

        at.Events = recording_events
        try:
            CASES[name](desktop, program, at)
        except (Failure, TimeoutError) as error:
            print(f"FAILED: {error}", flush=True)
            for events in seen:
                print("the last events:", *events.seen[-25:], sep="\n  ", flush=True)
            print(f"the program said: {desktop.log('divanel')}", flush=True)
            return 1
    print("passed", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
