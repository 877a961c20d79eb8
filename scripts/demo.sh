#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Installs what is missing, builds the library and qzproc, and runs the demo.
# Usage: scripts/demo.sh [output-dir]
set -euo pipefail
# The output directory is the caller's, relative to where the script was run.
out=${1:-qzproc-demo}
[[ $out == /* ]] || out=$PWD/$out
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-demo -G Ninja -DQZ_BUILD_TESTS=OFF >/dev/null
cmake --build build-demo -j "$(nproc)" --target qzproc
./build-demo/tools/qzproc demo "$out"
