#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# video.process in chromium against the native library at its SSE4.1 level,
# in one run: 1080p to 720p bilinear with brightness, contrast and saturation;
# then rounds of a native run and the browser's into and in-place forms one
# after the other, the median of the rounds' ratios (the goal: at most 2.0x).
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
planes=$(echo "$browser" | sed -n 's/^browser planes \([0-9.]*\) ms/\1/p')
reuse=$(echo "$browser" | sed -n 's/^browser reuse \([0-9.]*\) ms/\1/p')
zero=$(echo "$browser" | sed -n 's/^browser zerocopy \([0-9.]*\) ms/\1/p')
filled=$(echo "$browser" | sed -n 's/^browser zerocopy-filled \([0-9.]*\) ms/\1/p')
frame=$(echo "$browser" | sed -n 's/^browser videoframe \([0-9.]*\) ms/\1/p')
fresh=$(echo "$browser" | sed -n 's/^browser fresh \([0-9.]*\) ms/\1/p')
printf 'native SSE4.1          %8.3f ms\n' "$sse41"
printf 'native best level      %8.3f ms\n' "$best"
printf 'chromium process(planes)     %8.3f ms  (%.2fx SSE4.1)\n' "$planes" "$(echo "$planes / $sse41" | bc -l)"
printf 'chromium process(planes, {into}) %8.3f ms  (%.2fx SSE4.1)\n' "$reuse" "$(echo "$reuse / $sse41" | bc -l)"
printf 'chromium process(inputPlanes(), {into: outputPlanes()}) %8.3f ms  (%.2fx SSE4.1)\n' "$zero" "$(echo "$zero / $sse41" | bc -l)"
printf 'chromium the same, input views filled by set() %8.3f ms  (%.2fx SSE4.1)\n' "$filled" "$(echo "$filled / $sse41" | bc -l)"
printf 'chromium process(VideoFrame) %8.3f ms  (%.2fx SSE4.1)\n' "$frame" "$(echo "$frame / $sse41" | bc -l)"
printf 'chromium new 720p result array, filled %8.3f ms\n' "$fresh"
# The same two forms again, each round beside a native run of its own.
echo "$browser" | sed -n 's/^rounds reuse \(.*\)$/rounds, process(planes, {into}) x SSE4.1: median \1/p'
echo "$browser" | sed -n 's/^rounds zerocopy \(.*\)$/rounds, in place x SSE4.1: median \1/p'
QZ_NATIVE_BUILD=build-bench "${pin[@]}" node bench/playground_bench.mjs
