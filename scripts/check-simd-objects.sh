#!/usr/bin/env bash
# Fails when an object compiled for SSE4.1, AVX2 or AVX-512 (src/**/*_sse41.cpp,
# *_avx2.cpp, *_avx512.cpp) defines code other than its own level's rows: an inline
# function or template instantiated there would be built for that level, and
# the linker might keep that copy for callers on any CPU.
#
# Usage: scripts/check-simd-objects.sh [build dir]
set -euo pipefail
build=${1:-build}
status=0
count=0
while IFS= read -r obj; do
  case "$obj" in
    *_sse41.cpp.o) level=SSE41 ;;
    *_avx2.cpp.o) level=AVX2 ;;
    *_avx512.cpp.o) level=AVX512 ;;
  esac
  count=$((count + 1))
  # Global and weak code (T, W, i); data (the tables, constant masks) may be anywhere.
  while read -r type name; do
    if [[ $name != *"_${level}("* ]]; then
      echo "$obj: $type $name is not one of the ${level} rows"
      status=1
    fi
  done < <(nm -C -g --defined-only "$obj" | sed -n 's/^[0-9a-f]* \([TWi]\) \(.*\)$/\1 \2/p')
done < <(find "$build" -path '*/src/*' \( -name '*_sse41.cpp.o' -o -name '*_avx2.cpp.o' -o -name '*_avx512.cpp.o' \) | sort)
if [ "$count" -eq 0 ]; then
  echo "FAIL: no vector objects under $build"
  exit 1
fi
if [ $status -ne 0 ]; then
  echo "FAIL: vector objects define code outside their rows (scripts/check-simd-objects.sh)"
  exit 1
fi
echo "$count vector objects define their level's rows only"
