#!/usr/bin/env bash
# Start-up of Divanel's window against a plain Qt window of the same size showing the same texts
# in the same fonts (bench_startup_window and bench_startup_bare), to the first paint: time and
# peak memory, medians over RUNS runs of each, run in turn (window, plain, plain, window, ...) so
# that a machine whose speed drifts moves both alike. Once on Qt's offscreen platform, then on
# X11 under Xvfb when xvfb-run is there (Debian packages xvfb and xauth), under each window
# manager of WINDOW_MANAGERS that is installed (default: "openbox metacity"), where the first
# paint is that of the mapped window the window manager has framed.
#
#   bash bench/startup.sh [RUNS]      RUNS defaults to 20; build first:
#   cmake --preset release -DDIVANEL_BENCHMARKS=ON && cmake --build --preset release
#
# BUILD_DIR picks another build tree (default build/release). Figures, per platform:
#   wall_ms     the whole process timed from here: start to exit, which is the first paint
#               (the programs end at once after it)
#   startup_ms  what the program measured from its process start time (10 ms steps)
#   main_ms     what the program measured from entering main() (libraries already loaded)
#   app_ms, window_ms, paint_ms
#               in-program marks since main(): application object made, window made (for
#               Divanel: the form built and its creation event run), first paint started
#   rss_kib     peak resident memory at the first paint
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${BUILD_DIR:-$here/../build/release}"
window="$build/bench/bench_startup_window"
bare="$build/bench/bench_startup_bare"

# One run: prints the program's own line with the whole-process time put in front.
run_once() {
    local start end line
    start=$EPOCHREALTIME
    line="$("$1" 2>/dev/null)" || true
    end=$EPOCHREALTIME
    if [[ "$line" != startup_ms=* ]]; then
        echo "startup.sh: $1 printed no figures (QT_QPA_PLATFORM=$QT_QPA_PLATFORM)" >&2
        exit 1
    fi
    local us=$((${end/./} - ${start/./}))
    printf 'wall_ms=%d.%03d %s\n' $((us / 1000)) $((us % 1000)) "$line"
}

# The median of the KEY=value fields of the lines in FILE.
median() {
    grep -o "\b$1=[0-9.]*" "$2" | cut -d= -f2 | sort -g |
        awk -v OFMT=%.2f '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

spread() {
    grep -o "\b$1=[0-9.]*" "$2" | cut -d= -f2 | sort -g | awk 'NR == 1 {lo = $1} {hi = $1}
        END {printf "%s-%s", lo, hi}'
}

measure() {
    local runs=$1 platform=$2
    local out
    out="$(mktemp -d)"
    export QT_QPA_PLATFORM="$platform"
    # Qt wants a private runtime folder; one of our own keeps its complaint out of the runs.
    export XDG_RUNTIME_DIR="$out/runtime"
    mkdir -m 700 "$XDG_RUNTIME_DIR"

    run_once "$window" >/dev/null # warm-up, not counted
    run_once "$bare" >/dev/null
    for ((i = 1; i <= runs; i++)); do
        if ((i % 2)); then
            run_once "$window" >>"$out/window"
            run_once "$bare" >>"$out/bare"
        else
            run_once "$bare" >>"$out/bare"
            run_once "$window" >>"$out/window"
        fi
    done

    echo "== QT_QPA_PLATFORM=$platform, $runs runs each, $(nproc) cores"
    printf '%-11s %12s %12s %7s   %s\n' figure window plain ratio "window min-max / plain min-max"
    local key w b
    for key in wall_ms startup_ms main_ms app_ms window_ms paint_ms rss_kib; do
        w="$(median "$key" "$out/window")"
        b="$(median "$key" "$out/bare")"
        printf '%-11s %12s %12s %7s   %s / %s\n' "$key" "$w" "$b" \
            "$(awk -v w="$w" -v b="$b" 'BEGIN {if (b > 0) printf "%.2f", w / b; else printf "-"}')" \
            "$(spread "$key" "$out/window")" "$(spread "$key" "$out/bare")"
    done
    echo
    rm -rf "$out"
}

if [[ "${1:-}" == --inner ]]; then # the X11 half, under xvfb-run, under window manager $3
    manager=$3
    case $manager in
    openbox) "$manager" --sm-disable >/dev/null 2>&1 & ;;
    metacity) "$manager" --sm-disable --no-composite >/dev/null 2>&1 & ;;
    *) "$manager" >/dev/null 2>&1 & ;;
    esac
    manager_pid=$!
    trap 'kill "$manager_pid" 2>/dev/null || true; wait "$manager_pid" 2>/dev/null || true' EXIT
    for _ in $(seq 300); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
    done
    echo "-- under $manager"
    measure "$2" xcb
    exit 0
fi

runs="${1:-20}"
for program in "$window" "$bare"; do
    [[ -x "$program" ]] || {
        echo "startup.sh: no $program; build it first: cmake --preset release -DDIVANEL_BENCHMARKS=ON && cmake --build --preset release" >&2
        exit 1
    }
done

measure "$runs" offscreen
if command -v xvfb-run >/dev/null; then
    # -noreset: by default the X server resets each time its last client leaves, so every run
    # would find it rebuilding its keyboard map and wait tens of milliseconds to connect.
    for manager in ${WINDOW_MANAGERS:-openbox metacity}; do
        if ! command -v "$manager" >/dev/null; then
            echo "(no $manager: its figures need the Debian package of that name)"
            continue
        fi
        xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
            bash "$here/startup.sh" --inner "$runs" "$manager"
    done
else
    echo "(no xvfb-run: the X11 figures need the Debian packages xvfb and xauth)"
fi
