#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The Python module's speed: the binding's cost over the library's own call
# (bench/python/binding.py), then a batch's throughput as Dask tasks on a
# LocalCluster against qzproc run once per file in parallel by xargs -P, both
# writing Y4M of the same settings from the same clips.
# Usage: scripts/bench-python.sh [build-dir]   (QZ_BENCH_CPUS pins the binding's
#        run to given cores, as in bench.sh; QZ_BENCH_WORKERS, default 8;
#        QZ_BENCH_FILES, default 32 clips of 720p, 240 frames each)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
workers=${QZ_BENCH_WORKERS:-8}
files=${QZ_BENCH_FILES:-32}
export PYTHONPATH="$PWD/$build/python${PYTHONPATH:+:$PYTHONPATH}"
pin=()
[ -z "${QZ_BENCH_CPUS:-}" ] || pin=(taskset -c "$QZ_BENCH_CPUS")
"${pin[@]}" /usr/bin/python3 bench/python/binding.py 15

dir=$(mktemp -d /tmp/qz-bench-python.XXXXXX)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/in" "$dir/dask" "$dir/xargs"
for i in $(seq 1 "$files"); do
  ffmpeg -loglevel error -y -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=9.6" \
    -vf "hue=h=$((i * 15))" -c:v ffv1 -pix_fmt yuv420p "$dir/in/clip$i.mkv"
done
settings=(--width 640 --height 360 --brightness 10 --contrast 20 --filters sepia)
frames=$((files * 240))
now() { date +%s.%N; }
t0=$(now)
/usr/bin/python3 -m qzdataprocess batch "$dir"/in/*.mkv -o "$dir/dask" --ending .y4m --workers "$workers" \
  "${settings[@]}" >"$dir/dask.log" 2>&1 || { cat "$dir/dask.log"; exit 1; }
t1=$(now)
# One qzproc per file; the settings hold no spaces, so they pass as one word list.
export QZ_QZPROC="$PWD/$build/tools/qzproc" QZ_OUT="$dir/xargs" QZ_SETTINGS="${settings[*]}"
ls "$dir"/in/*.mkv | xargs -P "$workers" -n 1 sh -c \
  '"$QZ_QZPROC" video "$1" -o "$QZ_OUT/$(basename "${1%.mkv}").y4m" --quiet $QZ_SETTINGS' sh
t2=$(now)
for f in "$dir"/dask/*.y4m; do
  # The same frames (the headers differ in their colour-range tag).
  cmp -s <(tail -c +"$(($(head -1 "$f" | wc -c) + 1))" "$f") \
    <(g="$dir/xargs/$(basename "$f")"; tail -c +"$(($(head -1 "$g" | wc -c) + 1))" "$g") ||
    { echo "FAIL: $(basename "$f") differs between the Dask batch and qzproc" >&2; exit 1; }
done
awk -v t0="$t0" -v t1="$t1" -v t2="$t2" -v n="$frames" -v f="$files" -v w="$workers" 'BEGIN {
  d = t1 - t0; x = t2 - t1
  printf "%d files (%d frames 720p -> 360p), %d workers\n", f, n, w
  printf "Dask LocalCluster batch: %.2f s, %.0f frames/s\n", d, n / d
  printf "xargs -P %d qzproc:       %.2f s, %.0f frames/s\n", w, x, n / x
  printf "ratio (Dask / xargs time): %.2f\n", d / x }'
# The batch's own line: its run and the time to reach the cluster (start the workers).
tail -1 "$dir/dask.log"
