#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Fails when a file of src/ includes across the folders other than downward.
#
# Layers, from the top; each may include itself, the public headers of
# include/ and the layers listed after it:
#   entry      interface/exports*.cpp and interface/entry.*: the exported
#              functions and the module entry, which reach every subsystem
#   watermark  the watermark loaders and the capture are members of
#   snapshot   VideoProcess, so these two sit on video/ (and on what they use)
#   video      VideoProcess and the frame pipeline, on picture/ and scale/
#   picture, scale, audio   pixel and sample operations, side by side: none
#              includes another
#   records    the rest of interface/: shared records, geometry, CPU levels,
#              colour tables
#   platform   the system services; includes nothing above it
# Every include of a library header names its folder ("video/...").
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A allowed=(
  [entry]="entry watermark snapshot video picture scale audio records platform"
  [watermark]="watermark video scale records platform"
  [snapshot]="snapshot video picture records platform"
  [video]="video picture scale records platform"
  [picture]="picture records platform"
  [scale]="scale records platform"
  [audio]="audio records platform"
  [records]="records platform"
  [platform]="platform"
)

layer() {
  case "$1" in
    interface/exports.cpp | interface/exports_ext.cpp | interface/entry.*) echo entry ;;
    interface/*) echo records ;;
    platform/* | video/* | picture/* | watermark/* | scale/* | snapshot/* | audio/*) echo "${1%%/*}" ;;
    *) echo unknown ;;
  esac
}

status=0
while IFS= read -r file; do
  rel=${file#src/}
  from=$(layer "$rel")
  if [ "$from" = unknown ]; then
    echo "$file: not in a folder of the layout"
    status=1
    continue
  fi
  while IFS=: read -r line target; do
    if [[ $target != */* ]]; then
      [ -f "include/$target" ] && continue
      echo "$file:$line: \"$target\" does not name its folder"
      status=1
      continue
    fi
    to=$(layer "$target")
    if [[ " ${allowed[$from]} " != *" $to "* ]]; then
      echo "$file:$line: $from may not include \"$target\" ($to)"
      status=1
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
    sed 's/^\([0-9]*\):[^"]*"\([^"]*\)".*/\1:\2/')
done < <(find src -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

if [ $status -ne 0 ]; then
  echo "FAIL: includes against the layers (scripts/check-layering.sh)"
  exit 1
fi
echo "includes follow the layers"
