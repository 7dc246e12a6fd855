#!/usr/bin/env bash
# One long line through divanel-cli, on the release build: peak memory and time for a line of
# 100 MB of ASCII, of 中 (three bytes each), of e + U+0301 (three bytes a pair, composed to é)
# and of an a followed by U+0301 and U+0316 in turn (marks of two classes, the hardest to put in
# order), each the one line said (--pause 0 --seed 1, standard output to /dev/null). With
# LONG_LINE_BASELINE_CLI naming another divanel-cli (the build before, say), it is measured
# too, each of its runs cut off after LONG_LINE_TIMEOUT seconds (300).
#
#   bash bench/long_line.sh [--no-build] [RUNS]     RUNS: runs of each (3); figures are medians
#   LONG_LINE_BASELINE_CLI=/path/to/old/divanel-cli bash bench/long_line.sh --no-build
#
# The lines go to build/release/long-line (LONG_LINE_DIR names another folder), 400 MB in all.
# bench/long_line.results.md has the figures.
set -euo pipefail
export LC_ALL=C # bytes, not characters, in ${#...}; figures with a decimal point

. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_args "[--no-build] [RUNS]" "$@"
runs=${numbers[0]:-3}
[ "$runs" -ge 1 ] || { echo "RUNS must be at least 1" >&2; exit 2; }
need_time
build_release divanel-cli
cli=$repo/build/release/terminal/divanel-cli
dir=${LONG_LINE_DIR:-$repo/build/release/long-line}
mkdir -p "$dir"
timeout_s=${LONG_LINE_TIMEOUT:-300}

mb=$((100 * 1024 * 1024))
# A byte string repeated to at most $2 bytes, whole repetitions only (yes and tr end on SIGPIPE).
repeat() ( set +o pipefail; yes "$1" | tr -d '\n' | head -c $(($2 / ${#1} * ${#1})) )
make_line() {
    local name=$1
    [ -s "$dir/$name.txt" ] && return
    case "$name" in
    ascii) repeat z "$mb" ;;
    zhong) repeat "$(printf '\xe4\xb8\xad')" "$mb" ;;
    acute) repeat "$(printf 'e\xcc\x81')" "$mb" ;;
    marks) printf a; repeat "$(printf '\xcc\x81\xcc\x96')" $((mb - 1)) ;;
    esac >"$dir/$name.txt"
    printf '\n' >>"$dir/$name.txt"
}

# "peak-kB wall-s processor-s" of one run, or "- >TIMEOUT -" when it was cut off.
once() {
    local program=$1 name=$2 figures
    if figures=$(timeout -s KILL "$timeout_s" /usr/bin/time -f '%M %e %U %S' \
        "$program" --name Ana --pause 0 --seed 1 <"$dir/$name.txt" 2>&1 >/dev/null); then
        awk '{ printf "%s %s %.2f\n", $1, $2, $3 + $4 }' <<<"$(tail -n 1 <<<"$figures")"
    else
        echo "- >$timeout_s -"
    fi
}

measure() {
    local program=$1 label=$2 name what peaks walls cpus
    for name in ascii zhong acute marks; do
        case "$name" in
        ascii) what="100 MB of z" ;;
        zhong) what="100 MB of 中" ;;
        acute) what="100 MB of e + U+0301" ;;
        marks) what="a, then 100 MB of U+0301 U+0316" ;;
        esac
        peaks=() walls=() cpus=()
        for ((i = 0; i < runs; i++)); do
            read -r kb wall cpu <<<"$(once "$program" "$name")"
            peaks+=("$kb") walls+=("$wall") cpus+=("$cpu")
            [ "$kb" = - ] && break # cut off: once is enough
        done
        if [ "${peaks[0]}" = - ]; then
            echo "| $label | $what | - | - | ${walls[0]} s | - |"
            continue
        fi
        local peak
        peak=$(printf '%s\n' "${peaks[@]}" | median)
        awk -v k="$peak" -v w="$(printf '%s\n' "${walls[@]}" | median)" \
            -v c="$(printf '%s\n' "${cpus[@]}" | median)" -v l="$label" -v n="$what" \
            -v s="$(stat -c %s "$dir/$name.txt")" 'BEGIN {
                printf "| %s | %s | %.1f MiB | %.2f | %.2f s | %.2f s |\n", l, n, k / 1024, k * 1024 / s, w, c
            }'
    done
}

for name in ascii zhong acute marks; do make_line "$name"; done
echo "# One long line ($(nproc) cores, $runs runs each, lines in $dir)"
echo
echo "| divanel-cli | the line | peak RSS | peak / line | wall | processor |"
echo "|---|---|---|---|---|---|"
measure "$cli" "this build"
if [ -n "${LONG_LINE_BASELINE_CLI:-}" ]; then
    measure "$LONG_LINE_BASELINE_CLI" "$LONG_LINE_BASELINE_CLI"
fi
