#!/usr/bin/env bash
# Installs what is missing, builds the library and qzproc, and runs the demo.
# Usage: scripts/demo.sh [output-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DQZ_BUILD_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target qzproc
./build/tools/qzproc demo "${1:-qzproc-demo}"
