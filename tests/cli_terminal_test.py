#!/usr/bin/python3
"""divanel-cli on a real pseudo-terminal, as a person at a terminal uses it: output read from a
pipe while typing, a terminal that hangs up, job control, the terminal's settings, and the check
of --save before the session.

    DIVANEL_CLI=build/dev/terminal/divanel-cli /usr/bin/python3 tests/cli_terminal_test.py [CLASS]

Exit status 0 when every case passed, 1 when one failed, 77 when every case had to be skipped
(ctest's SKIP_RETURN_CODE).
"""

import errno
import fcntl
import os
import select
import shutil
import signal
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


def transcript_file(lines):
    """The bytes of the transcript file for these lines: Windows-1252, CR LF after each."""
    return b"".join(line.encode("cp1252") + b"\r\n" for line in lines)


def in_the_pause(modes):
    """The pause's settings: echo off, the terminal's own line discipline on. (The line editor
    turns both off while a line is typed, so echo alone does not tell the pause.)"""
    return not modes[3] & termios.ECHO and bool(modes[3] & termios.ICANON)


def exec_cli(args, ignored, program):
    """In a child: the signals as a shell leaves them for a new program, then divanel-cli
    (program: what runs it, CLI itself by default)."""
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGTSTP,
                   signal.SIGTTIN, signal.SIGTTOU, signal.SIGPIPE, signal.SIGXFSZ, signal.SIGCONT):
        signal.signal(number, signal.SIG_DFL)
    for number in ignored:
        signal.signal(number, signal.SIG_IGN)
    command = list(program or [CLI]) + list(args)
    os.execv(command[0], command)


class Run:
    """divanel-cli with a new pseudo-terminal as its controlling terminal and standard input.

    Standard output and standard error go to the terminal too, or each to a pipe the test reads.
    job=False: divanel-cli leads the terminal's session, as when a terminal window runs it
    directly, so closing the terminal's master side hangs it up at once.
    job=True: a small job-control shell leads the session and runs divanel-cli as its
    foreground job, so Ctrl-Z stops it. The shell gives the terminal back to itself when the job
    stops (leaving the terminal's settings alone, to see what the job left), reports stops and
    the exit on a pipe, continues the job in the foreground when told "fg", and passes a hang-up
    on to the job as shells do.
    """

    def __init__(self, test, args, *, stdout_pipe=False, stderr_pipe=False, job=False,
                 ignored=(), cwd=None, program=None):
        self.test = test
        self.job = job
        self.master, slave = os.openpty()
        self.modes_before = termios.tcgetattr(self.master)
        out_r, out_w = os.pipe() if stdout_pipe else (None, None)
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
                os.dup2(slave, 0)
                os.dup2(out_w if stdout_pipe else slave, 1)
                os.dup2(err_w if stderr_pipe else slave, 2)
                if not job:
                    exec_cli(args, ignored, program)
                self._shell(slave, args, ignored, program, report_w, command_r)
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
        self.got = {name: bytearray() for name in self.fds}
        self.status = None
        self.cli_pid = self.pid
        if job:
            self.cli_pid = int(self.wait_report(b"pid ").split()[1])

    @staticmethod
    def _shell(slave, args, ignored, program, report_w, command_r):
        def report(text):
            os.write(report_w, text.encode() + b"\n")

        signal.signal(signal.SIGTTOU, signal.SIG_IGN)  # to take the terminal back
        job = os.fork()
        if job == 0:
            os.setpgid(0, 0)
            os.tcsetpgrp(slave, os.getpid())
            exec_cli(args, ignored, program)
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

    def test_a_signal_ignored_at_the_start_stays_ignored(self):
        for number in (signal.SIGHUP, signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=number.name):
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
        bad = ["falta/Ana.txt", "pasta", "pasta/", "novo/", "arquivo/Ana.txt", "para-falta",
               "para-pasta", "laco", self.path("falta/Ana.txt")]
        for path in bad:
            with self.subTest(path=path):
                before = self.listing()
                read_end, write_end = os.pipe()
                os.write(write_end, b"oi\n")
                os.close(write_end)
                process = subprocess.run([CLI, "--name", "Ana", "--pause", "0", "--save", path],
                                         stdin=read_end, capture_output=True, cwd=self.dir,
                                         timeout=WAIT)
                self.assertEqual(process.returncode, 1)
                self.assertEqual(process.stderr.decode(),
                                 "divanel-cli: Cannot create file %s\n" % path)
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
                         stderr_pipe=True)
        run.wait_for("err", "Ana> ")
        os.rmdir(self.path("some"))  # passed the check, gone by the end
        run.type("oi\n" + CTRL_D.decode())
        self.assertEqual(run.wait_exit(), 1)
        self.assertEqual(run.text("err"),
                         "Ana> Ana> \ndivanel-cli: Cannot create file %s\n" % path)
        self.assertEqual(run.text("out").count("\n"), 3)  # the transcript was shown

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
                                     timeout=WAIT)
                self.assertEqual(run.returncode, status, run.stderr)
                if status == 1:
                    self.assertEqual(run.stderr.decode(),
                                     "divanel-cli: Cannot create file %s\n" % path)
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
                         stderr_pipe=True)
        run.wait_for("screen", "Ana> ")
        os.chown(path, 0, 0)
        run.type(CTRL_D)
        self.assertEqual(run.wait_exit(), 1)
        self.assertEqual(run.text("err"), "divanel-cli: Cannot create file %s\n" % path)
        with open(path) as old:
            self.assertEqual(old.read(), "velho")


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
