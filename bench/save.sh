#!/usr/bin/env bash
# Saving a transcript of about 95 MB (2 000 000 lines, bench_long_save), each way a save can go,
# against dd writing the same bytes with conv=fsync, on the release build:
#   new        nothing under the name: written under a temporary name, renamed into place
#   replaced   a file of one link there: replaced by a finished copy that carries what it is
#   in place   a hard-linked file: its old bytes copied aside, then overwritten
# Each run times SaveToFile by bench_long_save's own clock (the filling of the list, which a
# session does a line at a time, is left out) and then, in turn, dd of the same bytes as a whole
# process, onto a new name for "new" and over the file it wrote before otherwise, as the save
# does. Figures are medians; the ratio is the median of the runs' ratios.
#
#   bash bench/save.sh [--no-build] [RUNS] [LINES]    RUNS: 7, LINES: 2000000
#
# Files go to build/release/save-bench (SAVE_BENCH_DIR names another folder; it must not be a
# tmpfs, or the fsyncs cost nothing); SAVE_BENCH_PROGRAM names another bench_long_save (the build
# before a change, say). bench/save.results.md has the figures.
set -euo pipefail

. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_args "[--no-build] [RUNS] [LINES]" "$@"
runs=${numbers[0]:-7}
lines=${numbers[1]:-2000000}
[ "$runs" -ge 1 ] || { echo "RUNS must be at least 1" >&2; exit 2; }
build_release bench_long_save
bench=${SAVE_BENCH_PROGRAM:-$repo/build/release/bench/bench_long_save}
dir=${SAVE_BENCH_DIR:-$repo/build/release/save-bench}
disk_folder "$dir" SAVE_BENCH_DIR

rm -f "$dir"/*.txt "$dir"/.*.txt.divanel-* 2>/dev/null || true
"$bench" "$dir/bytes.txt" "$lines" >/dev/null # the bytes dd is to write
size=$(stat -c %s "$dir/bytes.txt")

echo "# Saving $lines lines ($size bytes; $(nproc) cores, $runs runs each, files in $dir on $(stat -f -c %T "$dir"))"
echo
echo "| the save | SaveToFile, median | dd conv=fsync of the same bytes, median | save / dd, median of the runs |"
echo "|---|---|---|---|"
for mode in new replaced in-place; do
    save_ms=() dd_ms=() ratios=()
    rm -f "$dir/save.txt" "$dir/save-link.txt" "$dir/dd.txt"
    for ((i = 0; i < runs; i++)); do
        case "$mode" in
        new) rm -f "$dir/save.txt" "$dir/dd.txt" ;;
        replaced) [ -e "$dir/save.txt" ] || cp "$dir/bytes.txt" "$dir/save.txt" ;;
        in-place)
            [ -e "$dir/save.txt" ] || cp "$dir/bytes.txt" "$dir/save.txt"
            ln -f "$dir/save.txt" "$dir/save-link.txt"
            ;;
        esac
        sync
        out=$("$bench" "$dir/save.txt" "$lines")
        s=$(sed -n 's/.*SaveToFile \([0-9.]*\) ms.*/\1/p' <<<"$out")
        [ "$mode" = new ] || [ -e "$dir/dd.txt" ] || cp "$dir/bytes.txt" "$dir/dd.txt"
        sync
        start=$(now_ns)
        dd if="$dir/bytes.txt" of="$dir/dd.txt" bs=1M conv=fsync 2>/dev/null
        end=$(now_ns)
        d=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", (b - a) / 1e6 }')
        save_ms+=("$s") dd_ms+=("$d")
        ratios+=("$(awk -v a="$s" -v b="$d" 'BEGIN { printf "%.3f", a / b }')")
    done
    cmp -s "$dir/save.txt" "$dir/bytes.txt" || { echo "the save wrote other bytes" >&2; exit 1; }
    if [ "$mode" = in-place ]; then
        [ "$(stat -c %h "$dir/save.txt")" = 2 ] || { echo "the in-place save lost its link" >&2; exit 1; }
    fi
    echo "| $mode | $(printf '%s\n' "${save_ms[@]}" | median) ms | $(printf '%s\n' "${dd_ms[@]}" | median) ms | $(printf '%s\n' "${ratios[@]}" | median) (runs: ${ratios[*]}) |"
done
rm -f "$dir"/*.txt
