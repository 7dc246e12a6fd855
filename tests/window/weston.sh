#!/usr/bin/env bash
# Runs wayland_test on weston's headless backend, in a scratch runtime folder of its own, and
# ends that weston by its process id. Skips (77) where weston or Qt's Wayland plugin is missing.
#   weston.sh WAYLAND_TEST
set -euo pipefail
test_program=$1

skip() {
    echo "SKIPPED: $1"
    exit 77
}
command -v weston >/dev/null || skip "needs weston (Debian package weston)"
plugins=$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)
ls "$plugins"/platforms/libqwayland-*.so >/dev/null 2>&1 ||
    skip "needs Qt's Wayland platform plugin (Debian package qt6-wayland)"

scratch=$(mktemp -d)
weston_pid=
cleanup() {
    if [[ -n $weston_pid ]]; then
        kill "$weston_pid" 2>/dev/null || true
        wait "$weston_pid" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR=$scratch/runtime XDG_CONFIG_HOME=$scratch/config HOME=$scratch/home
mkdir -m 700 "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$HOME"
# The native window only: no X server to fall back to.
unset DISPLAY WAYLAND_SOCKET
export WAYLAND_DISPLAY=wayland-divanel LANG=C.UTF-8

weston --backend=headless-backend.so --use-pixman --width=1280 --height=1024 --idle-time=0 \
    --socket="$WAYLAND_DISPLAY" --no-config >"$scratch/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 600); do
    [[ -S $XDG_RUNTIME_DIR/$WAYLAND_DISPLAY ]] && break
    kill -0 "$weston_pid" 2>/dev/null || { cat "$scratch/weston.log"; echo "weston ended"; exit 1; }
    sleep 0.1
done
[[ -S $XDG_RUNTIME_DIR/$WAYLAND_DISPLAY ]] || { cat "$scratch/weston.log"; echo "weston never listened"; exit 1; }

status=0
"$test_program" || status=$?
if ((status != 0)); then
    echo "--- weston said:"
    tail -n 20 "$scratch/weston.log"
fi
exit "$status"
