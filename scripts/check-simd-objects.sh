#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Fails when an object compiled for a vector level (src/**/*_sse41.cpp,
# *_avx2.cpp, *_avx512.cpp, *_neon.cpp) defines code other than its own
# level's rows: an inline function or template instantiated there would be
# built for that level, and the linker might keep that copy for callers on
# any CPU. Fails too when one of those rows runs no vector instruction, in
# its own body or in the object's local functions it reaches (a row that
# only hands everything to its C row would pass every comparison).
#
# Usage: scripts/check-simd-objects.sh [build dir]
# OBJDUMP names the target's objdump (aarch64-linux-gnu-objdump for an Arm
# cross build); by default it is found from the objects' machine.
set -euo pipefail
build=${1:-build}
status=0
count=0

objdump_for() {
  if [ -n "${OBJDUMP:-}" ]; then
    echo "$OBJDUMP"
  elif readelf -h "$1" 2>/dev/null | grep -q 'AArch64'; then
    echo aarch64-linux-gnu-objdump
  else
    echo objdump
  fi
}

# The rows (one demangled name a line) of stdin's disassembly that reach no
# vector instruction: x86 xmm/ymm/zmm registers, AArch64 vector registers
# (v<n>.<arrangement> or q<n>).
rows_without_vectors() {
  awk -v rows="$1" '
    BEGIN { n = split(rows, list, "\n"); for (i = 1; i <= n; i++) if (list[i] != "") want[list[i]] = 1 }
    function strip(s) { sub(/\+0x[0-9a-f]+$/, "", s); return s }
    /^[0-9a-f]+ <.*>:$/ { cur = substr($0, index($0, "<") + 1); cur = substr(cur, 1, length(cur) - 2); seen[cur] = 1; next }
    cur == "" { next }
    /R_[A-Z0-9_]+/ {
      t = $0; sub(/^.*R_[A-Z0-9_]+[ \t]+/, "", t); t = strip(t)
      if (t != cur) edge[cur] = edge[cur] SUBSEP t
      next
    }
    /^ +[0-9a-f]+:\t/ {
      insn = $0; sub(/^ +[0-9a-f]+:\t/, "", insn)
      if (insn ~ /%[xyz]mm[0-9]/ || insn ~ /(^|[ \t,{\[])v[0-9]+\.[0-9]*[bhsdq]/ || insn ~ /(^|[ \t,{\[])q[0-9]+([ \t,\]}]|$)/)
        vec[cur] = 1
      if (match(insn, /<[^>]*>/)) {
        t = strip(substr(insn, RSTART + 1, RLENGTH - 2))
        if (t != cur) edge[cur] = edge[cur] SUBSEP t
      }
    }
    function reaches(f, depth,    k, m, parts) {
      if (vec[f]) return 1
      if (depth > 8 || visiting[f]) return 0
      visiting[f] = 1
      m = split(edge[f], parts, SUBSEP)
      for (k = 2; k <= m; k++) if (seen[parts[k]] && reaches(parts[k], depth + 1)) { visiting[f] = 0; return 1 }
      visiting[f] = 0
      return 0
    }
    END { for (r in want) if (!reaches(r, 0)) print r }
  '
}

while IFS= read -r obj; do
  case "$obj" in
    *_sse41.cpp.o) level=SSE41 ;;
    *_avx2.cpp.o) level=AVX2 ;;
    *_avx512.cpp.o) level=AVX512 ;;
    *_neon.cpp.o) level=NEON ;;
  esac
  count=$((count + 1))
  # Global and weak code (T, W, i); data (the tables, constant masks) may be anywhere.
  rows=""
  while read -r type name; do
    if [[ $name != *"_${level}("* ]]; then
      echo "$obj: $type $name is not one of the ${level} rows"
      status=1
    else
      rows+="$name"$'\n'
    fi
  done < <(nm -C -g --defined-only "$obj" | sed -n 's/^[0-9a-f]* \([TWi]\) \(.*\)$/\1 \2/p')
  if [ -n "$rows" ]; then
    while IFS= read -r row; do
      [ -z "$row" ] && continue
      echo "$obj: $row runs no vector instruction"
      status=1
    done < <("$(objdump_for "$obj")" -drC --no-show-raw-insn "$obj" | rows_without_vectors "$rows")
  fi
done < <(find "$build" -path '*/src/*' \( -name '*_sse41.cpp.o' -o -name '*_avx2.cpp.o' -o -name '*_avx512.cpp.o' \
  -o -name '*_neon.cpp.o' \) | sort)
if [ "$count" -eq 0 ]; then
  echo "FAIL: no vector objects under $build"
  exit 1
fi
if [ $status -ne 0 ]; then
  echo "FAIL: vector objects define code outside their rows, or rows without vector code (scripts/check-simd-objects.sh)"
  exit 1
fi
echo "$count vector objects define their level's rows only, each running vector code"
