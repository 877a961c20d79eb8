#!/usr/bin/env bash
# Builds the Debian package with CPack and checks it: the files it holds
# (headers, versioned library and links, static library, CMake and pkg-config
# files, qzproc and its manual page), the dependencies it declares, and the
# example hosts built against the unpacked package alone.
# Usage: scripts/test-install.sh [build-dir]      (default: build-install-deb)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-install-deb}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Configured for /usr, so that the libraries go to the multiarch directory.
cmake -S . -B "$build" -G Ninja -DQZ_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build" -j "${JOBS:-4}" >/dev/null
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
version=$(cache CMAKE_PROJECT_VERSION)
libdir=$(cache CMAKE_INSTALL_LIBDIR)
deb=$build/qzdataprocess_${version}_$(dpkg --print-architecture).deb
rm -f "$deb"
(cd "$build" && cpack -G DEB) >"$build/cpack.log" || { cat "$build/cpack.log" >&2; fail "cpack"; }
[ -f "$deb" ] || fail "cpack made no $deb"

echo "== dpkg-deb -I $deb"
dpkg-deb -I "$deb"
echo "== dpkg-deb -c $deb"
dpkg-deb -c "$deb"

# path, or "path -> target" for a link.
listing=$(dpkg-deb -c "$deb" | awk '{ print $6 ($7 == "->" ? " -> " $8 : "") }')
has() { grep -qxF -- "$1" <<<"$listing" || fail "the package lacks $1"; }
for h in QZ_DataProcess.h QZ_Resource.h QZ_Pixel.h; do has "./usr/include/$h"; done
has "./usr/$libdir/libQZ_DataProcess.so.$version"
has "./usr/$libdir/libQZ_DataProcess.so.${version%%.*} -> libQZ_DataProcess.so.$version"
has "./usr/$libdir/libQZ_DataProcess.so -> libQZ_DataProcess.so.${version%%.*}"
has "./usr/$libdir/libQZ_DataProcess.a"
for f in QZDataProcessConfig.cmake QZDataProcessConfigVersion.cmake QZDataProcessTargets.cmake QZResources.cmake; do
  has "./usr/$libdir/cmake/QZDataProcess/$f"
done
has "./usr/$libdir/pkgconfig/qzdataprocess.pc"
has "./usr/bin/qzproc"
grep -qE '^\./usr/share/man/man1/qzproc\.1(\.gz)?$' <<<"$listing" || fail "the package lacks the qzproc manual page"
outside=$(grep -vE '^\./usr/((bin|include|lib|share/man)/.*)?$|^\./usr/share/$' <<<"$listing" || true)
[ -z "$outside" ] || fail "unexpected files in the package: $outside"

field() { dpkg-deb -f "$deb" "$1"; }
depends=$(field Depends)
for p in libc6 libstdc++6 libgcc-s1 libavformat libpng16-16; do
  grep -q "\\b$p" <<<"$depends" || fail "Depends lacks $p: $depends"
done
grep -qw libturbojpeg0 <<<"$(field Recommends)" || fail "Recommends lacks libturbojpeg0"
[ "$(field Version)" = "$version" ] || fail "package version $(field Version), project $version"
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./shlibs | grep -qx "libQZ_DataProcess ${version%%.*} qzdataprocess (>= $version)" ||
  fail "shlibs file"

# The unpacked package works for a host as the installed tree does.
root=$build/deb-root
rm -rf "$root"
dpkg-deb -x "$deb" "$root"
bash tests/install/install_test.sh "--installed=$PWD/$root/usr" "$PWD/examples" "$PWD/$build/deb-hosts" \
  cmake Ninja c++ pkg-config
# The VLC module's package, where VLC's plugin headers were found: VLC finds
# the module in the unpacked tree and lists its options.
vlcdeb=$build/vlc-plugin-qzdataprocess_${version}_$(dpkg --print-architecture).deb
if [ -f "$vlcdeb" ]; then
  vlcdir=$(pkg-config --variable=pluginsdir vlc-plugin)
  dpkg-deb -c "$vlcdeb" | awk '{ print $6 }' | grep -qxF ".$vlcdir/video_filter/libqzdataprocess_plugin.so" ||
    fail "$vlcdeb lacks the module in $vlcdir/video_filter"
  vdepends=$(dpkg-deb -f "$vlcdeb" Depends)
  for p in "qzdataprocess (= $version)" vlc-plugin-abi- libvlccore9; do
    grep -qF "$p" <<<"$vdepends" || fail "vlc-plugin-qzdataprocess Depends lacks $p: $vdepends"
  done
  for s in postinst postrm; do
    dpkg-deb --ctrl-tarfile "$vlcdeb" | tar -xO "./$s" | grep -q vlc-cache-gen || fail "$s does not refresh VLC's plugin cache"
  done
  dpkg-deb -x "$vlcdeb" "$root"
  # VLC's program refuses root; a user of its own runs it.
  as_user=()
  [ "$(id -u)" -ne 0 ] || as_user=(runuser -u nobody --)
  chmod -R a+rX "$root"
  help=$("${as_user[@]}" env HOME=/tmp VLC_PLUGIN_PATH="$PWD/$root$vlcdir" LD_LIBRARY_PATH="$PWD/$root/usr/$libdir" \
    vlc -I dummy --no-plugins-cache -p qzdataprocess --advanced 2>/dev/null || true)
  for o in width brightness filters watermark-position snapshot; do
    grep -q -- "--qzdataprocess-$o" <<<"$help" || fail "VLC does not list --qzdataprocess-$o from the installed module"
  done
  echo "VLC finds the module from $vlcdeb"
fi
echo "package checks passed: $deb"
