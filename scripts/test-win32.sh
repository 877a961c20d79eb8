#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Builds QZ_DataProcess.dll with mingw-w64, checks its export table and
# imports, runs the C host test under wine in a fresh prefix, and compares
# the files it writes byte for byte with the Linux build's.
#
# Usage: scripts/test-win32.sh [windows build dir] [linux build dir]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
win_build=${1:-build-win32}
linux_build=${2:-build-win32-linux}
jobs=${QZ_JOBS:-4}

# --- tools -------------------------------------------------------------------
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
missing=()
for p in g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32:i386; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  dpkg --print-foreign-architectures | grep -qx i386 || $SUDO dpkg --add-architecture i386
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
bash scripts/install-deps.sh

# --- the DLL and the host test -----------------------------------------------
cmake -S . -B "$win_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-i686.cmake" >/dev/null
ninja -C "$win_build" -j"$jobs" QZ_DataProcess qz_host_test qz_platform_test qz_implib_test >/dev/null
dll="$win_build/QZ_DataProcess.dll"
exe="$win_build/tests/win32/qz_host_test.exe"

# --- export table: exactly the ordinals and names of the interface ------------
dump=$(i686-w64-mingw32-objdump -p "$dll")
ordinals=$(echo "$dump" | sed -n '/^Export Address Table -- Ordinal Base/,/^$/p' |
  sed -n 's/.*+base\[ *\([0-9]*\)\].*/\1/p' | tr '\n' ' ')
want_ordinals="1 2 3 4 5 6 7 8 9 10 11 12 13 14 50 51 52 "
if [ "$ordinals" != "$want_ordinals" ]; then
  echo "FAIL exported ordinals: $ordinals (want $want_ordinals)"
  exit 1
fi
base=$(echo "$dump" | sed -n 's/^Export Address Table -- Ordinal Base \([0-9]*\)/\1/p')
names=$(echo "$dump" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^[[:space:]]*\[ *\([0-9]*\)\] \(.*\)$/\1 \2/p' |
  while read -r index name; do echo "$((index + base)) $name"; done | sort -n | tr '\n' ';')
want_names="6 PCSetVideoBrightness;7 PCSetContrast;8 PCSetVideoSaturation;10 PCSetVolum;13 PCSetExFilterFlag;14 PCSetFlipFlag;50 PCSetWatermarkImage;52 PCSetWatermarkImageAlign;"
if [ "$names" != "$want_names" ]; then
  echo "FAIL exported names: $names"
  echo "                want: $want_names"
  exit 1
fi
rva() { echo "$dump" | sed -n "s/.*+base\[ *$1\] *\([0-9a-f]*\) Export RVA.*/\1/p"; }
if [ "$(rva 2)" != "$(rva 4)" ]; then
  echo "FAIL ordinals 2 and 4 are different functions"
  exit 1
fi
echo "exports of $dll: ordinals 1-14 and 50-52, 8 names, 2 = 4"

# --- imports: system DLLs only -------------------------------------------------
imports=$(echo "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p')
for i in $imports; do
  case "${i,,}" in
    kernel32.dll | user32.dll | gdi32.dll | advapi32.dll | msvcrt.dll | ntdll.dll) ;;
    *)
      echo "FAIL $dll imports $i, which is not a system DLL"
      exit 1
      ;;
  esac
done
echo "imports of $dll: $(echo $imports)"

# --- the Linux side ------------------------------------------------------------
cmake -S . -B "$linux_build" -G Ninja -DQZ_BUILD_TESTS=ON -DQZ_BUILD_TOOLS=OFF >/dev/null
ninja -C "$linux_build" -j"$jobs" qz_win32_compare >/dev/null

# --- the host test under wine, in a prefix of its own -----------------------------
work=$(mktemp -d)
cleanup() {
  WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/prefix" "$work/wine" "$work/linux" "$work/platform"
cp "$dll" "$exe" "$win_build/tests/win32/qz_platform_test.exe" "$win_build/tests/win32/qz_implib_test.exe" "$work/"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
winpath() { echo "Z:$(echo "$1" | tr '/' '\\')"; }
status=0
(cd "$work/platform" && timeout 120 wine "$work/qz_platform_test.exe" "$(winpath "$root/tests/data/watermark/logo_8x6.y41a")") \
  >"$work/platform.log" 2>&1 || status=$?
cat "$work/platform.log"
if [ $status -ne 0 ]; then
  echo "FAIL platform test under wine (exit $status)"
  exit 1
fi
(cd "$work" && timeout 120 wine "$work/qz_implib_test.exe") >"$work/implib.log" 2>&1 || status=$?
cat "$work/implib.log"
if [ $status -ne 0 ]; then
  echo "FAIL import library test under wine (exit $status)"
  exit 1
fi
(cd "$work/wine" && timeout 240 wine "$work/qz_host_test.exe" "$(winpath "$work/QZ_DataProcess.dll")") >"$work/host.log" 2>&1 || status=$?
grep -v "^VideoProcess::SetWatermarkImage\|^[[:space:]]*(" "$work/host.log" || true
if [ $status -ne 0 ]; then
  echo "FAIL host test under wine (exit $status)"
  exit 1
fi

# --- byte comparison with the Linux build -------------------------------------------
"$linux_build/tests/win32_compare/qz_win32_compare" "$work/wine" "$work/linux" |
  grep -v "^VideoProcess::SetWatermarkImage\|^[[:space:]]*("
