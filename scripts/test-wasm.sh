#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The WebAssembly build and its tests: the variant checks under node, the npm
# package installed from its tarball into an empty directory and compared
# with the native qzproc and the GStreamer element, the module in Debian's
# chromium on WebCodecs frames, and the playground page. Nothing is skipped:
# a missing tool is an error.
# Usage: scripts/test-wasm.sh [wasm-build-dir] [native-build-dir]
#   The native qzproc and GStreamer plugin are built in the second directory
#   (default build/) when it has none.
set -euo pipefail
cd "$(dirname "$0")/.."
wasm=${1:-build-wasm}
native=${2:-build}
bash scripts/build-wasm.sh "$wasm"
for tool in node npm ffmpeg gst-launch-1.0 /usr/bin/chromium; do
  command -v "$tool" >/dev/null || { echo "test-wasm: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
if [ ! -x "$native/tools/qzproc" ] || [ ! -f "$native/gst/libgstqzdataprocess.so" ]; then
  cmake -S . -B "$native" -G Ninja -DQZ_REQUIRE_PLUGINS=ON >/dev/null
  cmake --build "$native" -j "${QZ_JOBS:-8}" --target qzproc gstqzdataprocess
fi
# playwright-core as the lockfile pins it; it drives Debian's chromium, so no browser is downloaded.
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --silent
echo "test-wasm: the variant checks under node $(node --version)"
node --no-experimental-fetch "$wasm/wasm/test_checkasm.js" --gtest_brief=1
echo "test-wasm: the package from node, the module and the playground in chromium"
QZ_WASM_BUILD="$wasm" QZ_NATIVE_BUILD="$native" node --test \
  tests/wasm/node_test.mjs tests/wasm/browser_test.mjs tests/wasm/playground_test.mjs
cmake --build "$native" -j "${QZ_JOBS:-8}" --target qz_agreement_json; QZ_WASM_BUILD="$wasm" QZ_NATIVE_BUILD="$native" node --test tests/wasm/agreement_test.mjs
echo "test-wasm: passed"
