#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# video.process in chromium against the native library at its SSE4.1 level,
# in one run: 1080p to 720p bilinear with brightness, contrast and saturation;
# then rounds of a native run and the browser's forms (into, views, in place,
# VideoFrame) one after the other, the median of the rounds' ratios.
# Usage: scripts/bench-wasm.sh [runs]   (QZ_BENCH_CPUS=12,13 pins both sides)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-200}
bash scripts/build-wasm.sh >/dev/null
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --silent
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQZ_BUILD_BENCH=ON -DQZ_BUILD_TESTS=OFF \
  -DQZ_BUILD_TOOLS=OFF >/dev/null
cmake --build build-bench -j "${QZ_JOBS:-8}" --target bench_browser >/dev/null
pin=()
if [ -n "${QZ_BENCH_CPUS:-}" ]; then pin=(taskset -c "$QZ_BENCH_CPUS"); fi
native=$("${pin[@]}" ./build-bench/bench/bench_browser --benchmark_repetitions=9 --benchmark_report_aggregates_only=true \
  --benchmark_format=csv 2>/dev/null | grep '_median"' | tr -d '"')
sse41=$(echo "$native" | grep SSE41 | cut -d, -f4)   # real_time, ms
best=$(echo "$native" | grep Best | cut -d, -f4)
browser=$(QZ_NATIVE_BUILD=build-bench "${pin[@]}" node bench/browser_bench.mjs "$runs")
# Each form's median ms from the browser's lines ("browser NAME MS ms").
ms() { echo "$browser" | sed -n "s/^browser $1 \([0-9.]*\) ms/\1/p"; }
row() { printf '%-58s %8.3f ms  (%.2fx SSE4.1)\n' "$1" "$2" "$(echo "$2 / $sse41" | bc -l)"; }
printf '%-58s %8.3f ms\n' 'native SSE4.1' "$sse41"
printf '%-58s %8.3f ms\n' 'native best level' "$best"
row 'chromium process(planes) (new arrays)' "$(ms planes)"
row 'chromium process(planes, {into})' "$(ms reuse)"
row 'chromium process(planes, {view: true})' "$(ms view)"
row 'chromium process(inputPlanes(), {into: outputPlanes()})' "$(ms zerocopy)"
row 'chromium the same, input views filled by set()' "$(ms zerocopy-filled)"
row 'chromium await process(VideoFrame) (new arrays)' "$(ms videoframe)"
row 'chromium await process(VideoFrame, {into})' "$(ms videoframe-into)"
row 'chromium await process(VideoFrame, {view: true})' "$(ms videoframe-view)"
printf '%-58s %8.3f ms\n' 'chromium new 720p result array, filled' "$(ms fresh)"
# The forms again, each round beside a native run of its own.
echo "$browser" | sed -n 's/^rounds \([a-zA-Z]*\) \(.*\)$/rounds, \1 x SSE4.1: median \2/p'
QZ_NATIVE_BUILD=build-bench "${pin[@]}" node bench/playground_bench.mjs
