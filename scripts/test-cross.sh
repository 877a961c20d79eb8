#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Configures, builds and tests one cross target, the tests run under the
# target's user-mode emulator (qemu-user-static, called explicitly: no
# binfmt registration is needed).
#   aarch64  the NEON rows: the library's tests with every NEON row against
#            its C row, the vector-object check, the exports, a short run of
#            the row benchmarks, and the arm64 Debian packages
#   riscv64  the plain rows alone: the library's tests (the JPEG writer's
#            skip: there is no riscv64 libjpeg-turbo in Debian 12) and the exports
# Usage: scripts/test-cross.sh aarch64|riscv64 [build-dir]   (default: build-cross-<arch>)
# QZ_JOBS sets the parallel build and test jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
arch=${1:-}
case "$arch" in
  aarch64) deb_arch=arm64 machine=AArch64 ;;
  riscv64) deb_arch=riscv64 machine=RISC-V ;;
  *)
    echo "usage: scripts/test-cross.sh aarch64|riscv64 [build-dir]" >&2
    exit 2
    ;;
esac
build=${2:-build-cross-$arch}
jobs=${QZ_JOBS:-$(nproc)}
bash scripts/install-deps.sh --cross

options=(-DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-$arch-linux-gnu.cmake -DCMAKE_INSTALL_PREFIX=/usr)
[ "$arch" = aarch64 ] && options+=(-DQZ_BUILD_BENCH=ON)
cmake -S . -B "$build" -G Ninja "${options[@]}"
grep -q "^QZ_TARGET_LITTLE_ENDIAN:INTERNAL=1" "$build/CMakeCache.txt"
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"

readelf -h "$build/libQZ_DataProcess.so" | grep -q "Machine: *$machine" || {
  echo "FAIL: $build/libQZ_DataProcess.so is not built for $machine" >&2
  exit 1
}
bash scripts/check-exports.sh "$build/libQZ_DataProcess.so"
if [ "$arch" = aarch64 ]; then
  bash scripts/check-simd-objects.sh "$build"
  # The benchmarks run (their timings under emulation mean nothing).
  emulator=(qemu-aarch64-static -L /usr/aarch64-linux-gnu)
  for b in rows picture; do
    "${emulator[@]}" "$build/bench/bench_$b" --benchmark_min_time=0.0001 --benchmark_filter='NEON|neon' >/dev/null
  done
  echo "aarch64 benchmarks run"
  bash scripts/check-cross-packages.sh "$build" "$deb_arch" "$arch-linux-gnu" "$machine"
elif [ -n "$(find "$build" -path '*/src/*' -regextype egrep -regex '.*_(sse41|avx2|avx512|neon)\.cpp\.o')" ]; then
  echo "FAIL: $build has vector objects, and $arch has no vector level" >&2
  exit 1
fi
echo "cross $arch passed"
