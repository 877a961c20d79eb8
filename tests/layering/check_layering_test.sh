#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The layering check passes on a tree that follows the layers and fails, naming
# the file, on each wrong include or wrong source of a build.
set -euo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A tree with one file in each folder, every include downward.
make_tree() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree"/{include,src/video,src/platform,hosts,media,gst,vlc,python,wasm,tools/qzproc,tests/gst}
  cd "$work/tree"
  echo '#pragma once' >include/QZ_DataProcess.h
  printf '#pragma once\n#include "platform/platform.h"\n' >src/video/video_process.h
  echo '#pragma once' >src/platform/platform.h
  printf '#pragma once\n#include "QZ_DataProcess.h"\n' >hosts/host_settings.h
  printf '#pragma once\n#include "host_settings.h"\n' >media/image.h
  printf '#include "media/image.h"\n#include "elements.h"\n' >gst/element.cpp
  echo '#pragma once' >gst/elements.h
  printf '#include "host_settings.h"\n#include "media/image.h"\n' >vlc/module.cpp
  printf '#include "media/image.h"\n' >python/native.cpp
  printf '#include "host_settings.h"\n' >wasm/bindings.cpp
  printf '#pragma once\n#include "media/image.h"\n' >tools/qzproc/cli.h
  printf '#include "qzproc/cli.h"\n' >tools/qzproc/main.cpp
  printf '#include "elements.h"\n#include "video/video_process.h"\n' >tests/gst/main.cpp
  echo 'add_library(x STATIC ${PROJECT_SOURCE_DIR}/hosts/host_settings.cpp)' >wasm/CMakeLists.txt
}

make_tree
bash "$check" "$work/tree" >/dev/null || { echo "a tree that follows the layers was refused"; bash "$check" "$work/tree"; exit 1; }

failures=0
# Each case: the file to write, its text, and what the check must name.
while IFS='|' read -r file text expect; do
  make_tree
  printf '%b\n' "$text" >>"$file"
  if out=$(bash "$check" "$work/tree" 2>&1); then
    echo "not refused: $file with $text"
    failures=$((failures + 1))
  elif [[ $out != *"$expect"* ]]; then
    echo "refused without naming $expect: $out"
    failures=$((failures + 1))
  fi
done <<'CASES'
hosts/host_settings.h|#include "media/image.h"|hosts/host_settings.h:3
hosts/host_settings.h|#include "qzproc/cli.h"|hosts/host_settings.h:3
hosts/host_settings.h|#include "video/video_process.h"|hosts/host_settings.h:3
media/image.h|#include "elements.h"|media/image.h:3
python/native.cpp|#include "qzproc/cli.h"|python/native.cpp:2
vlc/module.cpp|#include "elements.h"|vlc/module.cpp:3
wasm/bindings.cpp|#include "media/image.h"|wasm/bindings.cpp:2
src/platform/platform.h|#include "video/video_process.h"|src/platform/platform.h:2
wasm/CMakeLists.txt|add_library(y STATIC ${PROJECT_SOURCE_DIR}/gst/sample_feeder.cpp)|wasm/CMakeLists.txt
CASES
[ "$failures" -eq 0 ] && echo "layering check: passes the layered tree, refuses every wrong include"
exit "$failures"
