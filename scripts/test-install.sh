#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Builds the Debian packages with CPack and checks each: the files it holds,
# the dependencies it declares, and together the example hosts built against
# the unpacked packages alone and gst-inspect-1.0 finding both GStreamer
# elements there; cmake --install of the plugin is checked the same way.
# Usage: scripts/test-install.sh [build-dir]      (default: build-install-deb)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-install-deb}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Configured as the README says (the default prefix): the packages must hold
# Debian's paths whatever prefix the build has.
cmake -S . -B "$build" -G Ninja -DQZ_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-4}" >/dev/null
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
version=$(cache CMAKE_PROJECT_VERSION)
libdir=$(cache CMAKE_INSTALL_LIBDIR)
arch=$(dpkg --print-architecture)
lib=./usr/$libdir
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB) >"$build/cpack.log" 2>&1 || { cat "$build/cpack.log" >&2; fail "cpack"; }
if grep -qi warning "$build/cpack.log"; then
  cat "$build/cpack.log" >&2
  fail "cpack warns"
fi
# Where Debian's GStreamer and VLC look for plugins.
gstdir=$(pkg-config --variable=pluginsdir gstreamer-1.0)

# One row per package: its name, then what it must hold ("path" or "path -> target",
# a trailing * for any ending), then "Depends:" and the dependencies it must declare.
packages=(
  "libqzdataprocess1 $lib/libQZ_DataProcess.so.$version
   $lib/libQZ_DataProcess.so.${version%%.*}_->_libQZ_DataProcess.so.$version
   Depends: libc6 libstdc++6 libgcc-s1"
  "libqzdataprocess-dev ./usr/include/QZ_DataProcess.h ./usr/include/QZ_Resource.h ./usr/include/QZ_Pixel.h
   ./usr/include/QZ_DataProcessExt.h
   $lib/libQZ_DataProcess.so_->_libQZ_DataProcess.so.${version%%.*} $lib/libQZ_DataProcess.a
   $lib/cmake/QZDataProcess/QZDataProcessConfig.cmake $lib/cmake/QZDataProcess/QZDataProcessConfigVersion.cmake
   $lib/cmake/QZDataProcess/QZDataProcessTargets.cmake $lib/cmake/QZDataProcess/QZDataProcessTargets-*
   $lib/cmake/QZDataProcess/QZResources.cmake
   $lib/pkgconfig/qzdataprocess.pc
   Depends: libqzdataprocess1"
  "qzproc ./usr/bin/qzproc ./usr/share/man/man1/qzproc.1*
   Depends: libqzdataprocess1 libavformat libpng16-16"
  "gstreamer1.0-qzdataprocess .$gstdir/libgstqzdataprocess.so
   Depends: libqzdataprocess1 libgstreamer1.0-0 libgstreamer-plugins-base1.0-0"
)
# The VLC module's package, where VLC's plugin headers were found.
vlcdir=$(pkg-config --variable=pluginsdir vlc-plugin 2>/dev/null || true)
if [ -n "$vlcdir" ]; then
  packages+=("vlc-plugin-qzdataprocess .$vlcdir/video_filter/libqzdataprocess_plugin.so
   Depends: libqzdataprocess1 vlc-plugin-abi- libvlccore9")
fi

# The Python module, in Debian's dist-packages.
pydir=./usr/lib/python3/dist-packages/qzdataprocess
packages+=("python3-qzdataprocess $pydir/__init__.py $pydir/__main__.py $pydir/batch.py $pydir/files.py
   $pydir/__init__.pyi $pydir/py.typed
   $pydir/_native.cpython-*
   Depends: libqzdataprocess1 python3 python3-numpy libc6 libstdc++6")

root=$build/deb-root
rm -rf "$root"
for row in "${packages[@]}"; do
  read -r -a words <<<"$(tr '\n' ' ' <<<"$row")"
  name=${words[0]}
  deb=$build/${name}_${version}_$arch.deb
  [ -f "$deb" ] || fail "cpack made no $deb"
  echo "== $deb"
  dpkg-deb -I "$deb" | sed -n '/Package:/,$p'
  listing=$(dpkg-deb -c "$deb" | awk '{ print $6 ($7 == "->" ? "_->_" $8 : "") }' | grep -v '/$')
  echo "$listing" | sed 's/_->_/ -> /'
  # Package names alone, one a line.
  depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed -E 's/^ +//; s/[ (].*//')
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$name: version $(dpkg-deb -f "$deb" Version)"
  # Every package carries its licence where Debian looks for it.
  grep -qxF -- "./usr/share/doc/$name/copyright" <<<"$listing" || fail "$name lacks its copyright file"
  held=1
  in_depends=false
  for w in "${words[@]:1}"; do
    if [ "$w" = "Depends:" ]; then
      in_depends=true
    elif $in_depends; then
      grep -q -- "^$w" <<<"$depends" || fail "$name: Depends lacks $w: $(dpkg-deb -f "$deb" Depends)"
    else
      if [[ $w == *'*' ]]; then
        grep -q -- "^${w%\*}" <<<"$listing" || fail "$name lacks ${w%\*}*"
      else
        grep -qxF -- "$w" <<<"$listing" || fail "$name lacks ${w//_->_/ -> }"
      fi
      held=$((held + 1))
    fi
  done
  # Nothing beyond what the row names.
  [ "$(wc -l <<<"$listing")" -eq "$held" ] || fail "$name holds files its row does not name"
  dpkg-deb -x "$deb" "$root"
done
grep -qw libturbojpeg0 <<<"$(dpkg-deb -f "$build/libqzdataprocess1_${version}_$arch.deb" Recommends)" ||
  fail "libqzdataprocess1 does not recommend libturbojpeg0"
dpkg-deb --ctrl-tarfile "$build/libqzdataprocess1_${version}_$arch.deb" | tar -xO ./shlibs |
  grep -qx "libQZ_DataProcess ${version%%.*} libqzdataprocess1 (>= $version)" || fail "shlibs file"

# gst-inspect-1.0 finds both elements in a plugin directory, and every property is described.
inspect() {
  local dir=$1
  for element in qzvideoprocess qzaudioprocess; do
    out=$(GST_PLUGIN_PATH=$dir GST_REGISTRY=$build/registry-check.bin gst-inspect-1.0 "$element") ||
      fail "gst-inspect-1.0 finds no $element in $dir"
    grep -q "Filename *$dir/libgstqzdataprocess.so" <<<"$out" || fail "$element is not the one in $dir"
    grep -qE "License +BSD$" <<<"$out" || fail "$element does not declare the BSD licence"
  done
  props=$(GST_PLUGIN_PATH=$dir GST_REGISTRY=$build/registry-check.bin gst-inspect-1.0 qzvideoprocess)
  for p in width height method aspect crop-left crop-top crop-right crop-bottom brightness contrast saturation \
    filters mirror flip watermark watermark-position watermark-rect watermark-opacity resource-watermark \
    hide-resource-watermark; do
    grep -qE "^  $p *: [A-Z]" <<<"$props" || fail "qzvideoprocess does not describe $p"
  done
  echo "gst-inspect-1.0 finds qzvideoprocess and qzaudioprocess in $dir"
}
inspect "$PWD/$root$gstdir"
prefix=$build/install-prefix
rm -rf "$prefix"
cmake --install "$build" --prefix "$PWD/$prefix" --component gst >/dev/null
cmake --install "$build" --prefix "$PWD/$prefix" --component lib >/dev/null
inspect "$PWD/$prefix/$libdir/gstreamer-1.0"

# Debian's python3 imports the unpacked module and runs a frame and a block through it.
PYTHONPATH="$PWD/$root/usr/lib/python3/dist-packages" LD_LIBRARY_PATH="$PWD/$root/usr/$libdir" /usr/bin/python3 -c '
import numpy as np, qzdataprocess as q
assert q.__file__.startswith("'"$PWD/$root"'"), q.__file__
y, u, v = q.VideoProcess(width=32, height=18, filters=["grey"]).process(
    np.full((9, 17), 90, np.uint8), np.zeros((5, 9), np.uint8), np.zeros((5, 9), np.uint8))
assert y.shape == (18, 32) and (u == 128).all()
assert q.AudioProcess(input_rate=1000, input_channels=1, output_rate=2000, quality="defined").push(
    np.array([100, 200], np.int16)).tolist() == [50, 100, 150, 200]
' || fail "python3 cannot use the unpacked python3-qzdataprocess"
echo "python3 imports qzdataprocess from the unpacked python3-qzdataprocess"

# The unpacked packages work for a host as the installed tree does.
bash tests/install/install_test.sh "--installed=$PWD/$root/usr" "$PWD/examples" "$PWD/$build/deb-hosts" \
  cmake Ninja c++ pkg-config
# The VLC module's package refreshes VLC's plugin cache, and VLC finds the
# module in the unpacked tree and lists its options.
if [ -n "$vlcdir" ]; then
  vlcdeb=$build/vlc-plugin-qzdataprocess_${version}_$arch.deb
  for s in postinst postrm; do
    dpkg-deb --ctrl-tarfile "$vlcdeb" | tar -xO "./$s" | grep -q vlc-cache-gen || fail "$s does not refresh VLC's plugin cache"
  done
  # VLC's program refuses root; a user of its own runs it.
  as_user=()
  [ "$(id -u)" -ne 0 ] || as_user=(runuser -u nobody --)
  # That user may not reach into the checkout (a private temporary directory,
  # a home): it gets a readable copy of the unpacked tree of its own.
  vlcroot=$(mktemp -d /tmp/qz-vlc-check.XXXXXX)
  trap 'rm -rf "$vlcroot"' EXIT
  cp -a "$root/." "$vlcroot/"
  chmod -R a+rX "$vlcroot"
  help=$("${as_user[@]}" env HOME=/tmp VLC_PLUGIN_PATH="$vlcroot$vlcdir" LD_LIBRARY_PATH="$vlcroot/usr/$libdir" \
    vlc -I dummy --no-plugins-cache -p qzdataprocess --advanced 2>/dev/null || true)
  for o in width brightness filters watermark-position snapshot; do
    grep -q -- "--qzdataprocess-$o" <<<"$help" || fail "VLC does not list --qzdataprocess-$o from the installed module"
  done
  echo "VLC finds the module from $vlcdeb"
fi
echo "package checks passed: ${#packages[@]} packages"
