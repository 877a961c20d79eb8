#!/bin/bash
# SPDX-License-Identifier: BSD-2-Clause
# Builds the libFuzzer targets and runs each for SECONDS on a copy of its seed
# corpus, at most three at a time. Exits non-zero when any target finds a
# crash, a leak, a timeout or an out-of-memory case; the inputs are kept in
# the output directory.
#
# usage: fuzz/run.sh SECONDS [TARGET...]
# environment: QZ_FUZZ_BUILD (build directory, default build-fuzz in the
# repository), QZ_FUZZ_OUT (findings and logs, default a new temporary
# directory), QZ_FUZZ_JOBS (targets run at once, default 3).
set -u

SECONDS_PER_TARGET=${1:?usage: fuzz/run.sh SECONDS [TARGET...]}
shift
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${QZ_FUZZ_BUILD:-$ROOT/build-fuzz}
OUT=${QZ_FUZZ_OUT:-$(mktemp -d /tmp/qz-fuzz.XXXXXX)}
JOBS=${QZ_FUZZ_JOBS:-3}
ALL_TARGETS="fuzz_image_watermark fuzz_resource_watermark fuzz_frame_pipeline fuzz_capture fuzz_audio fuzz_pixel fuzz_hosts fuzz_python_binding"
TARGETS=${*:-$ALL_TARGETS}

mkdir -p "$OUT"
CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DQZ_FUZZ=ON -DQZ_BUILD_TESTS=OFF \
    -DQZ_BUILD_TOOLS=OFF >"$OUT/configure.log" 2>&1 || { cat "$OUT/configure.log"; exit 2; }
# Only the fuzz targets: the shared library is not linked with the fuzzer runtime.
# shellcheck disable=SC2086
ninja -C "$BUILD" -j4 $TARGETS >"$OUT/build.log" 2>&1 || { tail -50 "$OUT/build.log"; exit 2; }

run_one() {
    local t=$1 corpus="$OUT/corpus/$1"
    mkdir -p "$corpus" "$OUT/findings/$t"
    if [ -d "$ROOT/fuzz/corpus/$t" ]; then cp -r "$ROOT/fuzz/corpus/$t/." "$corpus/"; fi
    "$BUILD/fuzz/$t" -max_total_time="$SECONDS_PER_TARGET" -rss_limit_mb=2048 -timeout=30 \
        -print_final_stats=1 -artifact_prefix="$OUT/findings/$t/" "$corpus" >"$OUT/$t.log" 2>&1
    echo $? >"$OUT/$t.status"
}

running=0
for t in $TARGETS; do
    run_one "$t" &
    running=$((running + 1))
    if [ "$running" -ge "$JOBS" ]; then
        wait -n
        running=$((running - 1))
    fi
done
wait

failed=0
for t in $TARGETS; do
    status=$(cat "$OUT/$t.status" 2>/dev/null || echo 1)
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$OUT/$t.log" | tail -1)
    findings=$(find "$OUT/findings/$t" -type f | wc -l)
    if [ "$status" != 0 ] || [ "$findings" != 0 ]; then
        echo "FAIL $t: exit $status, $findings finding(s) in $OUT/findings/$t, log $OUT/$t.log"
        grep -m 5 -E "ERROR|runtime error|check failed" "$OUT/$t.log"
        failed=1
    else
        echo "ok   $t: ${execs:-?} executions in ${SECONDS_PER_TARGET} s"
    fi
done
echo "logs and corpora in $OUT"
exit $failed
