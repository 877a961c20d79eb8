#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The GStreamer element against GStreamer's own elements on the same raw I420
# frames in the same run, at 1080p -> 720p and 4K -> 1080p, bilinear with
# brightness, contrast and saturation, beside the bare pipeline that only
# reads and parses the file. Prints each run's wall time (the pipeline's own
# "Execution ended after"), the medians, the time each element adds over the
# bare pipeline (the median over the interleaved rounds of its run minus the
# bare run of the same round), and the library's own GetFrame and strided
# entry on the same work (bench_pipeline, same run).
# Goals: at 4K -> 1080p qzvideoprocess adds at most 0.5x what videoconvertscale
# + videobalance add; at 1080p -> 720p it adds at most 1.3x GetFrame alone.
# Usage: scripts/bench-gst.sh [runs] [frames]        (default 7 runs of 120 frames)
# QZ_BENCH_CPUS=12,13 pins every run to those cores (the machine is shared).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
runs=${1:-7}
frames=${2:-120}
build=build-bench-gst
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQZ_BUILD_TESTS=OFF -DQZ_BUILD_TOOLS=OFF \
  -DQZ_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "${QZ_JOBS:-6}" >/dev/null
export GST_PLUGIN_PATH=$PWD/$build/gst
export GST_REGISTRY=$PWD/$build/registry.bin
pin=()
if [ -n "${QZ_BENCH_CPUS:-}" ]; then pin=(taskset -c "$QZ_BENCH_CPUS"); fi

# The raw frames live in memory, so the bare pipeline measures parsing, not the disk.
tmp=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$tmp"' EXIT

median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

# Seconds the pipeline ran, from gst-launch's own report.
run() {
  # shellcheck disable=SC2086
  "${pin[@]}" gst-launch-1.0 $1 2>&1 | sed -nE 's/^Execution ended after ([0-9]+):([0-9]+):([0-9.]+)$/\1 \2 \3/p' |
    awk '{ printf "%.4f\n", $1 * 3600 + $2 * 60 + $3 }'
}

# The library alone on one workload: median ms a frame of a bench_pipeline case.
library_ms() {
  "${pin[@]}" "./$build/bench/bench_pipeline" --benchmark_filter="^$1\$" --benchmark_repetitions=7 \
    --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
    awk -F, '$1 ~ /_median"?$/ { print $3 }'  # real_time, in the cases' unit (ms)
}

declare -A added
bench_case() {
  local name=$1 inw=$2 inh=$3 outw=$4 outh=$5
  local raw=$tmp/$name.yuv
  ffmpeg -nostdin -loglevel error -f lavfi -i "testsrc2=size=${inw}x${inh}:rate=25" -frames:v "$frames" \
    -pix_fmt yuv420p -f rawvideo "$raw"
  local src="filesrc location=$raw blocksize=$((inw * inh * 3 / 2)) ! rawvideoparse width=$inw height=$inh format=i420 framerate=25/1"
  declare -A line=(
    [qzvideoprocess]="$src ! qzvideoprocess width=$outw height=$outh method=bilinear brightness=20 contrast=30 saturation=40 ! fakesink sync=false"
    [gstreamer]="$src ! videoconvertscale method=bilinear n-threads=1 ! video/x-raw,width=$outw,height=$outh ! videobalance brightness=0.08 contrast=1.3 saturation=1.4 ! fakesink sync=false"
    [bare]="$src ! fakesink sync=false"
  )
  local order=(qzvideoprocess gstreamer bare) n
  for n in "${order[@]}"; do
    # shellcheck disable=SC2086
    gst-launch-1.0 -q ${line[$n]} >/dev/null 2>&1 || { echo "pipeline failed: ${line[$n]}" >&2; exit 1; }
  done
  declare -A times med diffs
  for ((i = 1; i <= runs; i++)); do
    local t bare
    for n in "${order[@]}"; do times[$n]+="$(run "${line[$n]}") "; done
    # The time added in this round: each element's run minus the bare run beside it.
    bare=$(awk '{ print $NF }' <<<"${times[bare]}")
    for n in qzvideoprocess gstreamer; do
      t=$(awk '{ print $NF }' <<<"${times[$n]}")
      diffs[$n]+="$(awk -v a="$t" -v b="$bare" 'BEGIN { print a - b }') "
    done
  done
  echo "$name: $frames frames of ${inw}x${inh} I420 -> ${outw}x${outh}, $runs runs each (wall seconds):"
  for n in "${order[@]}"; do
    med[$n]=$(tr ' ' '\n' <<<"${times[$n]}" | grep . | median)
    printf '  %-16s median %.3f s   runs: %s\n' "$n" "${med[$n]}" "${times[$n]}"
  done
  for n in qzvideoprocess gstreamer; do
    added[$name.$n]=$(tr ' ' '\n' <<<"${diffs[$n]}" | grep . | median | awk -v f="$frames" '{ print $1 * 1000 / f }')
    printf '  %-16s adds %.2f ms a frame (median over the rounds of its run minus the bare run)\n' "$n" \
      "${added[$name.$n]}"
  done
  rm -f "$raw"
}

bench_case 1080p-720p 1920 1080 1280 720
bench_case 4k-1080p 3840 2160 1920 1080
getframe=$(library_ms BM_GetFrame_1080to720_Bilinear_Adjusted)
planes=$(library_ms BM_ProcessPlanes_1080to720_Bilinear_Adjusted)
fresh=$(library_ms BM_ProcessPlanes_1080to720_Bilinear_Adjusted_Fresh)
getframe4k=$(library_ms BM_GetFrame_2160to1080_Bilinear_Adjusted)
fresh4k=$(library_ms BM_ProcessPlanes_2160to1080_Bilinear_Adjusted_Fresh)
echo "the library alone (ms a frame), 1080p -> 720p: GetFrame $getframe, strided entry $planes," \
  "strided entry on frames fresh from memory $fresh; 4K -> 1080p: GetFrame $getframe4k, on fresh frames $fresh4k"
awk -v q="${added[4k-1080p.qzvideoprocess]}" -v g="${added[4k-1080p.gstreamer]}" \
  'BEGIN { r = q / g; printf "4K -> 1080p: qzvideoprocess adds %.2fx what videoconvertscale + videobalance add (goal <= 0.5): %s\n", r, r <= 0.5 ? "met" : "NOT met" }'
awk -v q="${added[1080p-720p.qzvideoprocess]}" -v g="$getframe" \
  'BEGIN { r = q / g; printf "1080p -> 720p: qzvideoprocess adds %.2fx GetFrame alone (goal <= 1.3): %s\n", r, r <= 1.3 ? "met" : "NOT met" }'
awk -v q="${added[1080p-720p.qzvideoprocess]}" -v g="$fresh" \
  'BEGIN { printf "1080p -> 720p: qzvideoprocess adds %.2fx the strided entry on fresh frames\n", q / g }'
awk -v q="${added[4k-1080p.qzvideoprocess]}" -v g="$fresh4k" \
  'BEGIN { printf "4K -> 1080p: qzvideoprocess adds %.2fx the strided entry on fresh frames\n", q / g }'
awk -v q="${added[1080p-720p.qzvideoprocess]}" -v g="${added[1080p-720p.gstreamer]}" \
  'BEGIN { printf "1080p -> 720p: qzvideoprocess adds %.2fx what videoconvertscale + videobalance add\n", q / g }'
