#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The GStreamer element against GStreamer's own elements on the same raw I420
# frames in the same run, at 1080p -> 720p and 4K -> 1080p, bilinear with
# brightness, contrast and saturation, beside the bare pipeline that only
# reads and parses the file, and the library's own GetFrame on the same work
# (bench_pipeline). Every round runs the bare pipeline, each element's, the
# bare one again and the library, so that a slow moment of the shared machine
# hits all of them alike; each element's added time is its run minus the
# mean of the two bare runs around it. The ratios are taken within each round
# and their median printed. Runs are long enough (1.5 and 3 GB of frames)
# that what is measured is the steady state of a stream, not its first frames.
# Goals: at 4K -> 1080p qzvideoprocess adds at most 0.5x what videoconvertscale
# + videobalance add; at 1080p -> 720p it adds at most 1.3x GetFrame alone.
# On several threads (QZ_BENCH_THREADS=4: n-threads=4 on both scalers, run on
# 8 cores) only 4K -> 1080p is run, beside the library's own bands
# (bench_threads); the goal there is at most 0.25x what the pair adds.
# Usage: scripts/bench-gst.sh [rounds] [frames at 1080p]   (default 21 rounds, 480 frames; 4K takes half as many)
# QZ_BENCH_CPUS=12,13 pins every run to those cores (the machine is shared).
# QZ_BENCH_THREADS=4 QZ_BENCH_CPUS=0-7 scripts/bench-gst.sh: the threaded case.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
rounds=${1:-21}
frames=${2:-480}
threads=${QZ_BENCH_THREADS:-1}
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

# The library alone on one workload: ms a frame of a bench_pipeline case (or
# bench_threads, for a case of several threads), one short repetition.
library_ms() {
  local bench=bench_pipeline
  case $1 in */threads:*) bench=bench_threads ;; esac
  "${pin[@]}" "./$build/bench/$bench" --benchmark_filter="^$1\$" --benchmark_min_time=0.3 \
    --benchmark_format=csv 2>/dev/null | awk -F, 'NR > 1 && $1 ~ /BM_/ { print $3 }'  # real_time, in ms
}
median_of() { tr ' ' '\n' <<<"$1" | grep . | median; }

declare -A result
# name inW inH outW outH frames GetFrame-case
bench_case() {
  local name=$1 inw=$2 inh=$3 outw=$4 outh=$5 n_frames=$6 anchor=$7
  local raw=$tmp/$name.yuv
  ffmpeg -nostdin -loglevel error -f lavfi -i "testsrc2=size=${inw}x${inh}:rate=25" -frames:v "$n_frames" \
    -pix_fmt yuv420p -f rawvideo "$raw"
  local src="filesrc location=$raw blocksize=$((inw * inh * 3 / 2)) ! rawvideoparse width=$inw height=$inh format=i420 framerate=25/1"
  declare -A line=(
    [qzvideoprocess]="$src ! qzvideoprocess width=$outw height=$outh method=bilinear brightness=20 contrast=30 saturation=40 n-threads=$threads ! fakesink sync=false"
    [gstreamer]="$src ! videoconvertscale method=bilinear n-threads=$threads ! video/x-raw,width=$outw,height=$outh ! videobalance brightness=0.08 contrast=1.3 saturation=1.4 ! fakesink sync=false"
    [bare]="$src ! fakesink sync=false"
  )
  local order=(qzvideoprocess gstreamer bare) n
  for n in "${order[@]}"; do
    # shellcheck disable=SC2086
    gst-launch-1.0 -q ${line[$n]} >/dev/null 2>&1 || { echo "pipeline failed: ${line[$n]}" >&2; exit 1; }
  done
  local -A times added
  local library="" to_library="" to_gstreamer=""
  for ((i = 1; i <= rounds; i++)); do
    # The bare pipeline before and after the others: its mean stands beside them.
    local before qz gst after lib q g
    before=$(run "${line[bare]}")
    qz=$(run "${line[qzvideoprocess]}")
    gst=$(run "${line[gstreamer]}")
    after=$(run "${line[bare]}")
    lib=$(library_ms "$anchor")
    times[qzvideoprocess]+="$qz "
    times[gstreamer]+="$gst "
    times[bare]+="$before $after "
    library+="$lib "
    # This round's added times (ms a frame) and their ratios.
    q=$(awk -v a="$qz" -v b="$before" -v c="$after" -v f="$n_frames" 'BEGIN { print (a - (b + c) / 2) * 1000 / f }')
    g=$(awk -v a="$gst" -v b="$before" -v c="$after" -v f="$n_frames" 'BEGIN { print (a - (b + c) / 2) * 1000 / f }')
    added[qzvideoprocess]+="$q "
    added[gstreamer]+="$g "
    to_library+="$(awk -v a="$q" -v b="$lib" 'BEGIN { print a / b }') "
    to_gstreamer+="$(awk -v a="$q" -v b="$g" 'BEGIN { print a / b }') "
  done
  echo "$name: $n_frames frames of ${inw}x${inh} I420 -> ${outw}x${outh}, n-threads=$threads, $rounds rounds (wall seconds):"
  for n in "${order[@]}"; do
    printf '  %-16s median %.3f s   runs: %s\n' "$n" "$(median_of "${times[$n]}")" "${times[$n]}"
  done
  for n in qzvideoprocess gstreamer; do
    printf '  %-16s adds %.3f ms a frame (median over the rounds)   rounds: %s\n' "$n" "$(median_of "${added[$n]}")" \
      "${added[$n]}"
  done
  printf '  %-16s %.3f ms a frame (median over the rounds)   rounds: %s\n' "$anchor" "$(median_of "$library")" "$library"
  result[$name.library]=$(median_of "$to_library")
  result[$name.gstreamer]=$(median_of "$to_gstreamer")
  printf '  qzvideoprocess adds %.2fx GetFrame, %.2fx what videoconvertscale + videobalance add (medians of the rounds'"'"' ratios)\n' \
    "${result[$name.library]}" "${result[$name.gstreamer]}"
  rm -f "$raw"
}

if [ "$threads" != 1 ]; then
  # The library's own bands on as many threads, in the same run.
  bench_case 4k-1080p 3840 2160 1920 1080 $((frames / 2)) "BM_Scale4KTo1080pAdjust/threads:$threads/real_time"
  awk -v r="${result[4k-1080p.gstreamer]}" -v t="$threads" \
    'BEGIN { printf "4K -> 1080p on %d threads: qzvideoprocess adds %.2fx what videoconvertscale + videobalance add (goal <= 0.25): %s\n", t, r, r <= 0.25 ? "met" : "NOT met" }'
  exit 0
fi
bench_case 1080p-720p 1920 1080 1280 720 "$frames" BM_GetFrame_1080to720_Bilinear_Adjusted
bench_case 4k-1080p 3840 2160 1920 1080 $((frames / 2)) BM_GetFrame_2160to1080_Bilinear_Adjusted
planes=$(library_ms BM_ProcessPlanes_1080to720_Bilinear_Adjusted)
fresh=$(library_ms BM_ProcessPlanes_1080to720_Bilinear_Adjusted_Fresh)
fresh4k=$(library_ms BM_ProcessPlanes_2160to1080_Bilinear_Adjusted_Fresh)
echo "the library alone (ms a frame): 1080p -> 720p the strided entry $planes, on frames fresh from memory $fresh;" \
  "4K -> 1080p on fresh frames $fresh4k"
awk -v r="${result[4k-1080p.gstreamer]}" \
  'BEGIN { printf "4K -> 1080p: qzvideoprocess adds %.2fx what videoconvertscale + videobalance add (goal <= 0.5): %s\n", r, r <= 0.5 ? "met" : "NOT met" }'
awk -v r="${result[1080p-720p.library]}" \
  'BEGIN { printf "1080p -> 720p: qzvideoprocess adds %.2fx GetFrame alone (goal <= 1.3): %s\n", r, r <= 1.3 ? "met" : "NOT met" }'
