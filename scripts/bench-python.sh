#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The Python module's speed: the binding's cost over the library's own call
# (bench/python/binding.py), then a batch's whole wall time as a user runs it
# (python3 -m qzdataprocess batch, start-up included) against qzproc run once
# per file in parallel by xargs -P, both writing Y4M of the same settings and
# the same threads per file from the same clips, back to back in each round;
# then the batch's phases (bench/python/batch_phases.py).
# Usage: scripts/bench-python.sh [build-dir]   (QZ_BENCH_CPUS pins the binding's
#        run to given cores, as in bench.sh; QZ_BENCH_BATCH_CPUS pins both
#        sides of the batch rounds, e.g. 8-11; QZ_BENCH_WORKERS, default 4;
#        QZ_BENCH_FILES, default 16 clips of 720p, 10 s each, H.264 in MP4;
#        QZ_BENCH_ROUNDS, default 3)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
workers=${QZ_BENCH_WORKERS:-4}
files=${QZ_BENCH_FILES:-16}
rounds=${QZ_BENCH_ROUNDS:-3}
export PYTHONPATH="$PWD/$build/python${PYTHONPATH:+:$PYTHONPATH}"
pin=()
[ -z "${QZ_BENCH_CPUS:-}" ] || pin=(taskset -c "$QZ_BENCH_CPUS")
"${pin[@]}" /usr/bin/python3 bench/python/binding.py 15

dir=$(mktemp -d /tmp/qz-bench-python.XXXXXX)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/in"
# H.264 in MP4, as a user has it; made in parallel, outside the timing.
seq 1 "$files" | xargs -P "$workers" -I{} sh -c 'ffmpeg -nostdin -loglevel error -y -f lavfi \
  -i "testsrc2=size=1280x720:rate=25:duration=10" -vf "hue=h=$(({} * 15))" -c:v libx264 -preset veryfast \
  -pix_fmt yuv420p "$0/in/clip{}.mp4"' "$dir"
frames=$((files * 250))
# Both sides one thread per file (the batch's own default, given to qzproc too).
settings=(--width 640 --height 360 --brightness 10 --contrast 20 --filters sepia --threads 1)
bpin=()
[ -z "${QZ_BENCH_BATCH_CPUS:-}" ] || bpin=(taskset -c "$QZ_BENCH_BATCH_CPUS")
now() { date +%s.%N; }
# The frames of every output against qzproc's (the headers may differ in their colour-range tag).
same_frames() {
  for f in "$dir/$1"/*.y4m; do
    g="$dir/xargs/$(basename "$f")"
    cmp -s <(tail -c +"$(($(head -1 "$f" | wc -c) + 1))" "$f") <(tail -c +"$(($(head -1 "$g" | wc -c) + 1))" "$g") ||
      { echo "FAIL: $(basename "$f") differs between the $1 batch and qzproc" >&2; exit 1; }
  done
  [ "$(ls "$dir/$1" | wc -l)" -eq "$files" ] || { echo "FAIL: the $1 batch wrote too few files" >&2; exit 1; }
}
batch() {  # batch OUTDIR [options]: the whole command timed, from its start to its end
  local out=$1
  shift
  rm -rf "${dir:?}/$out"
  sync  # no run pays for the write-back of the one before
  local t0 t1
  t0=$(now)
  "${bpin[@]}" /usr/bin/python3 -m qzdataprocess batch "$dir"/in/*.mp4 -o "$dir/$out" --ending .y4m \
    --workers "$workers" "$@" "${settings[@]}" >"$dir/$out.log" 2>&1 || { cat "$dir/$out.log"; exit 1; }
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}
# One qzproc per file; the settings hold no spaces, so they pass as one word list.
export QZ_QZPROC="$PWD/$build/tools/qzproc" QZ_OUT="$dir/xargs" QZ_SETTINGS="${settings[*]}"
qzprocs() {
  rm -rf "${dir:?}/xargs" && mkdir -p "$dir/xargs"
  sync
  local t0 t1
  t0=$(now)
  ls "$dir"/in/*.mp4 | "${bpin[@]}" xargs -P "$workers" -n 1 sh -c \
    '"$QZ_QZPROC" video "$1" -o "$QZ_OUT/$(basename "${1%.mp4}").y4m" --quiet $QZ_SETTINGS' sh
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}
echo "$files files (H.264 in MP4, $frames frames 720p -> 360p + brightness, contrast, sepia, Y4M out)," \
  "$workers at once, one thread each${QZ_BENCH_BATCH_CPUS:+, pinned to cores $QZ_BENCH_BATCH_CPUS}"
for r in $(seq 1 "$rounds"); do
  # Every other round the other way round, so that neither side always comes first.
  if [ $((r % 2)) -eq 1 ]; then
    d=$(batch threads)
    x=$(qzprocs)
  else
    x=$(qzprocs)
    d=$(batch threads)
  fi
  p=$(batch processes --processes)
  same_frames threads
  same_frames processes
  awk -v r="$r" -v d="$d" -v x="$x" -v p="$p" -v n="$frames" 'BEGIN {
    printf "round %d: batch (threads) %.2f s, xargs -P qzproc %.2f s: ratio %.2f;", r, d, x, d / x
    printf " batch --processes (LocalCluster) %.2f s: ratio %.2f\n", p, p / x }'
  echo "  the batch's own line: $(tail -1 "$dir/threads.log")"
  echo "  with --processes:     $(tail -1 "$dir/processes.log")"
done
"${bpin[@]}" /usr/bin/python3 bench/python/batch_phases.py "$workers" "$dir/phases" "$dir"/in/*.mp4
