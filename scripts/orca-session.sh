#!/usr/bin/env bash
# Runs the window with the Orca screen reader on a private headless desktop, through a scripted
# conversation typed with real keys, and prints what Orca spoke. For people to run; not part of
# the test suite.
#
#   bash scripts/orca-session.sh [--no-build] [--keep-log FILE] [PROGRAM]
#
# PROGRAM defaults to the release build's build/release/app/divanel (built unless --no-build).
# As root it installs what is missing (orca, speech-dispatcher, speech-dispatcher-espeak-ng and
# the desktop pieces the tests use); otherwise it names the packages. Nothing of the user's own
# desktop is used or changed: X server, buses, speech-dispatcher (to ALSA's null device) and
# Orca's settings live in a scratch folder, and every process it starts is ended by its id.
# It never uses `orca --replace` (that ends every Orca of the user); if an Orca of this user
# runs already, it says so and stops.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

build=1
program=
keep=()
while (($# > 0)); do
    case "$1" in
    --no-build) build=0 ;;
    --keep-log) keep=(--keep-log "$2"); shift ;;
    -*) echo "usage: $0 [--no-build] [--keep-log FILE] [PROGRAM]" >&2; exit 2 ;;
    *) program=$1 ;;
    esac
    shift
done

packages=(orca speech-dispatcher speech-dispatcher-espeak-ng python3-pyatspi at-spi2-core
    dbus xvfb openbox x11-utils)
missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
        missing+=("$package")
    fi
done
if ((${#missing[@]} > 0)); then
    if [ "$(id -u)" != 0 ]; then
        echo "needs the Debian packages: ${missing[*]} (apt-get install --no-install-recommends)" >&2
        exit 1
    fi
    echo "Installing: ${missing[*]}" >&2
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ -z "$program" ]; then
    program=$repo/build/release/app/divanel
    if [ "$build" = 1 ]; then
        (cd "$repo" && cmake --preset release >/dev/null && cmake --build --preset release \
            --target divanel >/dev/null)
    fi
fi
[ -x "$program" ] || { echo "no program at $program" >&2; exit 1; }

exec /usr/bin/python3 "$repo/scripts/orca_session.py" "${keep[@]}" "$program"
