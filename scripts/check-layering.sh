#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Fails when a file includes across the layers other than downward.
# Usage: scripts/check-layering.sh [root] (default: the project root)
#
# The tree's layers (A <- B: B may include A):
#   include <- src <- hosts <- media <- gst, vlc, python, wasm, tools
# hosts/ sees the public headers only; nothing includes tools/, nothing
# outside gst/ includes gst/, and no CMake list outside those two folders
# compiles their sources. Tests, benchmarks and fuzz targets may include the
# library's inner headers and hosts/ and media/, never tools/, nor gst/ but
# for the elements' own tests.
#
# Inside src/:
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
cd "${1:-$(dirname "$0")/..}"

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

# The folders around the library. A quoted include names a public header, a
# header of the including file's own folder, a folder-qualified header
# ("media/image.h", "video/video_process.h") or a header of hosts/ or gst/ by
# its bare name (their include directories).
folder_of() {  # the layer of an included name, seen from folder $2
  local name=$1 from=$2
  if [[ $name == */* && $from == tests* && -f tests/$name ]]; then
    echo tests  # the tests' own helpers, by their folder under tests/
  elif [[ $name == */* ]]; then
    case "${name%%/*}" in
      media) echo media ;;
      qzproc | io | tools) echo tools ;;
      gst) echo gst ;;
      hosts) echo hosts ;;
      interface | platform | video | picture | watermark | scale | snapshot | audio) echo src ;;
      *) [ -f "$from/$name" ] && echo own || echo tests ;;
    esac
  elif [ -f "include/$name" ]; then echo include
  elif [ -f "$from/$name" ]; then echo own
  elif [ -f "hosts/$name" ]; then echo hosts
  elif [ -f "gst/$name" ]; then echo gst
  else echo unknown
  fi
}
declare -A may=(
  [hosts]="include own"
  [media]="include hosts own"
  [gst]="include hosts media own"
  [vlc]="include hosts media own"
  [python]="include hosts media own"
  [wasm]="include hosts own"
  [tools]="include hosts media own"
  [tests]="include src hosts media own tests"
  [bench]="include src hosts media own tests"
  [fuzz]="include src hosts media own tests"
)
for top in hosts media gst vlc python wasm tools tests bench fuzz; do
  [ -d "$top" ] || continue
  while IFS= read -r file; do
    dir=$(dirname "$file")
    while IFS=: read -r line target; do
      to=$(folder_of "$target" "$dir")
      [ "$to" = "$top" ] && to=own
      # The elements' own tests register them in the test program.
      [[ $to == gst && $file == tests/gst/* ]] && to=own
      if [ "$to" = unknown ]; then
        [[ $top == tests || $top == bench || $top == fuzz ]] && continue
        echo "$file:$line: \"$target\" is in no folder of the layout"
        status=1
      elif [[ " ${may[$top]} " != *" $to "* ]]; then
        echo "$file:$line: $top may not include \"$target\" ($to)"
        status=1
      fi
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
      sed 's/^\([0-9]*\):[^"]*"\([^"]*\)".*/\1:\2/')
  done < <(find "$top" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) | sort)
done

# No build of another folder compiles the sources of tools/ or gst/.
while IFS= read -r list; do
  case "$list" in tools/* | gst/*) continue ;; esac
  if grep -nE '(PROJECT_SOURCE_DIR|CMAKE_SOURCE_DIR)\}/(tools|gst)/' "$list"; then
    echo "$list: compiles a source of tools/ or gst/"
    status=1
  fi
done < <(find . -name CMakeLists.txt -not -path './build*' -not -path './node_modules/*' | sed 's|^\./||' | sort)

if [ $status -ne 0 ]; then
  echo "FAIL: includes against the layers (scripts/check-layering.sh)"
  exit 1
fi
echo "includes follow the layers"
