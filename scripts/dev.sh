#!/usr/bin/env bash
# Installs what is missing (Debian packages), builds, then starts the program or runs every test.
#   bash scripts/dev.sh run    build optimised and start Divanel's window
#   bash scripts/dev.sh test   build the developer preset and run the whole test suite
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# Everything the build and every test use, and nothing the machine is assumed to have: a
# pristine Debian 12 root (scripts/fresh-root.sh) has only the essential packages.
packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev libgl-dev libxkbcommon-dev fonts-liberation2
    libgtest-dev libgmock-dev libbenchmark-dev
    clang-14 libclang-rt-14-dev
    # CPack's .deb step finds the programs' libraries with file and dpkg-shlibdeps.
    dpkg-dev file desktop-file-utils appstream man-db groff-base
    python3
    # The window tells an X11 window manager its type (xcb).
    libxcb1-dev
    # The desktop tests: an X server, the session and accessibility buses, a client of the
    # accessibility bus (Debian's Python with pyatspi), the X clipboard, a window manager.
    xvfb dbus-daemon dbus-bin dbus-session-bus-common at-spi2-core python3-pyatspi
    xclip openbox x11-utils
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
        missing+=("$package")
    fi
done
if ((${#missing[@]} > 0)); then
    echo "Installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

case "${1:-}" in
run)
    cmake --preset release
    cmake --build --preset release
    exec build/release/app/divanel
    ;;
test)
    cmake --preset dev
    cmake --build --preset dev
    ctest --preset dev
    # The same suite again under the address, leak and undefined-behaviour sanitizers, then a
    # minute of fuzzing for each fuzz target.
    cmake --preset asan
    cmake --build --preset asan
    ctest --preset asan
    bash scripts/fuzz.sh 60
    ;;
*)
    echo "usage: bash scripts/dev.sh run|test" >&2
    exit 2
    ;;
esac
