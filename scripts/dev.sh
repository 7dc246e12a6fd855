#!/usr/bin/env bash
# Installs what is missing (Debian packages), builds, then starts the program or runs every test.
#   bash scripts/dev.sh run    build optimised and start Divanel's window
#   bash scripts/dev.sh test   build the developer preset and run the whole test suite
#   bash scripts/dev.sh deb    build the Debian package, build/deb/divanel_VERSION_ARCH.deb
#   bash scripts/dev.sh web    build the page, build/web/divanel.html, and the site folder,
#                              build/web/site/, and print the page's path
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# Nothing the machine is assumed to have: a pristine Debian 12 root (scripts/fresh-root.sh) has
# only the essential packages.

# What building the programs needs is debian/control's Build-Depends (the first of any
# alternatives, without versions; debhelper-compat is debhelper, for the package only).
build_depends() {
    sed -n '/^Build-Depends:/,/^[^ #]/{/^Build-Depends:/{s/^[^:]*://;p;};/^ /p;}' debian/control |
        tr ',' '\n' | sed 's/|.*//; s/[[(<:].*//; s/^[[:space:]]*//; s/[[:space:]]*$//' |
        sed '/^$/d; s/^debhelper-compat$/debhelper/'
}
mapfile -t build_packages < <(build_depends | grep -vx debhelper)

# What building and running the programs needs, and nothing more.
packages=(
    # The compiler (Debian's packages build with build-essential, which Build-Depends omits).
    g++
    "${build_packages[@]}"
    # What the window uses at run time, as the package's Depends and Recommends name it: the font
    # its layout is made for, and Qt's own texts (the save dialog, the edit menu) in the
    # desktop's language.
    fonts-liberation2 qt6-translations-l10n
)

# What `bash scripts/dev.sh deb` adds: dpkg-buildpackage, debhelper, and build-essential, which
# dpkg-buildpackage requires of every build (a fresh Debian 12 has g++ without it).
deb_packages=(dpkg-dev debhelper build-essential)

# What the tests, the benchmarks and the sanitizer and fuzzing runs add.
test_packages=(
    libgtest-dev libgmock-dev libbenchmark-dev
    clang-14 libclang-rt-14-dev
    # The packaging tests: the .deb built from a clean clone (git) by dpkg-buildpackage with
    # debhelper, checked by lintian and hardening-check (devscripts), then installed into a
    # pristine Debian 12 root that debootstrap makes; the installation's files are checked by
    # the desktop entry's, the AppStream file's and the manual pages' own tools.
    "${deb_packages[@]}" git lintian devscripts debootstrap
    desktop-file-utils appstream man-db groff-base
    python3
    # glibc's messages in Portuguese (a save's reason as divanel-cli says it under pt_BR.UTF-8).
    locales-all
    # The save's tests: a btrfs made in an image file and mounted through a loop device, and
    # strace to count the system calls a save makes on a file of the kernel's.
    btrfs-progs strace
    # The desktop tests: an X server, the session and accessibility buses, a client of the
    # accessibility bus (Debian's Python with pyatspi), the X clipboard, the window managers
    # of three desktop families (xfwm4 with its settings daemon, xfconf), and the tools that
    # ask a window manager what a pager or a user would: xdotool (keys, minimise, activate)
    # and wmctrl (full screen); python3-xlib reads a window's events as they come.
    xvfb dbus-daemon dbus-bin dbus-session-bus-common at-spi2-core python3-pyatspi
    xclip openbox metacity xfwm4 xfconf x11-utils xdotool wmctrl
    # Where the window opens: GNOME's and KDE's window managers on X11 (KWin with its Breeze
    # frame), two monitors from Xorg's dummy driver laid out with xrandr, and the test's own X
    # client (python3-xlib); the window native on Wayland, on weston's headless backend with
    # Qt's Wayland plugin.
    mutter kwin-x11 kwin-style-breeze xserver-xorg-core xserver-xorg-video-dummy
    x11-xserver-utils python3-xlib weston qt6-wayland
)

# The page (web/) and its tests: emscripten (which links through Debian's acorn), the font
# subsetter, the minifier of the page's style and scripts (esbuild), node, and the Chromium the
# tests drive. No recommends: Chromium's would upgrade systemd and more.
web_packages=(
    emscripten node-acorn nodejs fonttools python3-brotli esbuild chromium
)

install_packages() {
    local missing=()
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
            missing+=("$package")
        fi
    done
    if ((${#missing[@]} > 0)); then
        echo "Installing: ${missing[*]}"
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# Builds the page with the web preset and puts it at build/web/divanel.html, with the site
# folder beside it (build/web/site/).
build_web() {
    install_packages "${web_packages[@]}"
    # A node that comes with its own npm needs no Debian npm; Debian's node needs it.
    command -v npm >/dev/null || install_packages npm
    # The tests' node packages, exactly as the lockfile has them, reinstalled when it changes.
    if ! cmp -s web/package-lock.json web/node_modules/.divanel-lock 2>/dev/null; then
        (cd web && npm ci --no-audit --no-fund)
        cp web/package-lock.json web/node_modules/.divanel-lock
    fi
    cmake --preset web
    cmake --build --preset web
    mkdir -p build/web
    cp build/web-wasm/web/divanel.html build/web/divanel.html
    # The folder for a static web host: the page as index.html, installable and kept offline.
    rm -rf build/web/site
    cp -R build/web-wasm/web/site build/web/site
}

# The page's tests in headless Chromium, against divanel-cli from the developer preset.
test_web() {
    DIVANEL_CLI="$PWD/build/dev/terminal/divanel-cli" DIVANEL_PAGE="$PWD/build/web/divanel.html" \
        node --test web/tests/*.test.mjs
}

install_packages "${packages[@]}"

case "${1:-}" in
run)
    cmake --preset release
    cmake --build --preset release
    exec build/release/app/divanel
    ;;
test)
    install_packages "${test_packages[@]}"
    cmake --preset dev
    cmake --build --preset dev
    ctest --preset dev
    build_web
    test_web
    # The same suite again under the address, leak and undefined-behaviour sanitizers, then a
    # minute of fuzzing for each fuzz target.
    cmake --preset asan
    cmake --build --preset asan
    ctest --preset asan
    bash scripts/fuzz.sh 60
    ;;
deb)
    # The Debian package of the work tree, as dpkg-buildpackage -us -uc -b makes it; the files
    # it writes beside the tree go to build/deb/, and the tree is cleaned again.
    install_packages "${deb_packages[@]}"
    dpkg-buildpackage -us -uc -b
    version=$(dpkg-parsechangelog -S Version)
    changes=../divanel_${version}_$(dpkg --print-architecture).changes
    mkdir -p build/deb
    for file in $(sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]\{32\} .* \([^ ]*\)$/\1/p' "$changes"); do
        mv "../$file" build/deb/
    done
    mv "$changes" build/deb/
    debian/rules clean
    ls "$PWD"/build/deb/*.deb
    ;;
web)
    build_web
    echo "$PWD/build/web/divanel.html"
    ;;
*)
    echo "usage: bash scripts/dev.sh run|test|deb|web" >&2
    exit 2
    ;;
esac
