#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset, clang-14) and runs each one for SECONDS
# (60 by default), starting from its seed inputs in fuzz/corpus/<target>/ (fuzz_storable_line from
# fuzz_text's). The fuzzers work on a scratch copy, so nothing they find is written into the
# tree; a crashing input is kept in build/fuzz/artifacts/. Fails on any crash, leak, timeout or
# sanitizer report.
#   bash scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

seconds="${1:-60}"
if [[ ! "$seconds" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: bash scripts/fuzz.sh [SECONDS]" >&2
    exit 2
fi

targets=(fuzz_reply fuzz_text fuzz_storable_line)
# The seed inputs of each target; fuzz_storable_line holds the same lines as fuzz_text.
seeds_of() {
    case "$1" in
    fuzz_storable_line) echo fuzz_text ;;
    *) echo "$1" ;;
    esac
}

cmake --preset fuzz
cmake --build --preset fuzz

root="$PWD"
artifacts="$root/build/fuzz/artifacts"
mkdir -p "$artifacts"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"

failed=()
for target in "${targets[@]}"; do
    corpus="$scratch/$target"
    mkdir "$corpus"
    cp "$root/fuzz/corpus/$(seeds_of "$target")/"* "$corpus/"
    echo "== $target: ${seconds}s"
    # libFuzzer also writes its crash-*, leak-* and timeout-* inputs under -artifact_prefix.
    if ! (cd "$scratch" && "$root/build/fuzz/fuzz/$target" "$corpus" \
        -max_total_time="$seconds" -max_len=4096 -timeout=25 -print_final_stats=1 \
        -artifact_prefix="$artifacts/$target-"); then
        failed+=("$target")
    fi
done

if ((${#failed[@]} > 0)); then
    echo "fuzzing failed: ${failed[*]} (inputs in $artifacts)" >&2
    exit 1
fi
echo "fuzzing passed: ${targets[*]}, ${seconds}s each"
