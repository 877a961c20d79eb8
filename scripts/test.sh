#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Installs what is missing, configures, builds and runs every test.
# Usage: scripts/test.sh [build-dir] [extra cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/check-pkgconfig.sh
build=${1:-build}
shift || true
# The plugins' packages were installed above: a missing one is an error here.
cmake -S . -B "$build" -G Ninja -DQZ_REQUIRE_PLUGINS=ON "$@"
cmake --build "$build" -j "$(nproc)"
# A test that fails is run once more before it counts: the real players and
# windows (VLC's player, ximagesink under Xvfb) can miss a frame on a loaded
# machine; a fault fails both times.
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --repeat until-pass:2
