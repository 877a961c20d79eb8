#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Builds the benchmarks (Release) and prints the medians of every case, each
# beside its anchor (memcpy, libyuv, swscale, libswresample, libsoxr) from the same run.
# Usage: scripts/bench.sh [repetitions]     QZ_FORCE_REFERENCE=1 measures the plain kernels;
# QZ_BENCH_CPUS=12,13 pins the runs to those cores (the machine is shared: the
# ratios to the anchors of the same run are what to compare).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
reps=${1:-9}
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQZ_BUILD_BENCH=ON -DQZ_BUILD_TESTS=OFF \
  -DQZ_BUILD_TOOLS=OFF >/dev/null
cmake --build build-bench -j "$(nproc)" >/dev/null
pin=()
if [ -n "${QZ_BENCH_CPUS:-}" ]; then pin=(taskset -c "$QZ_BENCH_CPUS"); fi
for b in pipeline scale picture snapshot audio resample rows; do
  echo "== bench_$b"
  "${pin[@]}" ./build-bench/bench/bench_$b --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
    2>/dev/null | grep -E '_median ' | sed -E 's/_median / /'
done
