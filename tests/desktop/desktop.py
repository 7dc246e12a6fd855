"""A private desktop for tests that need a real X display and the accessibility bus.

Desktop() starts, each as a process of its own that only it knows by its id: a virtual X server
(Xvfb, on a display number it picks itself; or, for two monitors side by side, Xorg with the
dummy video driver, whose outputs Qt and the window managers see as monitors), a D-Bus session
bus, the accessibility bus (at-spi-bus-launcher, which starts the accessibility registry on
demand) and, if asked, a window manager: openbox, metacity (GNOME's before mutter, which starts
on a plain X server), xfwm4 (Xfce's), mutter (GNOME's, on X11) or KWin (KDE's, on X11). All of
it lives in a scratch folder with its own XDG_RUNTIME_DIR and XDG_CONFIG_HOME, so nothing of the
user's desktop is read or changed. stop() ends every process
it started, and every process those started, by process id.

A test that lacks a tool calls skip(), which ends it with SKIP_CODE: ctest reports it as skipped
with the message, never as passed.
"""

import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

SKIP_CODE = 77

# Generous: the machine may have two cores and other builds running.
START_TIMEOUT = 60.0

# The window managers a desktop can run, each with the Debian package that has it.
WINDOW_MANAGERS = {"openbox": "openbox", "metacity": "metacity", "xfwm4": "xfwm4",
                   "mutter": "mutter", "kwin_x11": "kwin-x11"}

# Two monitors of 1280 x 1024 side by side, the primary on the right, as Xorg's dummy driver
# gives them: (output, x, primary).
TWO_MONITORS = (("DUMMY0", 0, False), ("DUMMY1", 1280, True))
MONITOR_SIZE = (1280, 1024)


def skip(message):
    print(f"SKIPPED: {message}", flush=True)
    sys.exit(SKIP_CODE)


def require(tool, package):
    """The path of an executable, or a skip naming the Debian package that has it."""
    path = tool if os.path.isabs(tool) else shutil.which(tool)
    if not path or not os.access(path, os.X_OK):
        skip(f"needs {tool} (Debian package {package})")
    return path


def wait_for(condition, timeout, what, interval=0.02, pump=None):
    """Waits until condition() is true; fails the test with `what` after timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        if pump is not None:
            pump()
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"waited {timeout:.0f} s for {what}")
        time.sleep(interval)


def _children(pid):
    """Direct children of a process, from /proc."""
    found = []
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children") as f:
                found.extend(int(p) for p in f.read().split())
    except (FileNotFoundError, ProcessLookupError, PermissionError):
        pass
    return found


def descendants(pid):
    """Every process below pid, deepest first."""
    result = []
    for child in _children(pid):
        result.extend(descendants(child))
        result.append(child)
    return result


def end_process(process, sig=signal.SIGTERM, timeout=10.0):
    """Ends a subprocess.Popen and whatever it started, by process id."""
    if process is None:
        return
    below = descendants(process.pid)
    for pid in [process.pid] + below:
        try:
            os.kill(pid, sig)
        except ProcessLookupError:
            pass
    try:
        process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.kill(process.pid, signal.SIGKILL)
        process.wait()
    for pid in below:
        # Processes we did not spawn directly are not our children: wait until they are gone.
        deadline = time.monotonic() + timeout
        while os.path.exists(f"/proc/{pid}") and time.monotonic() < deadline:
            time.sleep(0.02)
        if os.path.exists(f"/proc/{pid}"):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


class Desktop:
    def __init__(self, window_manager=None, screen="1024x768x24", two_monitors=False):
        """window_manager: None, or one of WINDOW_MANAGERS. two_monitors: Xorg's two monitors
        (TWO_MONITORS) instead of Xvfb's one screen."""
        if window_manager is not None and window_manager not in WINDOW_MANAGERS:
            raise ValueError(f"no window manager {window_manager!r}")
        self.window_manager = window_manager
        self.screen = screen
        self.two_monitors = two_monitors
        self.x_server = "Xorg" if two_monitors else "Xvfb"
        self.processes = []  # (name, Popen), in start order
        self.dir = None
        self.env = None

    # --- starting ---------------------------------------------------------------------------

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def start(self):
        xvfb = self._require_x_server()
        dbus = require("dbus-daemon", "dbus")
        launcher = require("/usr/libexec/at-spi-bus-launcher", "at-spi2-core")
        require("/usr/libexec/at-spi2-registryd", "at-spi2-core")
        require("dbus-send", "dbus")
        manager = None
        if self.window_manager:
            manager = require(self.window_manager, WINDOW_MANAGERS[self.window_manager])
            require("xprop", "x11-utils")

        self.dir = tempfile.mkdtemp(prefix="divanel-desktop-")
        runtime = os.path.join(self.dir, "runtime")
        config = os.path.join(self.dir, "config")
        home = os.path.join(self.dir, "home")
        for folder in (runtime, config, home):
            os.makedirs(folder, mode=0o700)
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": home,
            "XDG_RUNTIME_DIR": runtime,
            "XDG_CONFIG_HOME": config,
            "XDG_DATA_HOME": os.path.join(home, "data"),
            "XDG_CACHE_HOME": os.path.join(home, "cache"),
            "LANG": "C.UTF-8",
        }
        for keep in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if keep in os.environ:
                env[keep] = os.environ[keep]

        env["DISPLAY"] = f":{self._start_x_server(xvfb, env)}"
        if self.two_monitors:
            self._lay_out_monitors(env)

        read_end, write_end = os.pipe()
        self._spawn("dbus-daemon", [dbus, "--session", "--nofork", "--nopidfile", "--nosyslog",
                                    f"--address=unix:dir={runtime}",
                                    f"--print-address={write_end}"],
                    env, pass_fds=(write_end,))
        os.close(write_end)
        env["DBUS_SESSION_BUS_ADDRESS"] = self._read_line(read_end, "the session bus's address")

        self._spawn("at-spi-bus-launcher", [launcher, "--launch-immediately", "--a11y=1"], env)
        self._wait_started("at-spi-bus-launcher", lambda: self._bus_address(env),
                           "the accessibility bus")

        if manager:
            self._start_window_manager(manager, env)
            if self.two_monitors:
                # mutter arranges the monitors its own way when it starts: they are laid out
                # again if so (and only then: xfwm4 takes a layout made again as one screen),
                # and the window manager has taken them once its desktop spans both.
                if not self._monitors_laid_out(env):
                    self._lay_out_monitors(env)
                wide = f"{len(TWO_MONITORS) * MONITOR_SIZE[0]}, {MONITOR_SIZE[1]}"
                self._wait_started(self.window_manager, lambda: wide in subprocess.run(
                    ["xprop", "-root", "_NET_DESKTOP_GEOMETRY"], env=env, capture_output=True,
                    text=True, timeout=START_TIMEOUT).stdout, "the desktop over both monitors")
        self.env = env
        return env

    def _require_x_server(self):
        if not self.two_monitors:
            return require("Xvfb", "xvfb")
        xorg = require("Xorg", "xserver-xorg-core")
        driver = "/usr/lib/xorg/modules/drivers/dummy_drv.so"
        if not os.path.exists(driver):
            skip("two monitors need Xorg's dummy video driver (Debian package "
                 "xserver-xorg-video-dummy)")
        if os.geteuid() != 0:
            skip("two monitors need Xorg with the dummy driver, which only root may start here")
        require("xrandr", "x11-xserver-utils")
        return xorg

    def _monitors_laid_out(self, env):
        listed = subprocess.run(["xrandr", "--listmonitors"], env=env, capture_output=True,
                                text=True, timeout=START_TIMEOUT).stdout
        width, height = MONITOR_SIZE
        return all(f"{'*' if primary else ''}{output} {width}/" in listed and
                   f"x{height}/" in listed and f"+{x}+0  {output}" in listed
                   for output, x, primary in TWO_MONITORS)

    def _lay_out_monitors(self, env):
        width, height = MONITOR_SIZE
        mode = f"{width}x{height}"
        argv = ["xrandr"]
        for output, x, primary in TWO_MONITORS:
            subprocess.run(["xrandr", "--addmode", output, mode], env=env, capture_output=True,
                           timeout=START_TIMEOUT)
            argv += ["--output", output, "--mode", mode, "--pos", f"{x}x0"]
            argv += ["--primary"] if primary else []
        result = subprocess.run(argv, env=env, capture_output=True, text=True,
                                timeout=START_TIMEOUT)
        if result.returncode != 0:
            raise RuntimeError(f"xrandr could not lay out the monitors: {result.stderr}")

    def _spawn(self, name, argv, env, **kwargs):
        log = open(os.path.join(self.dir, f"{name}.log"), "wb")
        process = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=log,
                                   stderr=subprocess.STDOUT, **kwargs)
        log.close()
        self.processes.append((name, process))
        return process

    def _window_manager_command(self, path):
        name = self.window_manager
        if name == "openbox":
            return [path, "--sm-disable", "--config-file", self._openbox_config()]
        if name == "metacity":
            # Its settings are GSettings defaults (Alt+Tab switches applications); no
            # compositor, as on a plain X server.
            return [path, "--sm-disable", "--no-composite"]
        if name == "mutter":
            # GNOME's window manager on X11, without the shell around it.
            return [path, "--x11", "--sm-disable"]
        if name == "kwin_x11":
            # Without compositing (KWIN_COMPOSE=N, set with the environment), which would want
            # OpenGL; it decorates windows with Breeze (kwin-style-breeze).
            return [path]
        # xfwm4 reads its settings from xfconfd, which the session bus starts on demand in
        # this desktop's XDG_CONFIG_HOME; its defaults bind Alt+Tab to cycling windows.
        return [path, "--compositor=off", "--sm-client-disable"]

    def _start_window_manager(self, path, env):
        # Now and then a window manager finds the display closed to it although the X server
        # answers other clients (seen with openbox on loaded machines); another start then works.
        name = self.window_manager
        manager_env = dict(env, KWIN_COMPOSE="N") if name == "kwin_x11" else env
        for attempt in range(3):
            process = self._spawn(name, self._window_manager_command(path), manager_env)
            try:
                self._wait_started(name, lambda: self._window_manager_running(env),
                                   f"{name} to manage the screen")
                return
            except RuntimeError as error:
                probe = subprocess.run(["xprop", "-root", "-len", "1"], env=env,
                                       capture_output=True, text=True, timeout=START_TIMEOUT)
                print(f"desktop: {name} start {attempt + 1} failed ({error}); the display "
                      f"{env['DISPLAY']} answers xprop with {probe.returncode}; "
                      f"{self.x_server} says: {self.log(self.x_server)}", file=sys.stderr,
                      flush=True)
                self.processes.remove((name, process))
        raise RuntimeError(f"{name} did not start")

    def _start_x_server(self, xvfb, env):
        # A display number of its own, far from the usual ones: clients reach a display through
        # an abstract socket too, which a server in another file system's view of /tmp (another
        # container on this machine) may hold under the same number.
        for _ in range(20):
            number = random.randrange(200, 30000)
            if not self._display_free(number):
                continue
            read_end, write_end = os.pipe()
            if self.two_monitors:
                argv = [xvfb, f":{number}", "-displayfd", str(write_end), "-config",
                        self._xorg_config(), "-configdir", self.dir, "-noreset", "-nolisten",
                        "tcp", "-novtswitch", "-sharevts", "-logfile",
                        os.path.join(self.dir, "Xorg.log")]
            else:
                argv = [xvfb, f":{number}", "-displayfd", str(write_end), "-screen", "0",
                        self.screen, "-nolisten", "tcp", "+extension", "XTEST"]
            process = self._spawn(self.x_server, argv, env, pass_fds=(write_end,))
            os.close(write_end)
            try:
                return self._read_line(read_end, "Xvfb's display number")
            except RuntimeError:
                # Taken between the check and the start: try another number.
                self.processes.remove((self.x_server, process))
                end_process(process)
        raise RuntimeError("found no free X display number")

    def _xorg_config(self):
        """Xorg with the dummy driver, no input devices of the machine and no VT of its own."""
        path = os.path.join(self.dir, "xorg.conf")
        width, height = MONITOR_SIZE
        with open(path, "w") as f:
            f.write('Section "ServerFlags"\n'
                    '  Option "AutoAddDevices" "false"\n'
                    '  Option "AutoEnableDevices" "false"\n'
                    '  Option "DontVTSwitch" "true"\n'
                    'EndSection\n'
                    'Section "Device"\n  Identifier "dummy"\n  Driver "dummy"\n'
                    '  VideoRam 256000\nEndSection\n'
                    'Section "Monitor"\n  Identifier "monitor"\n'
                    '  HorizSync 5.0-1000.0\n  VertRefresh 5.0-200.0\n'
                    '  Modeline "1280x1024" 108.00 1280 1328 1440 1688 1024 1025 1028 1066 '
                    '+hsync +vsync\nEndSection\n'
                    'Section "Screen"\n  Identifier "screen"\n  Device "dummy"\n'
                    '  Monitor "monitor"\n  DefaultDepth 24\n'
                    f'  SubSection "Display"\n    Depth 24\n    Virtual {2 * width} {height}\n'
                    '  EndSubSection\nEndSection\n')
        return path

    @staticmethod
    def _display_free(number):
        if os.path.exists(f"/tmp/.X{number}-lock") or os.path.exists(f"/tmp/.X11-unix/X{number}"):
            return False
        probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            probe.bind(f"\0/tmp/.X11-unix/X{number}")
            return True
        except OSError:
            return False
        finally:
            probe.close()

    def _wait_started(self, name, condition, what):
        process = dict(self.processes)[name]

        def ready():
            if process.poll() is not None:
                raise RuntimeError(f"{name} ended with {process.returncode}: {self.log(name)}")
            return condition()

        try:
            wait_for(ready, START_TIMEOUT, what, interval=0.1)
        except TimeoutError as error:
            raise TimeoutError(f"{error}; {name} says: {self.log(name)}") from None

    def _read_line(self, fd, what):
        data = b""
        deadline = time.monotonic() + START_TIMEOUT
        os.set_blocking(fd, False)
        try:
            while not data.endswith(b"\n"):
                if time.monotonic() > deadline:
                    raise TimeoutError(f"waited {START_TIMEOUT:.0f} s for {what}")
                for name, process in self.processes:
                    if process.poll() is not None:
                        raise RuntimeError(f"{name} ended early: {self.log(name)}")
                try:
                    chunk = os.read(fd, 256)
                except BlockingIOError:
                    time.sleep(0.02)
                    continue
                if not chunk:
                    raise RuntimeError(f"no {what}")
                data += chunk
        finally:
            os.close(fd)
        return data.decode().strip()

    def _bus_address(self, env):
        result = subprocess.run(
            ["dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus",
             "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
            env=env, capture_output=True, text=True, timeout=START_TIMEOUT)
        return result.returncode == 0 and result.stdout.strip().startswith("unix:")

    def _window_manager_running(self, env):
        result = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                                capture_output=True, text=True, timeout=START_TIMEOUT)
        return "window id" in result.stdout

    def _openbox_config(self):
        # The stock configuration's focus and placement, and of its key bindings only Alt+Tab,
        # none that could start programs.
        path = os.path.join(self.dir, "rc.xml")
        with open(path, "w") as f:
            f.write('<?xml version="1.0"?>\n'
                    '<openbox_config xmlns="http://openbox.org/3.4/rc">\n'
                    '  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>\n'
                    '  <placement><policy>Smart</policy></placement>\n'
                    '  <desktops><number>1</number></desktops>\n'
                    '  <keyboard><keybind key="A-Tab"><action name="NextWindow">'
                    '<finalactions><action name="Focus"/><action name="Raise"/>'
                    '<action name="Unshade"/></finalactions></action></keybind></keyboard>\n'
                    '</openbox_config>\n')
        return path

    def log(self, name):
        try:
            with open(os.path.join(self.dir, f"{name}.log"), "rb") as f:
                return f.read().decode(errors="replace")[-2000:]
        except (OSError, TypeError):
            return ""

    # --- running programs on it -------------------------------------------------------------

    def spawn(self, name, argv, extra_env=None, **kwargs):
        """Starts a program on the desktop; stop() ends it with the rest."""
        env = dict(self.env)
        env.update(extra_env or {})
        return self._spawn(name, argv, env, **kwargs)

    def end(self, process):
        """Ends one program started with spawn(), by its process id."""
        self.processes = [(n, p) for n, p in self.processes if p is not process]
        end_process(process)

    def run(self, argv, timeout=START_TIMEOUT, **kwargs):
        return subprocess.run(argv, env=self.env, capture_output=True, text=True,
                              timeout=timeout, **kwargs)

    # --- stopping ---------------------------------------------------------------------------

    def stop(self):
        # Last started first: programs, then the window manager, the buses, the X server.
        while self.processes:
            name, process = self.processes.pop()
            end_process(process)
        if self.dir:
            shutil.rmtree(self.dir, ignore_errors=True)
            self.dir = None


def main(argv):
    """python3 desktop.py [--window-manager[=NAME]] [--listener] [VAR=VALUE...] -- COMMAND...

    Runs COMMAND on a private desktop with the variables given, and exits with its status.
    NAME is openbox (the default), metacity or xfwm4.
    --listener first starts listener.py, so the program's accessibility bridge has a screen
    reader's listeners to serve.
    """
    import argparse

    if "--" not in argv:
        print(main.__doc__, file=sys.stderr)
        return 2
    split = argv.index("--")
    parser = argparse.ArgumentParser(usage=main.__doc__)
    parser.add_argument("--window-manager", nargs="?", const="openbox", default=None,
                        choices=sorted(WINDOW_MANAGERS))
    parser.add_argument("--listener", action="store_true")
    parser.add_argument("variables", nargs="*")
    options = parser.parse_args(argv[:split])
    command = argv[split + 1:]
    extra = dict(v.split("=", 1) for v in options.variables)
    with Desktop(window_manager=options.window_manager) as desktop:
        listener = None
        if options.listener:
            here = os.path.dirname(os.path.abspath(__file__))
            listener = subprocess.Popen(["/usr/bin/python3", os.path.join(here, "listener.py")],
                                        env=desktop.env, stdout=subprocess.PIPE, text=True)
            desktop.processes.append(("listener", listener))
            if listener.stdout.readline().strip() != "listening":
                raise RuntimeError("the listener did not start")
        env = dict(desktop.env)
        env.update(extra)
        status = subprocess.run(command, env=env).returncode
        if listener is not None:
            desktop.end(listener)  # it reports what it heard
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
