#!/usr/bin/env bash
# 100 000 piped lines through divanel-cli on the release build: the name, then a mix of lines as
# people type them (bench/cli_lines_input.py: Portuguese sentences with the rules' keywords,
# accented text, and hostile lines: long, not UTF-8, emoji, combining marks, controls), answered
# with --pause 0 --seed 1, standard output to a file; then the same with --save. With
# CLI_LINES_BASELINE naming another divanel-cli (the build before a change), it runs too, in
# turn with this build, and its standard output and saved transcript are compared with cmp.
#
#   bash bench/cli_lines.sh [--no-build] [RUNS] [LINES]     RUNS: 11, LINES: 100000
#   CLI_LINES_BASELINE=/path/to/old/divanel-cli bash bench/cli_lines.sh --no-build
#
# Figures are medians of the runs' processor time (user + system) and wall time, from
# /usr/bin/time. Files go to build/release/cli-lines (CLI_LINES_DIR names another folder).
# bench/cli_lines.results.md has the figures.
set -euo pipefail
export LC_ALL=C

repo=$(cd "$(dirname "$0")/.." && pwd)
build=1
runs=11
lines=100000
numbers=()
for arg in "$@"; do
    case "$arg" in
    --no-build) build=0 ;;
    *[!0-9]* | '') echo "usage: $0 [--no-build] [RUNS] [LINES]" >&2; exit 2 ;;
    *) numbers+=("$arg") ;;
    esac
done
[ "${#numbers[@]}" -ge 1 ] && runs=${numbers[0]}
[ "${#numbers[@]}" -ge 2 ] && lines=${numbers[1]}
[ "$runs" -ge 1 ] || { echo "RUNS must be at least 1" >&2; exit 2; }
for tool in /usr/bin/time /usr/bin/python3; do
    [ -x "$tool" ] || { echo "needs $tool (Debian packages: time, python3)" >&2; exit 1; }
done
if [ "$build" = 1 ]; then
    (cd "$repo" && cmake --preset release >/dev/null &&
        cmake --build --preset release --target divanel-cli >/dev/null)
fi
cli=$repo/build/release/terminal/divanel-cli
dir=${CLI_LINES_DIR:-$repo/build/release/cli-lines}
mkdir -p "$dir"
input=$dir/input-$lines.txt
[ -s "$input" ] || /usr/bin/python3 "$repo/bench/cli_lines_input.py" "$lines" >"$input"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# "processor-s wall-s" of one run; $1 the program, $2 a label for its files, $3 "save" or "".
once() {
    local program=$1 label=$2 save=() figures
    [ "$3" = save ] && save=(--save "$dir/$label.save.txt")
    figures=$(/usr/bin/time -f '%U %S %e' "$program" --pause 0 --seed 1 "${save[@]}" \
        <"$input" 2>&1 >"$dir/$label.out.txt" | tail -n 1)
    awk '{ printf "%.3f %.3f\n", $1 + $2, $3 }' <<<"$figures"
}

labels=(this)
programs=("$cli")
if [ -n "${CLI_LINES_BASELINE:-}" ]; then
    labels+=(baseline)
    programs+=("$CLI_LINES_BASELINE")
fi

echo "# $lines piped lines ($(nproc) cores, $runs runs each, $(stat -c %s "$input") bytes in)"
echo
echo "| divanel-cli | run | processor | wall |"
echo "|---|---|---|---|"
declare -A cpu wall
for mode in "" save; do
    for ((i = 0; i < runs; i++)); do
        for k in "${!labels[@]}"; do # in turn, so a drift of the machine's speed hits both
            read -r c w <<<"$(once "${programs[$k]}" "${labels[$k]}" "$mode")"
            cpu[$k]+="$c "
            wall[$k]+="$w "
        done
    done
    for k in "${!labels[@]}"; do
        name=${labels[$k]}
        [ "$name" = baseline ] && name=$CLI_LINES_BASELINE
        printf '| %s | %s | %.3f s | %.3f s |\n' "$name" "${mode:-stdout to a file}" \
            "$(tr ' ' '\n' <<<"${cpu[$k]}" | grep . | median)" \
            "$(tr ' ' '\n' <<<"${wall[$k]}" | grep . | median)"
        cpu[$k]="" wall[$k]=""
    done
    if [ -n "${CLI_LINES_BASELINE:-}" ]; then
        cmp "$dir/this.out.txt" "$dir/baseline.out.txt"
        [ "$mode" = save ] && cmp "$dir/this.save.txt" "$dir/baseline.save.txt"
        echo "| (cmp) | ${mode:-stdout to a file} | standard output${mode:+ and the saved transcript} identical | |"
    fi
done
