#!/usr/bin/env bash
# The page's figures: its size, its load to ready in headless Chromium (in a desktop tab and on a
# phone's profile with the CPU slowed down 4×), a turn at 100, 1 000 and 10 000 lines in both
# layouts, and one reply's engine time in WebAssembly beside the same program built natively.
#   bash bench/web.sh [RUNS]      (builds the page and the native timing program first)
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$repo"
runs="${1:-20}"

bash scripts/dev.sh web >/dev/null
page=build/web/divanel.html

echo "== Page size ($page)"
gz() { gzip -9 -n -c "$1" | wc -c; }
total=$(wc -c <"$page")
echo "whole page: $total bytes, gzipped $(gz "$page") bytes"
# What it is made of, each part on its own (the inlined copies are base64: a third larger).
for part in build/web-wasm/web/divanel-engine.js build/web-wasm/web/DivanelSans-Regular.woff2 \
    build/web-wasm/web/DivanelSans-Bold.woff2 resources/therapist.jpg; do
    echo "  $(basename "$part"): $(wc -c <"$part") bytes, gzipped $(gz "$part")"
done

echo "== Load to ready in headless Chromium"
node bench/web_load.mjs "$runs"

echo "== A turn in a long session (?pause=0)"
node bench/web_turns.mjs 31

echo "== One reply's engine time (typical lines, the program's generator)"
build_release bench_reply_timing
echo "native:      $(build/release/bench/bench_reply_timing)"
echo "WebAssembly: $(node build/web-wasm/web/bench_reply_timing.js) (node $(node --version))"
