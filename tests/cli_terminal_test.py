#!/usr/bin/python3
"""divanel-cli on a real pseudo-terminal, as a person at a terminal uses it: output read from a
pipe while typing, a terminal that hangs up, job control, the terminal's settings, and the check
of --save before the session; line editing and its history, every signal that would end the
process, a line too long for memory, a reader that stalls (and signals while an output or a
--save FIFO is not read), a long paste, bytes that are not UTF-8, and control characters shown.

    DIVANEL_CLI=build/dev/terminal/divanel-cli /usr/bin/python3 tests/cli_terminal_test.py [CLASS]

Exit status 0 when every case passed, 1 when one failed, 77 when every case had to be skipped
(ctest's SKIP_RETURN_CODE).
"""

import errno
import fcntl
import os
import resource
import select
import shutil
import signal
from stat import S_ISFIFO
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

CLI = os.environ.get("DIVANEL_CLI", "")
# Every wait is for a condition; this only bounds it. A loaded two-core machine running a
# sanitized build may take seconds where an idle one takes milliseconds.
WAIT = 60.0
# How late a transcript line may reach the output pipe after it is due.
LATE = 0.3

GREETING = ("Terapeuta> Olá Ana! É um prazer imenso falar com você. Me diga, como eu posso te "
            "ajudar?")
NAME_QUESTION = "Qual é seu nome? "

CTRL_C, CTRL_D, CTRL_Z = b"\x03", b"\x04", b"\x1a"

# Keys as an xterm sends them (the tests' terminal type).
LEFT, RIGHT, UP, DOWN = "\x1b[D", "\x1b[C", "\x1b[A", "\x1b[B"
HOME, END, DELETE, BACKSPACE = "\x1b[H", "\x1b[F", "\x1b[3~", "\x7f"


def ctrl(letter):
    return chr(ord(letter) & 0x1F)


# Every signal whose default action ends the process, but the faults (a bug, not a request).
ENDING = [signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGTERM, signal.SIGUSR1,
          signal.SIGUSR2, signal.SIGALRM, signal.SIGVTALRM, signal.SIGPROF, signal.SIGXCPU,
          signal.SIGXFSZ, signal.SIGPWR, signal.SIGRTMIN + 1]


def cp1252(text):
    """Text in Windows-1252 as the program writes it: the five bytes the code page leaves
    undefined stand for U+0081, U+008D, U+008F, U+0090 and U+009D."""
    return b"".join(bytes([ord(c)]) if ord(c) in (0x81, 0x8D, 0x8F, 0x90, 0x9D)
                    else c.encode("cp1252") for c in text)


def transcript_file(lines):
    """The bytes of the transcript file for these lines: Windows-1252, CR LF after each."""
    return b"".join(cp1252(line) + b"\r\n" for line in lines)


def in_the_pause(modes):
    """The pause's settings: echo off, the terminal's own line discipline on. (The line editor
    turns both off while a line is typed, so echo alone does not tell the pause.)"""
    return not modes[3] & termios.ECHO and bool(modes[3] & termios.ICANON)


def signal_name(number):
    try:
        return signal.Signals(number).name
    except ValueError:
        return "SIGRTMIN+%d" % (number - signal.SIGRTMIN)


def processor_ticks(pid):
    """The processor time (user and system) a process has used, in clock ticks."""
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


TICKS = os.sysconf("SC_CLK_TCK")


def sanitized():
    """Whether the divanel-cli tested is built with AddressSanitizer."""
    with open(CLI, "rb") as program:
        return b"__asan_init" in program.read()


def wait_full(test, writer, what, run=None):
    """Waits until the pipe or FIFO that writer (a write end of it) writes to takes no more: a
    writer that has more for it waits, or is about to. What run shows is read meanwhile."""
    poller = select.poll()
    poller.register(writer, select.POLLOUT)
    if run:
        run.wait_until(lambda: not poller.poll(0), what + " full")
        return
    deadline = time.monotonic() + WAIT
    while poller.poll(0):
        if time.monotonic() > deadline:
            test.fail("%s never filled" % what)
        time.sleep(0.01)


def stty(path):
    """What stty -a says of the terminal at path."""
    with open(path, "rb") as terminal:
        return subprocess.run(["stty", "-a"], stdin=terminal, capture_output=True, check=True,
                              timeout=WAIT).stdout.decode()


def exec_cli(args, ignored, program, env):
    """In a child: the signals as a shell leaves them for a new program, then divanel-cli
    (program: what runs it, CLI itself by default) with the environment's changes (None unsets);
    the terminal is an xterm and no editrc of the machine's applies unless env says otherwise."""
    for number in ENDING + [signal.SIGTSTP, signal.SIGTTIN, signal.SIGTTOU, signal.SIGPIPE,
                            signal.SIGCONT, signal.SIGWINCH]:
        signal.signal(number, signal.SIG_DFL)
    for number in ignored:
        signal.signal(number, signal.SIG_IGN)
    environment = dict(os.environ, TERM="xterm", EDITRC=os.devnull)
    for name, value in (env or {}).items():
        if value is None:
            environment.pop(name, None)
        else:
            environment[name] = value
    command = list(program or [CLI]) + list(args)
    os.execve(command[0], command, environment)


class Run:
    """divanel-cli with a new pseudo-terminal as its controlling terminal and standard input.

    Standard output and standard error go to the terminal too, or each to a pipe the test reads.
    job=False: divanel-cli leads the terminal's session, as when a terminal window runs it
    directly, so closing the terminal's master side hangs it up at once.
    stdout_unread=True: standard output is a pipe the test never reads; it keeps a write end of
    its own (stdout_writer) to see when the pipe is full.
    job=True: a small job-control shell leads the session and runs divanel-cli as its
    foreground job, so Ctrl-Z stops it. The shell gives the terminal back to itself when the job
    stops (leaving the terminal's settings alone, to see what the job left), reports stops and
    the exit on a pipe, continues the job in the foreground when told "fg", and passes a hang-up
    on to the job as shells do.
    """

    def __init__(self, test, args, *, stdout_pipe=False, stderr_pipe=False, job=False,
                 ignored=(), cwd=None, program=None, env=None, stdin_path=None,
                 nonblocking_stdout=False, stdout_unread=False):
        self.test = test
        self.job = job
        self.master, slave = os.openpty()
        self.resize(24, 80)
        self.slave_name = os.ttyname(slave)
        self.modes_before = termios.tcgetattr(self.master)
        self.stty_before = stty(self.slave_name)
        stdout_pipe = stdout_pipe or stdout_unread
        out_r, out_w = os.pipe() if stdout_pipe else (None, None)
        self.stdout_writer = os.dup(out_w) if stdout_unread else None
        if nonblocking_stdout:  # the flag is the pipe's, so divanel-cli's end has it too
            fcntl.fcntl(out_w, fcntl.F_SETFL, fcntl.fcntl(out_w, fcntl.F_GETFL) | os.O_NONBLOCK)
        err_r, err_w = os.pipe() if stderr_pipe else (None, None)
        report_r, report_w = os.pipe()
        command_r, command_w = os.pipe()
        self.pid = os.fork()
        if self.pid == 0:
            try:
                os.close(self.master)
                os.setsid()
                fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
                if cwd:
                    os.chdir(cwd)
                os.dup2(os.open(stdin_path, os.O_RDONLY) if stdin_path else slave, 0)
                os.dup2(out_w if stdout_pipe else slave, 1)
                os.dup2(err_w if stderr_pipe else slave, 2)
                if not job:
                    exec_cli(args, ignored, program, env)
                self._shell(slave, args, ignored, program, env, report_w, command_r)
            except BaseException:  # never back into the test runner
                pass
            os._exit(127)
        os.close(slave)
        for fd in (out_w, err_w, report_w, command_r):
            if fd is not None:
                os.close(fd)
        self.command = command_w
        self.fds = {"screen": self.master, "out": out_r, "err": err_r, "report": report_r}
        self.open = {name for name, fd in self.fds.items() if fd is not None}
        if stdout_unread:
            self.open.discard("out")
        self.got = {name: bytearray() for name in self.fds}
        self.status = None
        self.raw_status = None
        self.cli_pid = self.pid
        if job:
            self.cli_pid = int(self.wait_report(b"pid ").split()[1])

    @staticmethod
    def _shell(slave, args, ignored, program, env, report_w, command_r):
        def report(text):
            os.write(report_w, text.encode() + b"\n")

        signal.signal(signal.SIGTTOU, signal.SIG_IGN)  # to take the terminal back
        job = os.fork()
        if job == 0:
            os.setpgid(0, 0)
            os.tcsetpgrp(slave, os.getpid())
            exec_cli(args, ignored, program, env)
        try:
            os.setpgid(job, job)
        except OSError:
            pass  # the job has done it itself, and started the program already
        try:
            os.tcsetpgrp(slave, job)
        except OSError:
            pass

        def hang_up(_number, _frame):
            os.killpg(job, signal.SIGHUP)
            os.killpg(job, signal.SIGCONT)

        signal.signal(signal.SIGHUP, hang_up)
        report("pid %d" % job)
        commands = os.fdopen(command_r, "r")
        while True:
            _, status = os.waitpid(job, os.WUNTRACED)
            if os.WIFSTOPPED(status):
                try:
                    os.tcsetpgrp(slave, os.getpgrp())
                except OSError:
                    pass
                report("stopped %d" % os.WSTOPSIG(status))
                if commands.readline().strip() == "fg":
                    try:
                        os.tcsetpgrp(slave, job)
                    except OSError:
                        pass
                os.killpg(job, signal.SIGCONT)
            else:
                code = os.waitstatus_to_exitcode(status)
                report("exit %d" % (code if code >= 0 else 128 - code))
                os._exit(0)

    # Reading what the program shows.

    def pump(self, timeout):
        """Reads whatever comes within timeout seconds; returns when something came."""
        fds = [self.fds[name] for name in self.open]
        if not fds:
            time.sleep(min(timeout, 0.05))
            return
        ready, _, _ = select.select(fds, [], [], timeout)
        for name in list(self.open):
            if self.fds[name] in ready:
                try:
                    data = os.read(self.fds[name], 65536)
                except OSError as error:
                    if error.errno != errno.EIO:  # the terminal's other side is all closed
                        raise
                    data = b""
                if data:
                    self.got[name] += data
                else:
                    self.open.discard(name)

    def text(self, name):
        return self.got[name].decode("utf-8", "replace")

    def wait_until(self, condition, what, timeout=WAIT):
        """Reads until condition() holds; returns the moment it was seen to hold."""
        deadline = time.monotonic() + timeout
        while not condition():
            left = deadline - time.monotonic()
            if left <= 0:
                self.test.fail("waited %.0f s for %s; got %r" % (timeout, what, self.got))
            self.pump(min(left, 0.02))
        return time.monotonic()

    def wait_for(self, name, text, count=1, timeout=WAIT):
        """Waits until the stream has shown text count times (UTF-8)."""
        pattern = text.encode() if isinstance(text, str) else text
        return self.wait_until(lambda: self.got[name].count(pattern) >= count,
                               "%r x%d on %s" % (text, count, name), timeout)

    def wait_report(self, start):
        """The job shell's next report that starts so."""
        seen = len(self.got["report"])

        def line():
            for entry in bytes(self.got["report"][seen:]).splitlines(keepends=True):
                if entry.startswith(start) and entry.endswith(b"\n"):
                    return entry
            return None

        self.wait_until(lambda: line() is not None, "the shell's %r" % start)
        found = line()
        self.got["report"] = self.got["report"][:seen] + \
            bytes(self.got["report"][seen:]).replace(found, b"", 1)
        return found.decode()

    # The terminal.

    def modes(self):
        """The terminal's settings (a pseudo-terminal's master side reads its other side's)."""
        return termios.tcgetattr(self.master)

    def wait_modes(self, condition, what):
        """Polls the terminal's settings until condition holds (they change with no output)."""
        self.wait_until(lambda: condition(self.modes()), what)

    def type(self, data):
        os.write(self.master, data.encode() if isinstance(data, str) else data)

    def paste(self, data, until=None):
        """Types data as a terminal pastes it, reading what is shown meanwhile, so neither side
        waits for the other; stops early once until() holds. Returns the bytes typed."""
        data = data.encode() if isinstance(data, str) else data
        typed = 0
        deadline = time.monotonic() + WAIT
        os.set_blocking(self.master, False)
        try:
            while typed < len(data) and not (until and until()):
                if time.monotonic() > deadline:
                    self.test.fail("pasted %d of %d bytes in %.0f s" % (typed, len(data), WAIT))
                readable, writable, _ = select.select([self.master], [self.master], [], 0.1)
                if readable:
                    try:
                        self.got["screen"] += os.read(self.master, 65536)
                    except BlockingIOError:
                        pass
                if writable:
                    try:
                        typed += os.write(self.master, data[typed:typed + 4096])
                    except BlockingIOError:
                        pass
        finally:
            os.set_blocking(self.master, True)
        return typed

    def resize(self, rows, columns):
        """The terminal's window takes a new size: its foreground job gets SIGWINCH."""
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))

    def hang_up(self):
        """Closes the terminal's master side: the terminal hangs up, writes to it fail (EIO)."""
        os.close(self.master)
        self.open.discard("screen")
        self.master = None

    def kill(self, number):
        os.kill(self.cli_pid, number)

    def stopped(self):
        """Waits for the job to stop; the signal that stopped it."""
        return int(self.wait_report(b"stopped ").split()[1])

    def fg(self):
        os.write(self.command, b"fg\n")

    # The end.

    def wait_exit(self, timeout=WAIT):
        """Waits for divanel-cli to end and reads all it left; its exit status."""
        if self.job:
            self.status = int(self.wait_report(b"exit ").split()[1])
            os.waitpid(self.pid, 0)
        else:
            deadline = time.monotonic() + timeout
            while True:
                pid, raw = os.waitpid(self.pid, os.WNOHANG)
                if pid == self.pid:
                    self.raw_status = raw
                    self.status = os.waitstatus_to_exitcode(raw)
                    if self.status < 0:
                        self.status = 128 - self.status
                    break
                if time.monotonic() > deadline:
                    self.test.fail("divanel-cli did not end; got %r" % self.got)
                self.pump(0.02)
        self.wait_until(lambda: not (self.open - {"report"}), "the end of every output")
        return self.status

    def close(self):
        """Ends what is still running (by its id) and closes everything."""
        if self.status is None:
            for pid in {self.cli_pid, self.pid}:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            try:
                os.waitpid(self.pid, 0)
            except ChildProcessError:
                pass
        for name, fd in self.fds.items():
            if fd is not None and (name != "screen" or self.master is not None):
                os.close(fd)
        if self.stdout_writer is not None:
            os.close(self.stdout_writer)
        os.close(self.command)


class TerminalCase(unittest.TestCase):
    def setUp(self):
        if not CLI or not os.access(CLI, os.X_OK):
            self.fail("DIVANEL_CLI must name the divanel-cli to test, not %r" % CLI)
        try:
            master, slave = os.openpty()
            os.close(master)
            os.close(slave)
        except OSError as error:
            self.skipTest("needs pseudo-terminals (/dev/ptmx): %s" % error)
        if shutil.which("stty") is None:
            self.skipTest("needs stty (Debian package coreutils)")
        self.dir = tempfile.mkdtemp(prefix="divanel-tty-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def start(self, args, **options):
        run = Run(self, args, **options)
        self.addCleanup(run.close)
        return run

    def path(self, name):
        return os.path.join(self.dir, name)

    def assertModesAsFound(self, run, when):
        self.assertEqual(run.modes(), run.modes_before, "terminal settings " + when)


class Pipeline(TerminalCase):
    """Typing at a terminal with the output going to a pipe (divanel-cli | tee log)."""

    def test_each_line_reaches_the_pipe_when_due(self):
        for pause in (0, 700):
            with self.subTest(pause=pause):
                run = self.start(["--name", "Ana", "--seed", "7", "--pause", str(pause)],
                                 stdout_pipe=True, stderr_pipe=True)
                # Due at the start, before anything is typed.
                run.wait_for("out", GREETING + "\n")
                run.wait_for("err", "Ana> ")
                shown = len(run.got["out"])
                for turn, said in enumerate(("oi", "Tenho medo")):
                    typed = time.monotonic()
                    run.type(said + "\n")
                    user = run.wait_for("out", "\nAna> %s\n" % said)
                    reply = run.wait_until(
                        lambda: run.got["out"][shown:].count(b"\n") == 2 * (turn + 1),
                        "the reply to %r" % said)
                    # The user line before its reply is due; the reply no later than LATE after.
                    self.assertLess(user - typed, max(pause / 1000, LATE))
                    self.assertGreaterEqual(reply - typed, pause / 1000)
                    self.assertLess(reply - typed, pause / 1000 + LATE)
                    run.wait_for("err", "Ana> ", count=turn + 2)
                run.type(CTRL_D)
                self.assertEqual(run.wait_exit(), 0)
                self.assertEqual(run.text("out"),
                                 GREETING + "\n"
                                 "Ana> oi\n"
                                 "Terapeuta> E o que isso quer dizer?\n"
                                 "Ana> Tenho medo\n"
                                 "Terapeuta> Você tem medo de que, realmente?\n")
                # The prompts went to standard error, and the last line was ended there.
                self.assertEqual(run.text("err"), "Ana> " * 3 + "\n")

    def test_the_name_question_goes_to_standard_error(self):
        run = self.start(["--seed", "7", "--pause", "0"], stdout_pipe=True)
        run.wait_for("screen", NAME_QUESTION)
        run.type("\n")
        run.wait_for("screen", "Escreva seu nome!\r\n" + NAME_QUESTION)
        run.type("Ana\n")
        run.wait_for("out", GREETING + "\n")
        run.wait_for("screen", "Ana\r\nAna> ")
        self.assertEqual(run.text("out"), GREETING + "\n")
        run.type(CTRL_D)
        self.assertEqual(run.wait_exit(), 0)
        self.assertEqual(run.text("out"), GREETING + "\n")

    def test_a_closed_pipe_ends_the_session_quietly(self):
        run = self.start(["--name", "Ana", "--pause", "0"], stdout_pipe=True, stderr_pipe=True)
        os.close(run.fds["out"])  # nobody reads: writes fail with EPIPE, no SIGPIPE kills it
        run.fds["out"] = None
        run.open.discard("out")
        self.assertEqual(run.wait_exit(), 0)
        self.assertNotIn("divanel-cli", run.text("err"))
        self.assertModesAsFound(run, "after the pipe closed")


class LineEnds(TerminalCase):
    """Ctrl-D and Ctrl-C where the program waits for a line end that line first."""

    def test_the_line_is_ended_before_the_shell_takes_over(self):
        cases = [  # (arguments, what waits for the line, standard output a pipe)
            ([], NAME_QUESTION, False),
            ([], NAME_QUESTION, True),
            (["--name", "Ana"], "Ana> ", False),
            (["--name", "Ana"], "Ana> ", True),
        ]
        for args, prompt, piped in cases:
            for key, status, shown in ((CTRL_D, 0, b""), (CTRL_C, 130, b"^C")):
                with self.subTest(prompt=prompt, key=key, piped=piped):
                    run = self.start(args + ["--pause", "0"], stdout_pipe=piped)
                    run.wait_for("screen", prompt)
                    run.type(key)
                    self.assertEqual(run.wait_exit(), status)
                    self.assertTrue(run.got["screen"].endswith(prompt.encode() + shown + b"\r\n"),
                                    run.got["screen"])
                    if piped:  # the line end is the terminal's, not the transcript's
                        self.assertEqual(run.text("out"), GREETING + "\n" if args else "")
                    self.assertModesAsFound(run, "after the end")

    def test_a_last_line_without_its_line_end(self):
        run = self.start(["--name", "Ana", "--pause", "0", "--seed", "7"])
        run.wait_for("screen", "Ana> ")
        # The first Ctrl-D hands over "oi" without a line end, the second ends the input.
        run.type(b"oi" + CTRL_D + CTRL_D)
        self.assertEqual(run.wait_exit(), 0)
        self.assertTrue(run.got["screen"].endswith(b"Ana> oi\r\n"
                                                   b"Terapeuta> E o que isso quer dizer?\r\n"
                                                   b"Ana> \r\n"), run.got["screen"])


class HangUp(TerminalCase):
    """The terminal goes away (its window closed) or SIGHUP comes: the transcript is saved."""

    def test_a_hang_up_saves_the_transcript(self):
        # Closing the terminal hangs up divanel-cli itself, or the shell that passes it on.
        for way in ("close", "close under a shell", "kill"):
            for moment in ("at the prompt", "in the pause"):
                with self.subTest(way=way, moment=moment):
                    path = self.path("%s %s.txt" % (way, moment))
                    run = self.start(["--name", "Ana", "--pause", "1500", "--save", path],
                                     stderr_pipe=True, job=way == "close under a shell")
                    run.wait_for("screen", "Ana> ")
                    run.type("custa 5 € “já”\n")
                    run.wait_for("screen", "Ana> ", count=2)
                    screen = run.text("screen").split("\r\n")
                    said = screen[:3]
                    self.assertEqual(said[0], GREETING)
                    self.assertEqual(said[1], "Ana> custa 5 € “já”")
                    self.assertTrue(said[2].startswith("Terapeuta> "), said)
                    if moment == "in the pause":
                        run.type("Tenho medo\n")
                        said.append("Ana> Tenho medo")
                        run.wait_modes(in_the_pause, "the pause's echo off")
                    if way.startswith("close"):
                        run.hang_up()
                    else:
                        run.kill(signal.SIGHUP)
                    self.assertEqual(run.wait_exit(), 128 + signal.SIGHUP)
                    with open(path, "rb") as saved:
                        self.assertEqual(saved.read(), transcript_file(said))
                    self.assertEqual(run.text("err"), "")  # writing to it was no error
                    if way == "kill":
                        self.assertModesAsFound(run, "after SIGHUP " + moment)
                        if moment == "at the prompt":
                            self.assertTrue(run.got["screen"].endswith(b"Ana> \r\n"))

    def test_a_closed_terminal_is_no_error_when_sighup_is_ignored(self):
        # As under nohup: the reply still comes, its write fails with EIO, the session ends.
        path = self.path("Ana.txt")
        run = self.start(["--name", "Ana", "--pause", "1000", "--save", path],
                         stderr_pipe=True, ignored=[signal.SIGHUP])
        run.wait_for("screen", "Ana> ")
        run.type("oi\n")
        run.wait_modes(in_the_pause, "the pause's echo off")
        run.hang_up()
        self.assertEqual(run.wait_exit(), 0)
        self.assertEqual(run.text("err"), "")
        with open(path, "rb") as saved:
            lines = saved.read().split(b"\r\n")
        self.assertEqual(lines[:2], [GREETING.encode("cp1252"), b"Ana> oi"])
        self.assertTrue(lines[2].startswith(b"Terapeuta> "), lines)
        self.assertEqual(lines[3:], [b""])

    def test_a_terminal_gone_before_the_next_prompt_ends_the_session(self):
        # The reply goes to a pipe; the line editor then finds the terminal gone.
        path = self.path("Ana.txt")
        run = self.start(["--name", "Ana", "--pause", "1000", "--save", path],
                         stdout_pipe=True, ignored=[signal.SIGHUP])
        run.wait_for("screen", "Ana> ")
        run.type("oi\n")
        run.wait_modes(in_the_pause, "the pause's echo off")
        run.hang_up()
        self.assertEqual(run.wait_exit(), 0)
        self.assertEqual(run.text("out").count("\n"), 3)
        with open(path, "rb") as saved:
            self.assertEqual(saved.read().decode("cp1252"), run.text("out").replace("\n", "\r\n"))

    def test_a_signal_ignored_at_the_start_stays_ignored(self):
        for number in ENDING:
            with self.subTest(signal=signal_name(number)):
                run = self.start(["--name", "Ana", "--pause", "0", "--seed", "7"],
                                 ignored=[number])
                run.wait_for("screen", "Ana> ")
                run.kill(number)
                run.type("oi\n")
                run.wait_for("screen", "Terapeuta> E o que isso quer dizer?\r\nAna> ")
                run.type(CTRL_D)
                self.assertEqual(run.wait_exit(), 0)


class Signals(TerminalCase):
    """Signals while the pause has echo off leave the terminal's settings as they were found."""

    def test_each_signal_in_the_pause(self):
        ways = [("Ctrl-C", signal.SIGINT), ("SIGINT", signal.SIGINT),
                ("SIGTERM", signal.SIGTERM), ("SIGHUP", signal.SIGHUP)]
        for way, number in ways:
            with self.subTest(way=way):
                path = self.path(way + ".txt")
                run = self.start(["--name", "Ana", "--pause", "30000", "--save", path])
                run.wait_for("screen", "Ana> ")
                run.type("Tenho medo\n")
                run.wait_modes(in_the_pause, "the pause's echo off")
                if way == "Ctrl-C":
                    run.type(CTRL_C)
                else:
                    run.kill(number)
                self.assertEqual(run.wait_exit(), 128 + number)
                self.assertModesAsFound(run, "after " + way)
                with open(path, "rb") as saved:
                    self.assertEqual(saved.read(), transcript_file([GREETING, "Ana> Tenho medo"]))

    def test_typed_in_the_pause_is_hidden_and_dropped(self):
        run = self.start(["--name", "Ana", "--pause", "3000", "--seed", "7"])
        run.wait_for("screen", "Ana> ")
        run.type("oi\n")
        run.wait_modes(in_the_pause, "the pause's echo off")
        run.type("escondido\n")
        run.wait_for("screen", "Terapeuta> E o que isso quer dizer?\r\nAna> ")
        # The pause's settings are gone with it: what is typed now is shown again.
        run.wait_modes(lambda modes: not in_the_pause(modes), "the pause's settings undone")
        run.type("visto")
        run.wait_for("screen", "Ana> visto")
        run.type(CTRL_C)
        self.assertEqual(run.wait_exit(), 128 + signal.SIGINT)
        self.assertModesAsFound(run, "after the pause and the end")
        self.assertNotIn("escondido", run.text("screen"))
        self.assertTrue(run.text("screen").endswith("Ana> oi\r\n"
                                                    "Terapeuta> E o que isso quer dizer?\r\n"
                                                    "Ana> visto^C\r\n"), run.got["screen"])


class JobControl(TerminalCase):
    """Ctrl-Z, then fg, as under a shell with job control."""

    def test_the_prompt_comes_again_after_a_stop(self):
        for args, prompt in (([], NAME_QUESTION), (["--name", "Ana"], "Ana> ")):
            for piped in (False, True):
                with self.subTest(prompt=prompt, piped=piped):
                    run = self.start(args + ["--pause", "0", "--seed", "7"], job=True,
                                     stdout_pipe=piped)
                    run.wait_for("screen", prompt)
                    run.type(CTRL_Z)
                    self.assertEqual(run.stopped(), signal.SIGTSTP)
                    self.assertModesAsFound(run, "while stopped")
                    shown = len(run.got["screen"])
                    run.fg()
                    run.wait_until(lambda: run.got["screen"][shown:].endswith(prompt.encode()),
                                   "the prompt again")
                    if not args:
                        run.type("Ana\n")
                        run.wait_for("screen", "Ana> ")
                    run.type("oi\n")
                    reply = "Terapeuta> E o que isso quer dizer?"
                    run.wait_for("out" if piped else "screen", reply)
                    run.wait_for("screen", "Ana> ", count=3 if args else 2)
                    run.type(CTRL_D)
                    self.assertEqual(run.wait_exit(), 0)
                    self.assertModesAsFound(run, "at the end")

    def test_a_stop_in_the_pause(self):
        path = self.path("Ana.txt")
        run = self.start(["--name", "Ana", "--pause", "30000", "--save", path], job=True)
        run.wait_for("screen", "Ana> ")
        run.type("oi\n")
        run.wait_modes(in_the_pause, "the pause's echo off")
        run.type(CTRL_Z)
        self.assertEqual(run.stopped(), signal.SIGTSTP)
        self.assertModesAsFound(run, "while stopped in the pause")
        run.fg()
        run.wait_modes(in_the_pause, "echo off again after fg")
        # Still in the pause: what is typed is not shown; Ctrl-C ends the session there.
        run.type("escondido" + CTRL_C.decode())
        self.assertEqual(run.wait_exit(), 128 + signal.SIGINT)
        self.assertModesAsFound(run, "after Ctrl-C")
        self.assertNotIn("escondido", run.text("screen"))
        self.assertEqual(run.text("screen").count("Ana> "), 1)  # no prompt in the pause
        with open(path, "rb") as saved:
            self.assertEqual(saved.read(), transcript_file([GREETING, "Ana> oi"]))


def cannot_create(path, code):
    """divanel-cli's line for a file it cannot create, with the C library's reason (English: the
    runs that check it have LC_ALL=C.UTF-8)."""
    return "divanel-cli: não foi possível criar o arquivo %s: %s\n" % (path, os.strerror(code))


# The environment of a run whose messages are compared: the C library's reasons in English.
ENGLISH = {"LC_ALL": "C.UTF-8"}


class SaveCheck(TerminalCase):
    """--save is checked before the session from the file system alone."""

    def setUp(self):
        super().setUp()
        for folder in ("pasta", "livre"):
            os.mkdir(self.path(folder))
        with open(self.path("arquivo"), "w") as existing:
            existing.write("velho")
        links = {"para-falta": "falta/Ana.txt", "para-pasta": "pasta", "laco": "laco",
                 "para-novo": "livre/novo.txt", "para-arquivo": "arquivo",
                 "para-para-novo": "para-novo"}
        for name, target in links.items():
            os.symlink(target, self.path(name))

    def listing(self):
        """What the scratch folder holds, each entry with its last change."""
        found = {}
        for folder, folders, files in os.walk(self.dir):
            for name in folders + files:
                path = os.path.join(folder, name)
                found[os.path.relpath(path, self.dir)] = os.lstat(path).st_mtime_ns
        return found

    def test_a_path_that_cannot_be_saved_is_refused_before_anything_is_read(self):
        bad = [("falta/Ana.txt", errno.ENOENT), ("pasta", errno.EISDIR), ("pasta/", errno.EISDIR),
               ("novo/", errno.EISDIR), ("arquivo/Ana.txt", errno.ENOTDIR),
               ("para-pasta", errno.EISDIR), ("laco", errno.ELOOP),
               (self.path("falta/Ana.txt"), errno.ENOENT)]
        for path, code in bad:
            with self.subTest(path=path):
                before = self.listing()
                read_end, write_end = os.pipe()
                os.write(write_end, b"oi\n")
                os.close(write_end)
                process = subprocess.run([CLI, "--name", "Ana", "--pause", "0", "--save", path],
                                         stdin=read_end, capture_output=True, cwd=self.dir,
                                         timeout=WAIT, env=dict(os.environ, **ENGLISH))
                self.assertEqual(process.returncode, 1)
                self.assertEqual(process.stderr.decode(), cannot_create(path, code))
                self.assertEqual(process.stdout, b"")
                self.assertEqual(os.read(read_end, 100), b"oi\n")  # nothing was read
                os.close(read_end)
                self.assertEqual(self.listing(), before)

    def test_a_path_that_can_be_saved_is_left_alone_until_the_end(self):
        good = {"Ana.txt": "Ana.txt", "livre/Ana.txt": "livre/Ana.txt", "arquivo": "arquivo",
                "para-novo": "livre/novo.txt", "para-para-novo": "livre/novo.txt",
                "para-arquivo": "arquivo"}
        for path, saved_at in good.items():
            with self.subTest(path=path):
                before = self.listing()
                run = self.start(["--name", "Ana", "--pause", "0", "--save", path], cwd=self.dir)
                run.wait_for("screen", "Ana> ")
                self.assertEqual(self.listing(), before)  # the session runs; nothing touched
                run.type("oi\n")
                run.wait_for("screen", "Ana> ", count=2)
                run.type(CTRL_D)
                self.assertEqual(run.wait_exit(), 0)
                with open(self.path(saved_at), "rb") as saved:
                    self.assertTrue(saved.read().startswith(GREETING.encode("cp1252") + b"\r\n"))
                os.remove(self.path(saved_at))
                if saved_at == "arquivo":
                    with open(self.path("arquivo"), "w") as existing:
                        existing.write("velho")

    def test_a_fifo_is_not_opened_by_the_check(self):
        fifo = self.path("fifo")
        os.mkfifo(fifo)
        reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, reader)
        run = self.start(["--name", "Ana", "--pause", "0", "--save", fifo])
        run.wait_for("screen", "Ana> ")
        # A writer that opened and closed it would have left the reader a hang-up.
        poller = select.poll()
        poller.register(reader, select.POLLIN)
        self.assertEqual(poller.poll(0), [])

    def test_the_save_still_reports_its_own_errors(self):
        os.mkdir(self.path("some"))
        path = self.path("some/Ana.txt")
        run = self.start(["--name", "Ana", "--pause", "0", "--save", path], stdout_pipe=True,
                         stderr_pipe=True, env=ENGLISH)
        run.wait_for("err", "Ana> ")
        os.rmdir(self.path("some"))  # passed the check, gone by the end
        run.type("oi\n" + CTRL_D.decode())
        self.assertEqual(run.wait_exit(), 1)
        self.assertEqual(run.text("err"), "Ana> Ana> \n" + cannot_create(path, errno.ENOENT))
        self.assertEqual(run.text("out").count("\n"), 3)  # the transcript was shown

    def test_a_link_to_nothing_is_left_to_the_save(self):
        # Only creating the link's target would tell whether it can be made, and the check
        # creates nothing: a target in a missing folder is found out by the save at the end.
        run = self.start(["--name", "Ana", "--pause", "0", "--save", "para-falta"],
                         stdout_pipe=True, stderr_pipe=True, cwd=self.dir, env=ENGLISH)
        run.wait_for("err", "Ana> ")
        run.type("oi\n" + CTRL_D.decode())
        self.assertEqual(run.wait_exit(), 1)
        self.assertEqual(run.text("err"),
                         "Ana> Ana> \n" + cannot_create("para-falta", errno.ENOENT))
        self.assertEqual(run.text("out").count("\n"), 3)  # the transcript was shown
        self.assertFalse(os.path.lexists(self.path("falta")))

    def test_permissions_are_the_users(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to switch to an unprivileged user (setpriv)")
        if not os.access("/usr/bin/setpriv", os.X_OK):
            self.skipTest("needs /usr/bin/setpriv (Debian package util-linux)")
        os.chmod(self.dir, 0o755)
        cli = self.path("divanel-cli")  # a copy the other user can surely reach
        shutil.copy(CLI, cli)
        os.chmod(cli, 0o755)
        os.mkdir(self.path("mine"))
        os.chown(self.path("mine"), 65534, 65534)
        for name in ("theirs.txt", "mine/theirs.txt"):
            with open(self.path(name), "w") as theirs:
                theirs.write("velho")
            os.chmod(self.path(name), 0o644)
        as_nobody = ["/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", cli]
        cases = [("new.txt", 1), ("theirs.txt", 1), ("mine/theirs.txt", 1), ("mine/new.txt", 0)]
        for path, status in cases:
            with self.subTest(path=path):
                run = subprocess.run(as_nobody + ["--name", "Ana", "--pause", "0", "--save", path],
                                     input=b"oi\n", capture_output=True, cwd=self.dir,
                                     timeout=WAIT, env=dict(os.environ, **ENGLISH))
                self.assertEqual(run.returncode, status, run.stderr)
                if status == 1:
                    self.assertEqual(run.stderr.decode(), cannot_create(path, errno.EACCES))
                    self.assertEqual(run.stdout, b"")
        for name in ("theirs.txt", "mine/theirs.txt"):
            with open(self.path(name)) as theirs:
                self.assertEqual(theirs.read(), "velho")

        # A file that is the user's no more by the end: the save itself refuses.
        path = self.path("mine/Ana.txt")
        with open(path, "w") as mine:
            mine.write("velho")
        os.chown(path, 65534, 65534)
        run = self.start(["--name", "Ana", "--pause", "0", "--save", path], program=as_nobody,
                         stderr_pipe=True, env=ENGLISH)
        run.wait_for("screen", "Ana> ")
        os.chown(path, 0, 0)
        run.type(CTRL_D)
        self.assertEqual(run.wait_exit(), 1)
        self.assertEqual(run.text("err"), cannot_create(path, errno.EACCES))
        with open(path) as old:
            self.assertEqual(old.read(), "velho")

class Editing(TerminalCase):
    """Lines edited at the terminal as in a shell. The transcript and the --save file hold the
    edited line, never a key's escape bytes."""

    # What is typed before Enter, and the line that says.
    KEYS = [
        ("Tenho medo" + LEFT * 4 + "X", "Tenho Xmedo"),  # Left, then typing in the middle
        ("medo" + LEFT * 2 + RIGHT + "X", "medXo"),
        ("medo" + HOME + "Tenho " + END + "!", "Tenho medo!"),
        ("medo\x1bOHTenho \x1bOF!", "Tenho medo!"),  # the other forms of Home and End
        ("medo\x1b[1~Tenho \x1b[4~!", "Tenho medo!"),
        ("medo" + ctrl("A") + "Tenho " + ctrl("E") + "!", "Tenho medo!"),
        ("Tenho medo" + ctrl("B") * 4 + ctrl("F") + "X", "Tenho mXedo"),
        ("Tenho medo de altura" + ctrl("A") + ctrl("F") * 10 + ctrl("K"), "Tenho medo"),
        ("lixo Tenho medo" + ctrl("A") + ctrl("F") * 5 + ctrl("U"), "Tenho medo"),
        ("Tenho medo de altura" + ctrl("W"), "Tenho medo de "),
        ("irmã" + BACKSPACE + "a", "irma"),  # Backspace over whole characters
        ("5 €" + BACKSPACE + "euros", "5 euros"),
        ("nãoo" + ctrl("H"), "não"),
        ("é€x" + LEFT * 2 + "ç", "éç€x"),  # Left over them
        ("pão" + LEFT * 2 + DELETE, "po"),  # Delete over them
        ("pão" + LEFT * 2 + CTRL_D.decode(), "po"),  # Ctrl-D inside a line deletes too
        ("Tenho" + "\x1b[1;5D" + "Eu ", "Eu Tenho"),  # Ctrl-Left: a word back
        ("abc" + LEFT * 2 + "\x1b[2~X", "aXc"),  # Insert: typing over
        # Keys that do nothing here leave nothing of their sequence: F5, F1, Page Up, Shift-Up,
        # Alt-Left, rxvt's Ctrl-F1, the marks around a paste, a focus report.
        ("a\x1b[15~\x1bOP\x1b[5~\x1b[1;2A\x1b[1;3D\x1b[11^\x1b[200~b\x1b[201~\x1b[I", "ab"),
    ]

    def test_the_editing_keys(self):
        environments = [  # (the terminal type, the locale, standard output)
            ("xterm", "C.UTF-8", "a pipe"),
            ("xterm", "C", "a pipe"),  # no UTF-8 in the environment: the program's own
            ("dumb", "C.UTF-8", "a pipe"),  # a terminal that cannot move its cursor up
            ("xterm", "C.UTF-8", "the terminal"),
        ]
        for term, locale, output in environments:
            with self.subTest(term=term, locale=locale, output=output):
                path = self.path("%s %s %s.txt" % (term, locale, output))
                run = self.start(["--name", "Ana", "--pause", "0", "--seed", "7", "--save", path],
                                 stdout_pipe=output == "a pipe",
                                 env={"TERM": term, "LANG": locale, "LC_ALL": None,
                                      "LC_CTYPE": None})
                run.wait_for("screen", "Ana> ")
                # Each line goes once the reply before it is out, before or after the prompt.
                replies = "out" if output == "a pipe" else "screen"
                for turn, (typed, _) in enumerate(self.KEYS):
                    run.type(typed + "\r")
                    run.wait_for(replies, "Terapeuta> ", count=turn + 2)
                run.type(CTRL_D)
                self.assertEqual(run.wait_exit(), 0)
                with open(path, "rb") as saved:
                    lines = saved.read().decode("cp1252").split("\r\n")
                self.assertEqual(lines[1:-1:2], ["Ana> " + said for _, said in self.KEYS])
                self.assertEqual(len(lines), 2 * len(self.KEYS) + 2)
                self.assertNotIn("\x1b", "".join(lines))
                if output == "a pipe":
                    self.assertEqual(run.text("out").split("\n"), lines[:-1] + [""])

    def test_up_and_down_recall_the_lines_of_this_session_only(self):
        home = self.path("home")
        os.mkdir(home)
        typed = ["Tenho medo", "oi", UP * 2 + " do escuro", UP * 3 + DOWN, "nov" + UP + DOWN + "o"]
        said = ["Tenho medo", "oi", "Tenho medo do escuro", "oi", "novo"]
        for session, (keys, lines) in enumerate([(typed, said), ([UP], [""])]):
            with self.subTest(session=session + 1):
                path = self.path("%d.txt" % session)
                run = self.start(["--name", "Ana", "--pause", "0", "--save", path], cwd=self.dir,
                                 env={"HOME": home, "EDITRC": None})
                for turn, key in enumerate(keys):
                    run.wait_for("screen", "Ana> ", count=turn + 1)
                    run.type(key + "\r")
                run.wait_for("screen", "Ana> ", count=len(keys) + 1)
                run.type(CTRL_D)
                self.assertEqual(run.wait_exit(), 0)
                with open(path, "rb") as saved:
                    self.assertEqual(saved.read().decode("cp1252").split("\r\n")[1:-1:2],
                                     ["Ana> " + line for line in lines])
                # Nothing is kept between sessions: the second one has no earlier line.
                self.assertEqual(sorted(os.listdir(self.dir)),
                                 sorted(["home"] + ["%d.txt" % n for n in range(session + 1)]))
                self.assertEqual(os.listdir(home), [])

    def test_the_users_editrc_applies(self):
        editrc = self.path("editrc")
        with open(editrc, "w") as settings:
            settings.write("divanel-cli:bind ^T ed-move-to-beg\n")
        path = self.path("Ana.txt")
        run = self.start(["--name", "Ana", "--pause", "0", "--save", path],
                         env={"EDITRC": editrc})
        run.wait_for("screen", "Ana> ")
        run.type("medo" + ctrl("T") + "Tenho \r")
        run.wait_for("screen", "Ana> ", count=2)
        run.type(CTRL_D)
        self.assertEqual(run.wait_exit(), 0)
        with open(path, "rb") as saved:
            self.assertEqual(saved.read().split(b"\r\n")[1], b"Ana> Tenho medo")

    def test_a_resize_draws_the_line_again(self):
        for rows, columns in ((30, 120), (24, 12)):
            with self.subTest(columns=columns):
                path = self.path("%d.txt" % columns)
                run = self.start(["--name", "Ana", "--pause", "0", "--save", path])
                run.wait_for("screen", "Ana> ")
                run.type("Tenho me" + LEFT * 2)
                run.wait_for("screen", "Tenho me\b\b")
                shown = len(run.got["screen"])
                run.resize(rows, columns)
                run.wait_until(lambda: b"Ana> Tenho" in run.got["screen"][shown:],
                               "the prompt and the line drawn again")
                run.type("X" + END + "do\r")  # the cursor is still where it was
                run.wait_for("screen", "Terapeuta> ", count=2)
                run.type(CTRL_D)
                self.assertEqual(run.wait_exit(), 0)
                with open(path, "rb") as saved:
                    self.assertEqual(saved.read().split(b"\r\n")[1], b"Ana> Tenho Xmedo")


class EndingSignals(TerminalCase):
    """Every signal that would end the process ends the session in order, at the prompt and in
    the pause: the program's own exit with 128 + the signal (so no core), the terminal's
    settings as found, the transcript saved."""

    def test_each_signal_at_the_prompt_and_in_the_pause(self):
        ways = [(signal_name(number), number, None) for number in ENDING]
        ways += [("Ctrl-C", signal.SIGINT, "^C"), ("Ctrl-\\", signal.SIGQUIT, "^\\")]
        keys = {"^C": CTRL_C, "^\\": b"\x1c"}
        for moment in ("at the prompt", "in the pause"):
            for way, number, key in ways:
                with self.subTest(moment=moment, way=way):
                    path = self.path("%s %s.txt" % (moment, way))
                    pause = "0" if moment == "at the prompt" else "30000"
                    run = self.start(["--name", "Ana", "--pause", pause, "--seed", "7",
                                      "--save", path], cwd=self.dir)
                    run.wait_for("screen", "Ana> ")
                    if moment == "at the prompt":
                        run.type("oi\n")
                        run.wait_for("screen", "Terapeuta> E o que isso quer dizer?\r\nAna> ")
                        run.type("meio dito")
                        run.wait_for("screen", "Ana> meio dito")
                        said = [GREETING, "Ana> oi", "Terapeuta> E o que isso quer dizer?"]
                    else:
                        run.type("Tenho medo\n")
                        run.wait_modes(in_the_pause, "the pause's echo off")
                        said = [GREETING, "Ana> Tenho medo"]
                    if key:
                        run.type(keys[key])
                    else:
                        run.kill(number)
                    self.assertEqual(run.wait_exit(), 128 + number)
                    self.assertTrue(os.WIFEXITED(run.raw_status), "ended by the signal itself")
                    self.assertModesAsFound(run, "after " + way)
                    self.assertEqual(stty(run.slave_name), run.stty_before)
                    with open(path, "rb") as saved:
                        self.assertEqual(saved.read(), transcript_file(said))
                    self.assertEqual([name for name in os.listdir(self.dir)
                                      if name.startswith("core")], [])
                    if moment == "at the prompt":
                        # The line is ended for the shell; a key shows as the terminal shows it.
                        self.assertTrue(run.got["screen"].endswith(
                            ("Ana> meio dito" + (key or "") + "\r\n").encode()), run.got["screen"])


class Stops(TerminalCase):
    """Ctrl-Z while a line is half typed, then fg: the line comes back, the cursor where it was."""

    def test_the_half_typed_line_comes_back(self):
        cases = [  # (typed before Ctrl-Z, what the screen shows by then, typed after fg)
            ("Tenho me", "Ana> Tenho me", "do"),
            ("Tenho do" + LEFT * 2, "Ana> Tenho do\b\b", "me"),
        ]
        for before, shown_before, after in cases:
            with self.subTest(before=before):
                path = self.path("Ana.txt")
                run = self.start(["--name", "Ana", "--pause", "0", "--save", path], job=True)
                run.wait_for("screen", "Ana> ")
                run.type(before)
                run.wait_for("screen", shown_before)  # Ctrl-Z drops input not read yet
                run.type(CTRL_Z)
                self.assertEqual(run.stopped(), signal.SIGTSTP)
                self.assertModesAsFound(run, "while stopped")
                run.wait_for("screen", shown_before + "^Z")  # as the terminal shows Ctrl-Z
                shown = len(run.got["screen"])
                run.fg()
                run.wait_until(lambda: b"Ana> Tenho " in run.got["screen"][shown:],
                               "the prompt and the line again")
                run.type(after + "\r")
                run.wait_for("screen", "Terapeuta> ", count=2)
                run.type(CTRL_D)
                self.assertEqual(run.wait_exit(), 0)
                self.assertModesAsFound(run, "at the end")
                with open(path, "rb") as saved:
                    lines = saved.read().split(b"\r\n")
                self.assertEqual(lines[1], b"Ana> Tenho medo")
                self.assertEqual(len(lines), 4)
                os.remove(path)


class LongLines(TerminalCase):
    """A line as long as memory allows: it costs about twice its length on its way, whatever its
    characters; one that does not fit ends the session with the transcript so far saved."""

    LENGTH = 100 * 1024 * 1024

    def setUp(self):
        super().setUp()
        if sanitized():
            self.skipTest("needs a build without AddressSanitizer, whose shadow memory "
                          "does not fit under ulimit -v")
        self.baseline = self.idle_address_space()

    def idle_address_space(self):
        """The address space (bytes) divanel-cli has taken once it has answered a line and waits
        for the next."""
        process = subprocess.Popen([CLI, "--name", "Ana", "--pause", "0"], stdin=subprocess.PIPE,
                                   stdout=subprocess.DEVNULL)
        self.addCleanup(process.wait)
        try:
            process.stdin.write(b"oi\n")
            process.stdin.flush()
            deadline = time.monotonic() + WAIT
            while True:  # the line read, then asleep: in its wait for the next
                unread = struct.unpack("i", fcntl.ioctl(process.stdin, termios.FIONREAD,
                                                        b"\0" * 4))[0]
                with open("/proc/%d/stat" % process.pid) as stat:
                    state = stat.read().rsplit(")", 1)[1].split()[0]
                if unread == 0 and state == "S":
                    break
                if time.monotonic() > deadline:
                    self.fail("divanel-cli never waited for its next line")
                time.sleep(0.01)
            with open("/proc/%d/status" % process.pid) as status:
                fields = dict(line.split(":", 1) for line in status if ":" in line)
            return int(fields["VmPeak"].split()[0]) * 1024
        finally:
            process.stdin.close()

    def run_limited(self, args, lines, limit):
        """divanel-cli with its address space limited, lines piped in from a file; its result
        with standard output in a file (its path)."""
        with open(self.path("in.txt"), "wb") as data:
            for line in lines:
                data.write(line + b"\n")
        out = self.path("out.txt")
        with open(self.path("in.txt"), "rb") as data, open(out, "wb") as shown:
            result = subprocess.run(
                [CLI, "--name", "Ana", "--pause", "0", "--seed", "7"] + args, stdin=data,
                stdout=shown, stderr=subprocess.PIPE, timeout=WAIT * 5,
                preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit)))
        return result, out

    def test_a_line_too_long_for_memory_ends_the_session_saved(self):
        path = self.path("Ana.txt")
        result, out = self.run_limited(["--save", path], [b"oi", b"z" * self.LENGTH, b"tchau"],
                                       self.baseline + self.LENGTH * 3 // 2)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode(),
                         "divanel-cli: linha longa demais para a memória\n")
        said = [GREETING, "Ana> oi", "Terapeuta> E o que isso quer dizer?"]
        with open(out, "rb") as shown:
            self.assertEqual(shown.read().decode(), "".join(line + "\n" for line in said))
        with open(path, "rb") as saved:
            self.assertEqual(saved.read(), transcript_file(said))

    def test_a_long_line_costs_about_twice_its_length(self):
        lines = [  # (the line, as the transcript holds it)
            (b"z" * self.LENGTH, b"z" * self.LENGTH),
            ("y\u0301".encode() * (self.LENGTH // 3), "ý".encode() * (self.LENGTH // 3)),
            # No character below U+0300 in all of it: composed a piece at a time all the same.
            ("中".encode() * (self.LENGTH // 3), b"?" * (self.LENGTH // 3)),
        ]
        for line, held in lines:
            with self.subTest(line=line[:4]):
                result, out = self.run_limited([], [line], self.baseline + self.LENGTH * 5 // 2)
                self.assertEqual(result.returncode, 0, result.stderr)
                with open(out, "rb") as shown:
                    transcript = shown.read().split(b"\n")
                self.assertEqual(len(transcript), 4)
                self.assertTrue(transcript[1] == b"Ana> " + held, "the long line, held")
                self.assertTrue(transcript[2].startswith(b"Terapeuta> "))


class StalledReader(TerminalCase):
    """A non-blocking standard output whose reader takes nothing: divanel-cli waits for it
    without using the processor, goes on when it reads, and still ends on a signal."""

    def test_it_waits_without_spinning(self):
        name = "A" * 70000  # the greeting alone is more than the pipe holds
        greeting = "Terapeuta> Olá %s! É um prazer imenso falar com você. Me diga, como eu " \
                   "posso te ajudar?" % name
        for then in ("the reader reads", "SIGTERM"):
            with self.subTest(then=then):
                path = self.path("%s.txt" % then)
                run = self.start(["--name", name, "--pause", "0", "--save", path],
                                 stdout_pipe=True, stderr_pipe=True, nonblocking_stdout=True)
                out = run.fds["out"]
                size = fcntl.fcntl(out, 1032)  # F_GETPIPE_SZ
                deadline = time.monotonic() + WAIT
                while struct.unpack("i", fcntl.ioctl(out, termios.FIONREAD, b"\0" * 4))[0] < size:
                    if time.monotonic() > deadline:
                        self.fail("the output pipe never filled")
                    time.sleep(0.01)
                before = processor_ticks(run.cli_pid)
                time.sleep(1)  # what is measured: one second of waiting for the reader
                spent = processor_ticks(run.cli_pid) - before
                self.assertLessEqual(spent, 10, "processor ticks in a second of waiting")
                if then == "SIGTERM":
                    run.kill(signal.SIGTERM)
                    self.assertEqual(run.wait_exit(), 128 + signal.SIGTERM)
                else:
                    run.wait_for("out", greeting + "\n")
                    run.wait_for("err", name + "> ")
                    run.type(CTRL_D)
                    self.assertEqual(run.wait_exit(), 0)
                    self.assertEqual(run.text("out"), greeting + "\n")
                with open(path, "rb") as saved:
                    self.assertEqual(saved.read(), transcript_file([greeting]))


class StalledOutput(TerminalCase):
    """An output nobody reads (a pipe, a FIFO for --save) holds no signal: SIGTERM, SIGINT and
    SIGHUP end the session while a write waits as at any other moment, within a second, with
    the terminal's settings as found and the transcript saved, or the save onto the FIFO given
    up with nothing else touched."""

    ENDING_WHILE_WAITING = [signal.SIGTERM, signal.SIGINT, signal.SIGHUP]
    LONG = "x" * 70000  # more than a pipe holds

    @staticmethod
    def stop(process):
        """Ends the process if it has not ended (by its id), and waits for it."""
        if process.poll() is None:
            process.kill()
        process.wait()
        process.stderr.close()

    def listing(self, leaving_out):
        """What the scratch folder holds, each entry with its last change and kind."""
        return {name: (os.lstat(self.path(name)).st_mtime_ns, os.lstat(self.path(name)).st_mode)
                for name in os.listdir(self.dir) if name != leaving_out}

    def test_at_a_terminal_with_the_output_not_read(self):
        for number in self.ENDING_WHILE_WAITING:
            with self.subTest(signal=signal_name(number)):
                path = self.path("%s.txt" % signal_name(number))
                run = self.start(["--name", "Ana", "--pause", "0", "--save", path],
                                 stdout_unread=True)
                run.wait_for("screen", "Ana> ")
                # The line said goes to the output at once, with the editor's settings still
                # on the terminal: more than the pipe takes.
                run.paste(self.LONG + "\r")
                wait_full(self, run.stdout_writer, "the output pipe", run)
                sent = time.monotonic()
                run.kill(number)
                self.assertEqual(run.wait_exit(), 128 + number)
                self.assertLess(time.monotonic() - sent, 1.0, "ended within a second")
                self.assertModesAsFound(run, "after " + signal_name(number))
                self.assertEqual(stty(run.slave_name), run.stty_before)
                with open(path, "rb") as saved:
                    self.assertEqual(saved.read(), transcript_file([GREETING, "Ana> " + self.LONG]))

    def test_at_a_terminal_stopped_with_ctrl_s(self):
        path = self.path("Ana.txt")
        run = self.start(["--name", "Ana", "--pause", "0", "--seed", "7", "--save", path])
        run.wait_for("screen", "Ana> ")
        run.type("oi\r")
        run.wait_for("screen", "Terapeuta> E o que isso quer dizer?\r\nAna> ")
        run.type(ctrl("S"))  # the terminal's output stops
        run.type("Tenho medo\r")
        # Read whole (one write reaches the editor in one read), and asleep: the line is said,
        # and what the editor draws for it waits for the terminal.
        terminal = os.open(run.slave_name, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)

        def waiting():
            unread = struct.unpack("i", fcntl.ioctl(terminal, termios.FIONREAD, b"\0" * 4))[0]
            with open("/proc/%d/stat" % run.cli_pid) as status:
                return unread == 0 and status.read().rsplit(")", 1)[1].split()[0] == "S"

        try:
            run.wait_until(waiting, "the line read and the program asleep")
        finally:
            os.close(terminal)  # or the terminal never hangs up at the end
        sent = time.monotonic()
        run.kill(signal.SIGTERM)
        self.assertEqual(run.wait_exit(), 128 + signal.SIGTERM)
        self.assertLess(time.monotonic() - sent, 1.0, "ended within a second")
        self.assertModesAsFound(run, "after SIGTERM")
        with open(path, "rb") as saved:
            self.assertEqual(saved.read(), transcript_file(
                [GREETING, "Ana> oi", "Terapeuta> E o que isso quer dizer?", "Ana> Tenho medo"]))

    def test_piped_with_the_output_not_read(self):
        said = ["Tenho medo %d" % n for n in range(30000)]
        with open(self.path("in.txt"), "w") as data:
            data.write("".join(line + "\n" for line in said))
        ways = [("its own", None)]
        if os.geteuid() == 0 and os.access("/usr/bin/setpriv", os.X_OK):
            # The pipe is root's: the program, as nobody, may not open it again, and writes the
            # shared description a pipe's measure at a time.
            os.chmod(self.dir, 0o777)
            cli = self.path("divanel-cli")
            shutil.copy(CLI, cli)
            os.chmod(cli, 0o755)
            ways.append(("refused", ["/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                     "--clear-groups", cli]))
        else:
            print("left out: a pipe that cannot be opened again needs root and /usr/bin/setpriv")
        for way, program in ways:
            for number in self.ENDING_WHILE_WAITING:
                with self.subTest(reopen=way, signal=signal_name(number)):
                    path = self.path("%s %s.txt" % (way, signal_name(number)))
                    read_end, write_end = os.pipe()
                    self.addCleanup(os.close, read_end)
                    writer = os.dup(write_end)
                    self.addCleanup(os.close, writer)
                    with open(self.path("in.txt"), "rb") as data:
                        process = subprocess.Popen(
                            (program or [CLI]) + ["--name", "Ana", "--pause", "0", "--seed", "7",
                                                  "--save", path],
                            stdin=data, stdout=write_end, stderr=subprocess.PIPE, cwd=self.dir)
                    os.close(write_end)
                    self.addCleanup(self.stop, process)
                    wait_full(self, writer, "the output pipe")
                    sent = time.monotonic()
                    process.send_signal(number)
                    self.assertEqual(process.wait(timeout=WAIT), 128 + number)
                    self.assertLess(time.monotonic() - sent, 1.0, "ended within a second")
                    self.assertEqual(process.stderr.read(), b"")
                    os.set_blocking(read_end, False)
                    shown = b""
                    while True:
                        try:
                            piece = os.read(read_end, 65536)
                        except BlockingIOError:
                            break
                        if not piece:
                            break
                        shown += piece
                    # The file holds the whole transcript so far: what was shown, and what
                    # the output had not taken yet, line by line in turn.
                    with open(path, "rb") as saved:
                        lines = saved.read().decode("cp1252").split("\r\n")
                    self.assertEqual(lines[-1], "")
                    lines = lines[:-1]
                    self.assertEqual(lines[0], GREETING)
                    self.assertEqual(lines[1::2], ["Ana> " + line for line in said[:len(lines[1::2])]])
                    self.assertTrue(all(line.startswith("Terapeuta> ") for line in lines[2::2]))
                    shown_lines = shown.decode().split("\n")[:-1]  # the last one may be cut
                    self.assertGreater(len(lines), len(shown_lines))
                    self.assertEqual(lines[:len(shown_lines)], shown_lines)

    def test_a_save_onto_a_fifo_nobody_reads_is_given_up(self):
        for moment in ("the save waits", "the output waits too"):
            with self.subTest(moment=moment):
                fifo = self.path("fifo")
                os.mkfifo(fifo)
                reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)  # opens, never reads
                writer = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)  # to see it is full
                with open(self.path("Ana.txt"), "w") as existing:
                    existing.write("velho")
                before = self.listing(leaving_out="fifo")
                run = self.start(["--name", "Ana", "--pause", "0", "--save", fifo],
                                 stdout_unread=moment == "the output waits too", stderr_pipe=True)
                run.wait_for("err" if moment == "the output waits too" else "screen", "Ana> ")
                run.paste(self.LONG + "\r")
                if moment == "the save waits":
                    run.wait_for("screen", "Terapeuta> ", count=2)
                    run.type(CTRL_D)  # the save begins, and fills the FIFO
                    wait_full(self, writer, "the FIFO", run)
                else:
                    wait_full(self, run.stdout_writer, "the output pipe", run)
                sent = time.monotonic()
                run.kill(signal.SIGTERM)
                self.assertEqual(run.wait_exit(), 128 + signal.SIGTERM)
                self.assertLess(time.monotonic() - sent, 1.0, "ended within a second")
                self.assertTrue(run.text("err").endswith(
                                    "divanel-cli: gravação em %s abandonada\n" % fifo),
                                run.text("err")[-200:])
                self.assertModesAsFound(run, "after the save was given up")
                self.assertEqual(self.listing(leaving_out="fifo"), before)  # no file made
                self.assertTrue(S_ISFIFO(os.lstat(fifo).st_mode))
                with open(self.path("Ana.txt")) as existing:
                    self.assertEqual(existing.read(), "velho")
                os.close(reader)
                os.close(writer)
                os.remove(fifo)
                os.remove(self.path("Ana.txt"))


class LongPaste(TerminalCase):
    """A long line pasted at the prompt costs time linear in its length, and Ctrl-C in the
    middle of it ends the session at once."""

    def test_a_megabyte_line_arrives_whole(self):
        line = ("Tenho medo do escuro, não sei por quê… € ção " * 30000)[:1024 * 1024]
        path = self.path("Ana.txt")
        run = self.start(["--name", "Ana", "--pause", "0", "--seed", "7", "--save", path])
        run.wait_for("screen", "Ana> ")
        run.paste(line + "\r")
        run.wait_for("screen", "Terapeuta> ", count=2)  # the line is said and answered
        spent = processor_ticks(run.cli_pid) / TICKS  # all the process has used so far
        run.type(CTRL_D)
        self.assertEqual(run.wait_exit(), 0)
        with open(path, "rb") as saved:
            lines = saved.read().split(b"\r\n")
        self.assertTrue(lines[1] == cp1252("Ana> " + line), "the line, whole")
        # About 0.2 s on an idle machine; five, which a loaded machine's shared caches and a
        # sanitized build both stay under, is still far from what a cost that grows with the
        # square of the line takes (minutes).
        self.assertLess(spent, 5.0, "processor seconds for the line")

    def test_ctrl_c_in_the_middle_of_a_paste(self):
        path = self.path("Ana.txt")
        run = self.start(["--name", "Ana", "--pause", "0", "--save", path])
        run.wait_for("screen", "Ana> ")
        shown = len(run.got["screen"])
        paste = ("Tenho medo " * 1000000).encode()
        typed = run.paste(paste, until=lambda: len(run.got["screen"]) - shown > 256 * 1024)
        self.assertLess(typed, len(paste), "Ctrl-C comes in the middle of the paste")
        pressed = time.monotonic()
        run.type(CTRL_C)
        self.assertEqual(run.wait_exit(), 128 + signal.SIGINT)
        # At once, give or take a loaded machine: a Ctrl-C served only once the rest of the
        # paste had been edited took the better part of a minute.
        self.assertLess(time.monotonic() - pressed, 5.0, "ended within five seconds")
        self.assertModesAsFound(run, "after Ctrl-C")
        with open(path, "rb") as saved:
            self.assertEqual(saved.read(), transcript_file([GREETING]))


class TypedBytes(TerminalCase):
    """Bytes that are not UTF-8 become the same '?' typed at a terminal as piped, whatever the
    locale says: each maximal ill-formed sequence is one '?'."""

    SAID = b"n\xe3o s\xe9 \xff \xc3\xa7\xe9\xc3"  # Latin-1 ã é, a lone 0xFF, ç, a cut é
    HELD = "Ana> n?o s? ? ç??"

    def test_typed_and_piped_alike(self):
        for locale in ("C", "C.UTF-8"):
            for way in ("typed", "piped"):
                with self.subTest(locale=locale, way=way):
                    path = self.path("%s %s.txt" % (locale, way))
                    with open(self.path("in.txt"), "wb") as data:
                        data.write(self.SAID + b"\n")
                    run = self.start(["--name", "Ana", "--pause", "0", "--seed", "7", "--save",
                                      path], stdin_path=self.path("in.txt") if way == "piped" else None,
                                     env={"LC_ALL": locale, "LANG": locale})
                    if way == "typed":
                        run.wait_for("screen", "Ana> ")
                        run.type(self.SAID + b"\r")
                        run.wait_for("screen", "Terapeuta> ", count=2)
                        run.type(CTRL_D)
                    self.assertEqual(run.wait_exit(), 0)
                    with open(path, "rb") as saved:
                        self.assertEqual(saved.read().split(b"\r\n")[1], cp1252(self.HELD))


class Shown(TerminalCase):
    """The user's text (a name, a piped line) is shown at the terminal as cat -v shows control
    characters, never obeyed; a pipe and the --save file get its bytes as they are."""

    TEXTS = [  # (the text, as the terminal shows it)
        ("\x1b]52;c;SGVsbG8=\x07", "^[]52;c;SGVsbG8=^G"),  # OSC 52 would set the clipboard
        ("\u009d52;c;SGVsbG8=\x07", "M-^]52;c;SGVsbG8=^G"),  # the same with a C1 control
        ("Ana\x1b[2J\x7f", "Ana^[[2J^?"),
        ("tab\tok €", "tab\tok €"),
    ]

    def test_a_name(self):
        for name, shown in self.TEXTS:
            with self.subTest(name=name):
                path = self.path("Ana.txt")
                run = self.start(["--name", name, "--pause", "0", "--seed", "7", "--save", path])
                prompt = shown.expandtabs() + "> "  # the editor draws a tab as spaces
                run.wait_for("screen", prompt)
                run.type("oi\n")
                run.wait_for("screen", prompt, count=2)
                run.type(CTRL_D)
                self.assertEqual(run.wait_exit(), 0)
                screen = run.got["screen"]
                self.assertIn(("Olá %s!" % shown).encode(), screen)  # the greeting
                for raw in ("\x1b]", "\x1b[2J", "\x07", "\x7f", "\u009d"):
                    if raw in name:
                        self.assertNotIn(raw.encode(), screen)
                with open(path, "rb") as saved:
                    lines = saved.read().split(b"\r\n")
                self.assertIn(cp1252("Olá %s!" % name), lines[0])
                self.assertEqual(lines[1], cp1252(name + "> oi"))
                os.remove(path)

    def test_a_piped_line(self):
        for text, shown in self.TEXTS:
            for output in ("the terminal", "a pipe"):
                with self.subTest(text=text, output=output):
                    path = self.path("Ana.txt")
                    with open(self.path("in.txt"), "wb") as data:
                        data.write(("oi " + text + "\n").encode())
                    run = self.start(["--name", "Ana", "--pause", "0", "--save", path],
                                     stdin_path=self.path("in.txt"),
                                     stdout_pipe=output == "a pipe")
                    self.assertEqual(run.wait_exit(), 0)
                    if output == "a pipe":
                        self.assertIn(("\nAna> oi %s\n" % text).encode(), run.got["out"])
                    else:
                        self.assertIn(("\r\nAna> oi %s\r\n" % shown).encode(), run.got["screen"])
                        for raw in ("\x1b", "\x07", "\x7f", "\u009d"):
                            if raw in text:
                                self.assertNotIn(raw.encode(), run.got["screen"])
                    with open(path, "rb") as saved:
                        self.assertEqual(saved.read().split(b"\r\n")[1], cp1252("Ana> oi " + text))
                    os.remove(path)


def main():
    names = sys.argv[1:]
    loader = unittest.defaultTestLoader
    module = sys.modules[__name__]
    suite = loader.loadTestsFromNames(names, module) if names else \
        loader.loadTestsFromModule(module)
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
    if not result.wasSuccessful():
        return 1
    if result.testsRun > 0 and len(result.skipped) == result.testsRun:
        for case, reason in result.skipped:
            print("skipped %s: %s" % (case.id(), reason))
        return 77
    return 0


if __name__ == "__main__":
    sys.exit(main())
