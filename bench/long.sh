#!/usr/bin/env bash
# Long sessions, three ways, on the release build:
#   1. a million lines in the window's transcript list (bench_long_list, both paint modes), and
#      1.1 million; then a million on a private X desktop with accessibility off and on;
#   2. saving a million-line transcript (bench_long_save) against dd writing the same bytes with
#      conv=fsync, run in turn, on the working disk;
#   3. divanel-cli --pause 0 on 100 000 piped lines: lines per second, against awk doing a
#      trivial line-by-line job on the same input, and peak memory at 10 k, 100 k and 1 M lines
#      and with one line of 100 MB; with LONG_BASELINE_CLI naming another divanel-cli (the
#      previous build, say), the two in turn on the same 100 000 lines, and its peaks too.
#
#   bash bench/long.sh [--no-build] [RUNS]     RUNS: timed runs of each command (7)
#   LONG_BASELINE_CLI=/path/to/old/divanel-cli bash bench/long.sh --no-build
#
# Files go to build/release/long-sessions (LONG_SESSIONS_DIR names another folder; it must not
# be a tmpfs, or the fsyncs cost nothing). Figures are medians over the runs; the save's ratio is
# the median of the ratios of the runs taken in turn. bench/long.results.md has the figures.
set -euo pipefail

. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_args "[--no-build] [RUNS]" "$@"
runs=${numbers[0]:-7}
[ "$runs" -ge 1 ] || { echo "RUNS must be at least 1" >&2; exit 2; }
need_time
build_release bench_long_list bench_long_save bench_long_input divanel-cli
bin=$repo/build/release
dir=${LONG_SESSIONS_DIR:-$bin/long-sessions}
disk_folder "$dir" LONG_SESSIONS_DIR

# Seconds one run of the command takes, its output thrown away.
wall() {
    local start end
    start=$(now_ns)
    "$@" >/dev/null 2>&1
    end=$(now_ns)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", (b - a) / 1e9 }'
}

echo "# Long sessions ($(nproc) cores, $runs runs each, files in $dir)"

echo
echo "## 1. A million lines in the transcript list"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
for paint in events repaint; do
    echo
    "$bin/bench/bench_long_list" --paint "$paint" 2>/dev/null
done
# 1.1 M lines: the slowest line and the peak past the million, which must not grow with the
# session (the text goes into fixed blocks, never moved).
echo
"$bin/bench/bench_long_list" --lines 1100000 2>/dev/null

echo
echo "## 1b. A million lines with accessibility off and on"
# On a private Xvfb desktop with the accessibility bus (tests/desktop/desktop.py) and a listener
# registered for every event Orca listens for (tests/desktop/listener.py), the same run twice:
# "off" with the window's accessibility bridge off, as without a screen reader; "on" with it on,
# so it sends all it sends to a screen reader. The listener runs in both, so the machine carries
# the same load and only the program differs. The two alternate; figures are medians, the ratio
# the median of the pairs' ratios.
if [ -x /usr/bin/python3 ] && command -v Xvfb >/dev/null &&
    /usr/bin/python3 -c 'import pyatspi' 2>/dev/null; then
    desk=(/usr/bin/python3 "$repo/tests/desktop/desktop.py")
    figure() { sed -n "s/^all lines: \([0-9]*\) ns a line, \([0-9]*\) ns of processor.*/\\$1/p"; }
    off_ns=() on_ns=() off_cpu=() on_cpu=() pairs=() cpu_pairs=()
    for ((i = 0; i < runs; i++)); do
        "${desk[@]}" --listener QT_QPA_PLATFORM=xcb -- "$bin/bench/bench_long_list" \
            >"$dir/a11y-off.txt" 2>/dev/null
        "${desk[@]}" --listener QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 -- \
            "$bin/bench/bench_long_list" >"$dir/a11y-on.txt" 2>"$dir/a11y-listener.txt"
        off_ns+=("$(figure 1 <"$dir/a11y-off.txt")") off_cpu+=("$(figure 2 <"$dir/a11y-off.txt")")
        on_ns+=("$(figure 1 <"$dir/a11y-on.txt")") on_cpu+=("$(figure 2 <"$dir/a11y-on.txt")")
        pairs+=("$(awk -v a="${off_ns[-1]}" -v b="${on_ns[-1]}" 'BEGIN { printf "%.3f", b / a }')")
        cpu_pairs+=("$(awk -v a="${off_cpu[-1]}" -v b="${on_cpu[-1]}" 'BEGIN { printf "%.3f", b / a }')")
    done
    echo
    echo "| 1 M lines on Xvfb | ns a line, median | processor ns a line, median |"
    echo "|---|---|---|"
    echo "| accessibility off | $(printf '%s\n' "${off_ns[@]}" | median) | $(printf '%s\n' "${off_cpu[@]}" | median) |"
    echo "| accessibility on, a screen reader's listeners | $(printf '%s\n' "${on_ns[@]}" | median) | $(printf '%s\n' "${on_cpu[@]}" | median) |"
    echo
    awk -v a="$(printf '%s\n' "${off_ns[@]}" | median)" -v b="$(printf '%s\n' "${on_ns[@]}" | median)" \
        'BEGIN { printf "median on / median off: %.3f\n", b / a }'
    echo "on / off, median of the pairs: $(printf '%s\n' "${pairs[@]}" | median) (pairs: ${pairs[*]})"
    echo "the same in processor time: $(printf '%s\n' "${cpu_pairs[@]}" | median) (pairs: ${cpu_pairs[*]})"
    echo "$(grep '^listener:' "$dir/a11y-listener.txt") (the last run)"
else
    echo
    echo "(left out: needs Xvfb, at-spi2-core and python3-pyatspi for /usr/bin/python3)"
fi

echo
echo "## 2. Saving a million-line transcript"
"$bin/bench/bench_long_save" "$dir/bytes.txt" >/dev/null # the bytes dd is to write
save_s=() dd_s=() fill_s=() inproc_ms=() ratios=()
for ((i = 0; i < runs; i++)); do
    start=$(now_ns)
    out=$("$bin/bench/bench_long_save" "$dir/save.txt")
    end=$(now_ns)
    a=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')
    b=$(wall dd if="$dir/bytes.txt" of="$dir/dd.txt" bs=1M conv=fsync)
    c=$(wall "$bin/bench/bench_long_save" --fill-only)
    save_s+=("$a") dd_s+=("$b") fill_s+=("$c")
    inproc_ms+=("$(sed -n 's/.*SaveToFile \([0-9.]*\) ms.*/\1/p' <<<"$out")")
    ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", a / b }')")
done
cmp -s "$dir/save.txt" "$dir/bytes.txt" || { echo "bench_long_save wrote other bytes than before" >&2; exit 1; }
cmp -s "$dir/dd.txt" "$dir/bytes.txt" || { echo "dd wrote other bytes" >&2; exit 1; }
m_save=$(printf '%s\n' "${save_s[@]}" | median)
m_dd=$(printf '%s\n' "${dd_s[@]}" | median)
m_fill=$(printf '%s\n' "${fill_s[@]}" | median)
m_inproc=$(printf '%s\n' "${inproc_ms[@]}" | median)
m_ratio=$(printf '%s\n' "${ratios[@]}" | median)
echo
echo "$(stat -c %s "$dir/bytes.txt") bytes, $(wc -l <"$dir/bytes.txt") lines"
echo
echo "| what | median |"
echo "|---|---|"
echo "| bench_long_save $dir/save.txt (whole process: fill + save) | ${m_save} s |"
echo "| bench_long_save --fill-only (whole process) | ${m_fill} s |"
echo "| SaveToFile alone (its own clock, in bench_long_save) | ${m_inproc} ms |"
echo "| dd if=bytes.txt of=dd.txt bs=1M conv=fsync (whole process) | ${m_dd} s |"
awk -v s="$m_save" -v f="$m_fill" -v i="$m_inproc" -v d="$m_dd" -v r="$m_ratio" 'BEGIN {
    printf "| SaveToFile / dd | %.2f |\n", i / 1000 / d
    printf "| (whole bench_long_save - fill-only) / dd | %.2f |\n", (s - f) / d
    printf "| whole bench_long_save / dd, median of the pairs | %.2f |\n", r
}'

echo
echo "## 3. divanel-cli --pause 0 on piped lines"
for n in 10000 100000 1000000; do
    [ -s "$dir/in$n.txt" ] || "$bin/bench/bench_long_input" "$n" >"$dir/in$n.txt"
done
cli=("$bin/terminal/divanel-cli" --pause 0 --seed 1 --name Ana)
cli_s=() awk_s=()
for ((i = 0; i < runs; i++)); do
    cli_s+=("$(wall sh -c '"$@" <"$0" >/dev/null' "$dir/in100000.txt" "${cli[@]}")")
    awk_s+=("$(wall sh -c 'awk '\''{ print "Ana> " $0; print "Terapeuta> Entendo." }'\'' "$0" >/dev/null' "$dir/in100000.txt")")
done
m_cli=$(printf '%s\n' "${cli_s[@]}" | median)
m_awk=$(printf '%s\n' "${awk_s[@]}" | median)
echo
echo "| 100 000 lines in | median wall | lines in per second |"
echo "|---|---|---|"
awk -v c="$m_cli" -v a="$m_awk" 'BEGIN {
    printf "| divanel-cli --pause 0 --seed 1 --name Ana | %s s | %.0f |\n", c, 100000 / c
    printf "| awk, two lines out for each line in | %s s | %.0f |\n", a, 100000 / a
}'
echo
echo "| lines in | peak RSS of divanel-cli (/usr/bin/time -v) |"
echo "|---|---|"
for n in 10000 100000 1000000; do
    kb=$(/usr/bin/time -v "${cli[@]}" <"$dir/in$n.txt" 2>&1 >/dev/null |
        sed -n 's/.*Maximum resident set size (kbytes): //p')
    echo "| $n | $kb kB |"
done
# One line of 100 MB (and a last short one): what a long line costs on its way through.
[ -s "$dir/long-line.txt" ] ||
    { head -c 104857600 /dev/zero | tr '\0' z; printf '\ntchau\n'; } >"$dir/long-line.txt"
peak() {
    /usr/bin/time -v "$@" <"$dir/long-line.txt" 2>&1 >/dev/null |
        sed -n 's/.*Maximum resident set size (kbytes): //p'
}
echo
echo "| one line of 100 MB | peak RSS (/usr/bin/time -v) |"
echo "|---|---|"
echo "| divanel-cli | $(peak "${cli[@]}") kB |"
echo "| divanel-cli --save | $(peak "${cli[@]}" --save "$dir/long-line-saved.txt") kB |"

if [ -n "${LONG_BASELINE_CLI:-}" ]; then
    base=("$LONG_BASELINE_CLI" --pause 0 --seed 1 --name Ana)
    echo "| $LONG_BASELINE_CLI | $(peak "${base[@]}") kB |"
    # The two in turn, three times RUNS pairs: the medians, and the median of the pairs' ratios.
    new_s=() base_s=() pairs=()
    for ((i = 0; i < 3 * runs; i++)); do
        a=$(wall sh -c '"$@" <"$0" >/dev/null' "$dir/in100000.txt" "${cli[@]}")
        b=$(wall sh -c '"$@" <"$0" >/dev/null' "$dir/in100000.txt" "${base[@]}")
        new_s+=("$a") base_s+=("$b")
        pairs+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", a / b }')")
    done
    echo
    echo "| 100 000 lines in, $((3 * runs)) pairs in turn | median wall |"
    echo "|---|---|"
    echo "| divanel-cli | $(printf '%s\n' "${new_s[@]}" | median) s |"
    echo "| $LONG_BASELINE_CLI | $(printf '%s\n' "${base_s[@]}" | median) s |"
    echo "| divanel-cli / the other, median of the pairs | $(printf '%s\n' "${pairs[@]}" | median) |"
fi
