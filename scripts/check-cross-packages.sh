#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Makes the Debian packages of a cross build with CPack and checks them: the
# architecture field, the files each holds (the libraries in the target's
# multiarch directory, built for the target's machine) and the dependencies.
# The cross build has the library and its development files only.
# Usage: scripts/check-cross-packages.sh BUILD-DIR DEBIAN-ARCH TRIPLET MACHINE
#   e.g. scripts/check-cross-packages.sh build-cross-aarch64 arm64 aarch64-linux-gnu AArch64
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1 arch=$2 triplet=$3 machine=$4

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
version=$(cache CMAKE_PROJECT_VERSION)
[ "$(cache CMAKE_INSTALL_PREFIX)" = /usr ] || fail "$build is not configured for /usr"
lib=./usr/lib/$triplet
rm -f "$build"/*.deb
# dpkg-shlibdeps reads the target's libraries through Debian multiarch.
(cd "$build" && DEB_HOST_ARCH=$arch cpack -G DEB) >"$build/cpack.log" 2>&1 || { cat "$build/cpack.log" >&2; fail "cpack"; }

expect_files() {
  local deb=$1
  shift
  local listing
  listing=$(dpkg-deb -c "$deb" | awk '{ print $6 ($7 == "->" ? " -> " $8 : "") }' | grep -v '/$' | sort)
  local want
  want=$(printf '%s\n' "$@" | sort)
  [ "$listing" = "$want" ] || fail "$deb holds
$listing
and should hold
$want"
}

expect_depends() {
  local deb=$1
  shift
  local depends
  depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed -E 's/^ +//; s/[ (].*//')
  for d in "$@"; do grep -qx -- "$d" <<<"$depends" || fail "$deb: Depends lacks $d: $(dpkg-deb -f "$deb" Depends)"; done
}

debs=$(cd "$build" && ls ./*.deb | sort)
[ "$debs" = "$(printf '%s\n' "./libqzdataprocess-dev_${version}_$arch.deb" "./libqzdataprocess1_${version}_$arch.deb")" ] ||
  fail "cpack made $(echo $debs), not the two $arch packages"
for deb in "$build"/*.deb; do
  echo "== $deb"
  dpkg-deb -f "$deb" Package Architecture Version Depends Recommends
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "$deb: Architecture $(dpkg-deb -f "$deb" Architecture)"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$deb: Version $(dpkg-deb -f "$deb" Version)"
done

runtime=$build/libqzdataprocess1_${version}_$arch.deb
dev=$build/libqzdataprocess-dev_${version}_$arch.deb
expect_files "$runtime" "$lib/libQZ_DataProcess.so.$version" \
  "$lib/libQZ_DataProcess.so.${version%%.*} -> libQZ_DataProcess.so.$version" \
  ./usr/share/doc/libqzdataprocess1/copyright
expect_depends "$runtime" libc6 libstdc++6 libgcc-s1
expect_files "$dev" ./usr/include/QZ_DataProcess.h ./usr/include/QZ_Pixel.h ./usr/include/QZ_Resource.h \
  ./usr/include/QZ_DataProcessExt.h ./usr/share/doc/libqzdataprocess-dev/copyright \
  "$lib/libQZ_DataProcess.a" "$lib/libQZ_DataProcess.so -> libQZ_DataProcess.so.${version%%.*}" \
  "$lib/cmake/QZDataProcess/QZDataProcessConfig.cmake" "$lib/cmake/QZDataProcess/QZDataProcessConfigVersion.cmake" \
  "$lib/cmake/QZDataProcess/QZDataProcessTargets.cmake" \
  "$lib/cmake/QZDataProcess/QZDataProcessTargets-$(cache CMAKE_BUILD_TYPE | tr '[:upper:]' '[:lower:]').cmake" \
  "$lib/cmake/QZDataProcess/QZResources.cmake" "$lib/pkgconfig/qzdataprocess.pc"
expect_depends "$dev" libqzdataprocess1

# The packaged library is the target's, exports the public functions alone,
# and names its package in the shlibs file.
root=$build/deb-root
rm -rf "$root"
dpkg-deb -x "$runtime" "$root"
so=$root/usr/lib/$triplet/libQZ_DataProcess.so.$version
readelf -h "$so" | grep -q "Machine: *$machine" || fail "$so is not built for $machine: $(readelf -h "$so" | grep Machine)"
bash scripts/check-exports.sh "$so"
dpkg-deb --ctrl-tarfile "$runtime" | tar -xO ./shlibs |
  grep -qx "libQZ_DataProcess ${version%%.*} libqzdataprocess1 (>= $version)" || fail "shlibs file"
echo "$arch package checks passed: libqzdataprocess1 and libqzdataprocess-dev"
