#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Time that the qzdataprocess module adds to VLC's converter against the time
# VLC's own scaling and adjust filter add, on Y4M clips of FRAMES frames
# (default 120): 1080p -> 720p and 4K -> 1080p, with brightness, contrast and
# saturation, beside the plain converter run. Medians of RUNS runs,
# interleaved. Goal: at 4K -> 1080p the module adds at most 0.5x what VLC's
# scale + adjust add.
# Usage: scripts/bench-vlc.sh [build-dir]          (default: build; RUNS=7)
# VLC's program refuses root: as root it runs as QZ_BENCH_USER (default nobody).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
runs=${RUNS:-7}
frames=${FRAMES:-120}
plugins=$build/vlc/plugins
[ -f "$plugins/video_filter/libqzdataprocess_plugin.so" ] || { echo "no module in $plugins" >&2; exit 1; }
# The clips live in memory where there is room, so the runs measure VLC, not the disk.
work=$(mktemp -d -p /dev/shm qzvlc-bench-XXXXXX 2>/dev/null || mktemp -d /tmp/qzvlc-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

as_user=()
if [ "$(id -u)" -eq 0 ]; then as_user=(runuser -u "${QZ_BENCH_USER:-nobody}" --); fi

# Seconds of one converter run of clip with the given transcode options and VLC options.
run() {
  local clip=$1 transcode=$2
  shift 2
  local start end
  start=$(date +%s.%N)
  "${as_user[@]}" env HOME="$work" VLC_PLUGIN_PATH="$plugins" vlc -I dummy --no-plugins-cache --no-audio -q "$@" \
    "$clip" --sout="#transcode{$transcode}:std{access=file,mux=raw,dst=/dev/null}" vlc://quit 2>/dev/null
  end=$(date +%s.%N)
  awk -v a="$end" -v b="$start" 'BEGIN { printf "%.3f\n", a - b }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

bench_case() {
  local name=$1 inw=$2 inh=$3 outw=$4 outh=$5
  local clip=$work/$name.y4m
  ffmpeg -v error -y -f lavfi -i "testsrc2=s=${inw}x${inh}:r=25" -frames:v "$frames" -pix_fmt yuv420p "$clip"
  chmod 644 "$clip"
  declare -A times med
  local names=(plain qzdataprocess scale adjust) n
  for ((i = 0; i < runs; i++)); do
    # Interleaved, so that a slow moment of the machine hits every variant alike.
    times[plain]+="$(run "$clip" "vcodec=I420") "
    times[qzdataprocess]+="$(run "$clip" "vcodec=I420,vfilter=qzdataprocess{width=$outw,height=$outh,brightness=20,contrast=30,saturation=40}") "
    times[scale]+="$(run "$clip" "vcodec=I420,width=$outw,height=$outh") "
    times[adjust]+="$(run "$clip" "vcodec=I420,vfilter=adjust" --brightness=1.1 --contrast=1.3 --saturation=1.4) "
  done
  echo "$name: $frames frames of ${inw}x${inh} -> ${outw}x${outh}, $runs runs each (wall seconds):"
  for n in "${names[@]}"; do
    med[$n]=$(tr ' ' '\n' <<<"${times[$n]}" | grep . | median)
    printf '  %-14s median %6.3f s   runs: %s\n' "$n" "${med[$n]}" "${times[$n]}"
  done
  awk -v p="${med[plain]}" -v q="${med[qzdataprocess]}" -v s="${med[scale]}" -v a="${med[adjust]}" -v f="$frames" \
    -v name="$name" 'BEGIN {
    qa = q - p; va = (s - p) + (a - p)
    printf "  added by qzdataprocess: %.2f ms a frame; by VLC scale + adjust: %.2f ms (%.2f + %.2f); ratio %.2f\n",
      qa * 1000 / f, va * 1000 / f, (s - p) * 1000 / f, (a - p) * 1000 / f, qa / va
    if (name == "4k-1080p") printf "  4K goal (ratio <= 0.5): %s\n", qa / va <= 0.5 ? "met" : "NOT met"
  }'
  rm -f "$clip"
}

bench_case 1080p-720p 1920 1080 1280 720
bench_case 4k-1080p 3840 2160 1920 1080
