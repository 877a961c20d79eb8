#!/usr/bin/env bash
# The GStreamer element against GStreamer's own elements on the same raw 1080p
# I420 frames in the same run: 1080p -> 720p bilinear with brightness,
# contrast and saturation. Prints each run's wall time (the pipeline's own
# "Execution ended after"), the medians and their ratio.
# Usage: scripts/bench-gst.sh [runs] [frames]        (default 7 runs of 120 frames)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
runs=${1:-7}
frames=${2:-120}
build=build-bench-gst
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQZ_BUILD_TESTS=OFF -DQZ_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" -j "${QZ_JOBS:-6}" >/dev/null
export GST_PLUGIN_PATH=$PWD/$build/gst
export GST_REGISTRY=$PWD/$build/registry.bin

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
raw=$tmp/in.yuv
ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=1920x1080:rate=25 -frames:v "$frames" \
  -pix_fmt yuv420p -f rawvideo "$raw"

src="filesrc location=$raw blocksize=3110400 ! rawvideoparse width=1920 height=1080 format=i420 framerate=25/1"
declare -A line=(
  [qzvideoprocess]="$src ! qzvideoprocess width=1280 height=720 method=bilinear brightness=20 contrast=30 saturation=40 ! fakesink sync=false"
  [gstreamer]="$src ! videoconvertscale method=bilinear n-threads=1 ! video/x-raw,width=1280,height=720 ! videobalance brightness=0.08 contrast=1.3 saturation=1.4 ! fakesink sync=false"
  [source-only]="$src ! fakesink sync=false"
)
order=(qzvideoprocess gstreamer source-only)

# Seconds the pipeline ran, from gst-launch's own report.
run() {
  # shellcheck disable=SC2086
  gst-launch-1.0 -q ${line[$1]} >/dev/null 2>&1 || { echo "pipeline failed: ${line[$1]}" >&2; exit 1; }
  gst-launch-1.0 ${line[$1]} 2>&1 | sed -nE 's/^Execution ended after ([0-9]+):([0-9]+):([0-9.]+)$/\1 \2 \3/p' |
    awk '{ printf "%.4f\n", $1 * 3600 + $2 * 60 + $3 }'
}
median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

run source-only >/dev/null  # page cache and registry warm
declare -A times
for ((i = 1; i <= runs; i++)); do
  for name in "${order[@]}"; do
    t=$(run "$name")
    times[$name]+="$t "
  done
done
echo "$frames frames of 1920x1080 I420 -> 1280x720, $runs runs each (wall seconds):"
declare -A med
for name in "${order[@]}"; do
  med[$name]=$(tr ' ' '\n' <<<"${times[$name]}" | grep . | median)
  printf '  %-16s median %.3f s (%.2f ms a frame)   runs: %s\n' "$name" "${med[$name]}" \
    "$(awk -v t="${med[$name]}" -v n="$frames" 'BEGIN { print t * 1000 / n }')" "${times[$name]}"
done
awk -v a="${med[qzvideoprocess]}" -v b="${med[gstreamer]}" \
  'BEGIN { printf "ratio qzvideoprocess / (videoconvertscale ! videobalance): %.2f\n", a / b }'
