#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# pkg-config resolves every module the build uses, each checked alone so that
# a missing dependency of a dependency (as libunwind once was for GStreamer)
# fails here with pkg-config's own message instead of leaving a part out.
# Usage: scripts/check-pkgconfig.sh
set -euo pipefail
modules=(
  libpng libturbojpeg
  libavformat libavcodec libavutil libswscale libswresample
  gstreamer-1.0 gstreamer-base-1.0 gstreamer-video-1.0 gstreamer-audio-1.0 gstreamer-check-1.0 gstreamer-app-1.0
  vlc-plugin libvlc
)
failed=0
for m in "${modules[@]}"; do
  if ! pkg-config --print-errors --exists "$m"; then
    echo "FAIL: pkg-config cannot resolve $m (above: pkg-config's reason)" >&2
    failed=1
  fi
done
[ "$failed" -eq 0 ] || exit 1
echo "pkg-config resolves all ${#modules[@]} modules"
