#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Installs the Debian packages the build, the tests and the demo need, when missing.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libturbojpeg0 libturbojpeg0-dev libyuv-dev libpng-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev ffmpeg
  valgrind clang libclang-rt-14-dev pandoc
)
# The VLC module, and its tests through libvlc (an X11 output under Xvfb, screenshots).
packages+=(
  libvlccore-dev libvlc-dev vlc-bin vlc-plugin-base vlc-plugin-video-output
  xvfb x11-apps imagemagick
)
# The GStreamer plugin, its tests (pipelines, a window under Xvfb and its screenshot) and its package check.
packages+=(
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools gstreamer1.0-plugins-base
  gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav gstreamer1.0-x
)
# The WebAssembly build, its node and browser tests and the playground
# (scripts/build-wasm.sh, scripts/test-wasm.sh): Debian's emscripten, node
# and npm (playwright-core from the lockfile drives Debian's chromium; no
# browser download), GoogleTest's sources for the variant checks under node.
packages+=(emscripten nodejs chromium googletest python3)
# A node that brings its own npm (NodeSource's) conflicts with Debian's npm.
command -v npm >/dev/null || packages+=(npm)
# The anchor of the high-quality audio converter's benchmark.
packages+=(libsoxr-dev)
# The API reference from the public headers (scripts/check-docs.sh).
packages+=(doxygen)
# The Python module (built for Debian's /usr/bin/python3), its files and batches, and its tests.
packages+=(
  python3-pybind11 python3-dev python3-numpy python3-av python3-dask python3-distributed python3-pytest
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# GStreamer's gstreamer-1.0.pc names libunwind as a private requirement, so
# pkg-config refuses gstreamer-1.0 where libunwind.pc is missing. That is the
# case wherever LLVM's libunwind-14-dev is installed: it provides the virtual
# package libunwind-dev (so apt brings nothing) without libunwind.pc, and the
# real libunwind-dev conflicts with it; installing that would remove
# libc++-14-dev and libc++-dev behind the user's back. The least intrusive fix
# is a description of the libunwind8 runtime GStreamer already links, in
# /usr/local (the administrator's tree; delete it to undo). It carries no link
# flags: a dynamic link never reads a private requirement's flags, and the
# libunwind.so on such a machine is LLVM's, which a static link must not get.
if ! pkg-config --exists libunwind && pkg-config --path gstreamer-1.0 >/dev/null 2>&1; then
  shim=/usr/local/lib/pkgconfig/libunwind.pc
  version=$(dpkg-query -W -f='${Version}' libunwind8 2>/dev/null | sed 's/-.*//')
  echo "pkg-config lacks libunwind (LLVM's libunwind-14-dev holds its place): writing $shim"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO mkdir -p "$(dirname "$shim")"
  printf '%s\n' "# Written by QZ_DataProcess's scripts/install-deps.sh: GStreamer's .pc files" \
    "# require libunwind privately, and libunwind-14-dev provides no libunwind.pc." \
    "Name: libunwind" "Description: libunwind8 runtime (description only, no link flags)" \
    "Version: ${version:-1.6.2}" "Libs:" "Cflags:" | $SUDO tee "$shim" >/dev/null
fi

# The cross step alone (scripts/test-cross.sh calls this with --cross): the
# cross compilers, the user-mode emulators, and through Debian multiarch the
# arm64 libraries the aarch64 tests load (libjpeg-turbo) and its benchmarks
# link (Google Benchmark). A plain build adds no architecture. Debian 12 has
# no riscv64 archive: that target gets nothing beyond its cross runtime.
if [ "${1:-}" = --cross ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  foreign=$(dpkg --print-foreign-architectures)
  if ! grep -qx arm64 <<<"$foreign"; then
    echo "adding the arm64 architecture (Debian multiarch) for the aarch64 cross build"
    $SUDO dpkg --add-architecture arm64
    $SUDO apt-get update -qq
  fi
  cross=(g++-aarch64-linux-gnu g++-riscv64-linux-gnu qemu-user-static libturbojpeg0:arm64 libturbojpeg0-dev:arm64
    libbenchmark-dev:arm64)
  missing=()
  for p in "${cross[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "installing for the cross step: ${missing[*]}"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
fi
