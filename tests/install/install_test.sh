#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Installs a built tree into a fresh prefix, checks what is there, and builds
# and runs the examples against that prefix alone: through find_package (the
# shared and the static library) and through pkg-config with a plain c++
# command line.
#
# Usage: install_test.sh BUILD EXAMPLES WORK CMAKE GENERATOR CXX PKG_CONFIG [FLAGS]
# BUILD may be --installed=PREFIX for a tree installed already (an unpacked
# Debian package, for example).
set -euo pipefail
build=$1 examples=$2 work=$3 cmake=$4 generator=$5 cxx=$6 pkgconfig=${7:-pkg-config} flags=${8:-}
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# expect FILE LINE: FILE holds LINE exactly.
expect() {
  grep -qxF -- "$2" "$1" || { cat "$1" >&2; fail "$1 lacks the line: $2"; }
}
# u32 FILE OFFSET: the little-endian 32-bit value at OFFSET.
u32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }
u16() { od -An -tu2 -j "$2" -N2 "$1" | tr -d ' '; }
u8() { od -An -tu1 -j "$2" -N1 "$1" | tr -d ' '; }
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
# A hang in a host fails the test instead of holding it up.
run() { timeout 60 "$@"; }

if [[ $build == --installed=* ]]; then
  prefix=${build#--installed=}
  build=
else
  "$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" || fail "cmake --install"
fi

# lib, or lib/<triplet> in a Debian layout.
lib=$(cd "$prefix" && find lib -name libQZ_DataProcess.so -printf '%h\n' | head -n 1)
[ -n "$lib" ] || fail "no libQZ_DataProcess.so under $prefix/lib"
libdir=$prefix/$lib
# What a host gets: the public headers, the versioned library and its links,
# the static library, the package files; no internal header.
for f in include/QZ_DataProcess.h include/QZ_Resource.h include/QZ_Pixel.h include/QZ_DataProcessExt.h \
  "$lib/libQZ_DataProcess.so.1.0.0" "$lib/libQZ_DataProcess.a" \
  "$lib/cmake/QZDataProcess/QZDataProcessConfig.cmake" "$lib/cmake/QZDataProcess/QZDataProcessConfigVersion.cmake" \
  "$lib/cmake/QZDataProcess/QZResources.cmake" "$lib/pkgconfig/qzdataprocess.pc"; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
[ "$(readlink "$libdir/libQZ_DataProcess.so")" = libQZ_DataProcess.so.1 ] || fail "libQZ_DataProcess.so link"
[ "$(readlink "$libdir/libQZ_DataProcess.so.1")" = libQZ_DataProcess.so.1.0.0 ] || fail "libQZ_DataProcess.so.1 link"
readelf -d "$libdir/libQZ_DataProcess.so.1.0.0" | grep -q 'SONAME.*\[libQZ_DataProcess.so.1\]' || fail "SONAME"
extra=$(find "$prefix/include" -type f ! -name QZ_DataProcess.h ! -name QZ_Resource.h ! -name QZ_Pixel.h \
  ! -name QZ_DataProcessExt.h)
[ -z "$extra" ] || fail "internal headers installed: $extra"

if [ -e "$build/tools/qzproc" ] || [ -e "$prefix/bin/qzproc" ]; then
  [ -x "$prefix/bin/qzproc" ] || fail "qzproc not installed"
  head -c 4096 "$prefix/share/man/man1/qzproc.1" | grep -q '^\.TH' || fail "qzproc.1 is not a manual page"
  # Found through its run path, without LD_LIBRARY_PATH.
  run env -u LD_LIBRARY_PATH "$prefix/bin/qzproc" --help >"$work/qzproc-help.txt" 2>&1 || fail "installed qzproc --help"
fi

# configure_and_build SOURCE BINARY [ARGS...]
configure_and_build() {
  local src=$1 bin=$2
  shift 2
  "$cmake" -S "$src" -B "$bin" -G "$generator" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF "$@" \
    >"$bin.log" 2>&1 || { cat "$bin.log" >&2; fail "configure $src"; }
  grep -qxF "QZDataProcess_DIR:PATH=$libdir/cmake/QZDataProcess" "$bin/CMakeCache.txt" ||
    fail "$src found a QZDataProcess outside $prefix"
  "$cmake" --build "$bin" >>"$bin.log" 2>&1 || { cat "$bin.log" >&2; fail "build $src"; }
}

# check_audio FILE: one second at 44100 Hz mono becomes 48000 Hz stereo at half volume.
check_audio() {
  local out=$1
  expect "$out" "format: 48000 Hz, 2 channels, 16 bits, 192000 bytes/s"
  expect "$out" "decoded: 44100 samples, peak 10000"
  read -r delivered peak < <(sed -n 's/^delivered: \([0-9]*\) samples, peak \([0-9]*\)$/\1 \2/p' "$out")
  [ -n "${delivered:-}" ] || fail "$out: no delivered line"
  # 2 x 48000 within the converter's rounding; the peak halved.
  ((delivered >= 95996 && delivered <= 96002)) || fail "$out: $delivered samples delivered, not about 96000"
  ((peak >= 4950 && peak <= 5000)) || fail "$out: peak $peak, not about 5000"
}

# Video through find_package, the shared library and an embedded resource.
configure_and_build "$examples/video" "$work/video"
needed "$work/video/qz_video_example" | grep -qx libQZ_DataProcess.so.1 || fail "video example not linked to the shared library"
bmp=$work/snapshot.bmp
(cd "$work" && run ./video/qz_video_example "$bmp") >"$work/video.txt" || { cat "$work/video.txt" >&2; fail "video example"; }
expect "$work/video.txt" "frames: 10 of 318x240 -> 640x360 (format 640x360)"
expect "$work/video.txt" "border Y at (0,180): 16"
expect "$work/video.txt" "picture Y at (320,180): 100"
expect "$work/video.txt" "image watermark Y at (600,340): 235"
expect "$work/video.txt" "resource watermark Y at (40,16): 235"
expect "$work/video.txt" "snapshot $bmp: written"
# The snapshot: the decoder's frame at its own size, 24 bits, rows padded to 956 bytes.
[ -f "$bmp" ] || fail "no snapshot"
[ "$(head -c 2 "$bmp")" = BM ] || fail "snapshot is not a BMP"
size=$(stat -c %s "$bmp")
((size == 54 + 956 * 240)) || fail "snapshot has $size bytes"
[ "$(u32 "$bmp" 2)" = "$size" ] || fail "BMP file size field"
[ "$(u32 "$bmp" 18)" = 318 ] && [ "$(u32 "$bmp" 22)" = 240 ] && [ "$(u16 "$bmp" 28)" = 24 ] || fail "BMP header"
# Bottom-up rows: picture row y is file row 239 - y. The grey frame and the
# white resource watermark drawn at (8,8)-(72,24).
pixel() { echo "$(u8 "$bmp" $((54 + (239 - $2) * 956 + $1 * 3 + $3)))"; }
for c in 0 1 2; do
  v=$(pixel 200 120 $c)
  ((v >= 90 && v <= 105)) || fail "snapshot grey pixel channel $c is $v"
  v=$(pixel 40 16 $c)
  ((v >= 250)) || fail "snapshot watermark pixel channel $c is $v"
done

# Audio through find_package, shared and static.
configure_and_build "$examples/audio" "$work/audio"
needed "$work/audio/qz_audio_example" | grep -qx libQZ_DataProcess.so.1 || fail "audio example not linked to the shared library"
run "$work/audio/qz_audio_example" >"$work/audio.txt" || fail "audio example"
check_audio "$work/audio.txt"

configure_and_build "$examples/audio" "$work/audio-static" -DQZ_EXAMPLE_STATIC=ON
! needed "$work/audio-static/qz_audio_example" | grep -q QZ_DataProcess || fail "static example needs the shared library"
run "$work/audio-static/qz_audio_example" >"$work/audio-static.txt" || fail "static audio example"
check_audio "$work/audio-static.txt"

# Audio through pkg-config and a plain command line.
export PKG_CONFIG_PATH=$libdir/pkgconfig
[ "$("$pkgconfig" --modversion qzdataprocess)" = "$(sed -n 's/^Version: //p' "$PKG_CONFIG_PATH/qzdataprocess.pc")" ] ||
  fail "pkg-config --modversion"
# shellcheck disable=SC2046,SC2086
"$cxx" -std=c++17 $flags "$examples/audio/main.cpp" -o "$work/audio-pc" $("$pkgconfig" --cflags --libs qzdataprocess) ||
  fail "pkg-config build"
LD_LIBRARY_PATH=$libdir run "$work/audio-pc" >"$work/audio-pc.txt" || fail "pkg-config audio example"
check_audio "$work/audio-pc.txt"

echo "install test passed: $prefix"
