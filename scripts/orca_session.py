"""Runs the window with the Orca screen reader on a private headless desktop, through a scripted
conversation typed with real key events, and prints what Orca spoke, one utterance a line.

    /usr/bin/python3 scripts/orca_session.py PROGRAM [--keep-log FILE]

scripts/orca-session.sh installs what this needs and builds the program; see docs/accessibility.md.
Nothing of the user's own desktop or settings is used: the X server, the buses, speech-dispatcher
(sound to ALSA's null device) and Orca's settings all live in a scratch folder, and every process
started here is ended by its process id. Orca ignores SIGTERM, so it gets SIGKILL. Another Orca of
this user is never touched: Orca refuses to start beside one, and this script then says so.
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "desktop"))
from desktop import Desktop, skip, wait_for  # noqa: E402

SPEECHD_CONF = """\
AudioOutputMethod "alsa"
AudioALSADevice "null"
DefaultModule espeak-ng
AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"
"""

# Generous: the machine may have two cores and other work going on.
TIMEOUT = 60.0


def spoken(log):
    try:
        with open(log, errors="replace") as f:
            return re.findall(r"SPEECH OUTPUT: '(.*)' ?\{'established'", f.read())
    except OSError:
        return []


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--keep-log", help="copy Orca's whole debug log here")
    args = parser.parse_args()

    orca = shutil.which("orca") or skip("needs orca (Debian package orca)")
    speechd = shutil.which("speech-dispatcher") or skip(
        "needs speech-dispatcher (Debian package speech-dispatcher)")
    if not os.path.exists("/usr/lib/speech-dispatcher-modules/sd_espeak-ng"):
        skip("needs speech-dispatcher-espeak-ng")
    mine = subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"], capture_output=True,
                          text=True).stdout.split()
    if mine:
        skip(f"another Orca of this user is running (pid {', '.join(mine)}); Orca will not start "
             "beside it, and this script ends only what it started")

    with Desktop(window_manager="openbox") as desktop:
        env = desktop.env
        env["GSETTINGS_BACKEND"] = "memory"
        conf = os.path.join(env["XDG_CONFIG_HOME"], "speech-dispatcher")
        os.makedirs(conf)
        with open(os.path.join(conf, "speechd.conf"), "w") as f:
            f.write(SPEECHD_CONF)
        desktop.spawn("speech-dispatcher", [speechd, "--run-single", "--timeout", "0"])
        socket = os.path.join(env["XDG_RUNTIME_DIR"], "speech-dispatcher", "speechd.sock")
        wait_for(lambda: os.path.exists(socket), TIMEOUT, "speech-dispatcher's socket")

        # No accessibility switch of our own: Qt turns its bridge on because a screen reader
        # says it runs.
        desktop.spawn("divanel", [args.program])
        log = os.path.join(desktop.dir, "orca-debug.out")
        screen_reader = desktop.spawn("orca", [orca, f"--debug-file={log}"])

        os.environ.update(env)
        import atspi_client as at  # noqa: E402  (needs the desktop's environment)

        app = at.application("divanel", TIMEOUT)
        name_box = at.wait(lambda: at.find(app, "text", "Seu nome"), TIMEOUT, "the name box")
        at.wait(lambda: "focused" in at.states(name_box), TIMEOUT, "the focus in the name box")
        at.wait(lambda: any(s.startswith("Seu nome") for s in spoken(log)), TIMEOUT,
                "Orca to read the name box")

        print("# Enter on the empty name box, then OK on the warning", file=sys.stderr)
        at.key(at.RETURN)
        at.wait(lambda: at.find(app, "alert"), TIMEOUT, "the warning box")
        at.settle(1.5)
        at.key(at.RETURN)
        at.wait(lambda: "focused" in at.states(name_box), TIMEOUT, "the name box again")
        at.settle(1.0)

        print("# the name, then two lines said", file=sys.stderr)
        at.type_text("Ana")
        at.key(at.RETURN)
        transcript = at.wait(lambda: at.find(app, "list", "Diálogo"), TIMEOUT, "the transcript")
        at.wait(lambda: transcript.childCount == 1, TIMEOUT, "the greeting")
        at.settle(2.0)
        for turn, line in enumerate(["Tenho medo do meu pai.", "Ele briga comigo."], start=1):
            at.type_text(line)
            at.settle(0.5)
            at.key(at.RETURN)
            at.wait(lambda: transcript.childCount == 1 + 2 * turn, TIMEOUT, "the reply")
            at.settle(2.0)

        print("# Shift+Tab twice to the transcript, End, Up, Up, Down, then Tab twice back",
              file=sys.stderr)
        at.key(at.TAB, shift=True)
        at.settle(1.0)
        at.key(at.TAB, shift=True)
        at.settle(1.5)
        for keysym in (at.END, at.UP, at.UP, at.DOWN):
            at.key(keysym)
            at.settle(1.0)
        for _ in range(2):
            at.key(at.TAB)
            at.settle(1.5)

        # The debug log is written in blocks: keys that Orca logs at length push the rest out.
        replies = 2 + 1
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            said = spoken(log)
            if sum(s.startswith("notification Terapeuta>") for s in said) >= replies and any(
                    s.startswith("Sua fala") for s in said[-8:]):
                break
            at.key(at.SHIFT_L)
            at.settle(0.3)

        os.kill(screen_reader.pid, signal.SIGKILL)
        screen_reader.wait()
        if args.keep_log:
            shutil.copyfile(log, args.keep_log)
        print_spoken(u for u in spoken(log) if u.strip() != "left shift")


KEY_NAMES = {"space", "dot", "return", "tab", "comma"}


def print_spoken(utterances):
    """One utterance a line; the echo of the keys typed, one key each, goes on one line."""
    keys = []
    for utterance in utterances:
        word = utterance.strip()
        if len(word) <= 1 or word in KEY_NAMES:
            keys.append(word or "(pause)")
            continue
        if keys:
            print("[keys] " + " ".join(keys))
            keys = []
        print(utterance)
    if keys:
        print("[keys] " + " ".join(keys))


if __name__ == "__main__":
    main()
