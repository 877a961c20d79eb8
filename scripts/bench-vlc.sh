#!/usr/bin/env bash
# Time that the qzdataprocess module adds to VLC's converter against the time
# VLC's own scaling and adjust filter add, on a 1080p Y4M clip of 120 frames
# scaled to 720p with brightness, contrast and saturation. Medians of RUNS runs.
# Usage: scripts/bench-vlc.sh [build-dir]          (default: build; RUNS=7)
# VLC's program refuses root: as root it runs as QZ_BENCH_USER (default nobody).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
runs=${RUNS:-7}
plugins=$build/vlc/plugins
[ -f "$plugins/video_filter/libqzdataprocess_plugin.so" ] || { echo "no module in $plugins" >&2; exit 1; }
work=$(mktemp -d /tmp/qzvlc-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
ffmpeg -v error -y -f lavfi -i testsrc2=s=1920x1080:r=25 -frames:v 120 -pix_fmt yuv420p "$work/clip.y4m"
chmod 644 "$work/clip.y4m"

as_user=()
if [ "$(id -u)" -eq 0 ]; then as_user=(runuser -u "${QZ_BENCH_USER:-nobody}" --); fi

# Seconds of one converter run with the given transcode options and VLC options.
run() {
  local transcode=$1
  shift
  local start end
  start=$(date +%s.%N)
  "${as_user[@]}" env HOME="$work" VLC_PLUGIN_PATH="$plugins" vlc -I dummy --no-plugins-cache --no-audio -q "$@" \
    "$work/clip.y4m" --sout="#transcode{$transcode}:std{access=file,mux=raw,dst=/dev/null}" vlc://quit
  end=$(date +%s.%N)
  awk -v a="$end" -v b="$start" 'BEGIN { printf "%.3f\n", a - b }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A times
names=(plain qzdataprocess scale adjust)
for ((i = 0; i < runs; i++)); do
  # Interleaved, so that a slow moment of the machine hits every variant alike.
  times[plain]+="$(run "vcodec=I420") "
  times[qzdataprocess]+="$(run "vcodec=I420,vfilter=qzdataprocess{width=1280,height=720,brightness=20,contrast=30,saturation=40}") "
  times[scale]+="$(run "vcodec=I420,width=1280,height=720") "
  times[adjust]+="$(run "vcodec=I420,vfilter=adjust" --brightness=1.1 --contrast=1.3 --saturation=1.4) "
done
declare -A med
for n in "${names[@]}"; do
  med[$n]=$(tr ' ' '\n' <<<"${times[$n]}" | grep . | median)
  printf '%-14s median %6.3f s   runs: %s\n' "$n" "${med[$n]}" "${times[$n]}"
done
awk -v p="${med[plain]}" -v q="${med[qzdataprocess]}" -v s="${med[scale]}" -v a="${med[adjust]}" 'BEGIN {
  qa = q - p; va = (s - p) + (a - p)
  printf "added by qzdataprocess: %.3f s; by VLC scale + adjust: %.3f s (%.3f + %.3f); ratio %.2f\n", qa, va, s - p, a - p, qa / va
}'
