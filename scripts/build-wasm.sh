#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Builds the WebAssembly module with emscripten into build-wasm/ (or $1) and
# packs the npm package build-wasm/qzdataprocess-VERSION.tgz from it.
# Usage: scripts/build-wasm.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${1:-build-wasm}
mkdir -p "$build"
build=$(cd "$build" && pwd)
for tool in emcmake em++ node npm; do
  command -v "$tool" >/dev/null || { echo "build-wasm: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
# Debian's emscripten runs its JavaScript optimizer with Debian's node modules.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# Exceptions caught: the library turns a failed allocation into its failure
# result, which must not abort the module.
emcmake cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQZ_WASM_SSE41=ON \
  -DCMAKE_CXX_FLAGS="-sDISABLE_EXCEPTION_CATCHING=0" -DCMAKE_EXE_LINKER_FLAGS="-sDISABLE_EXCEPTION_CATCHING=0"
cmake --build "$build" -j "${QZ_JOBS:-8}"

# The package: the module, its loader, declarations generated from the
# module's own settings table, README and licence.
version=$(sed -n 's/^project(QZ_DataProcess VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
pkg=$build/package
rm -rf "$pkg"
mkdir -p "$pkg"
cp "$build"/module/qzdataprocess.mjs "$build"/module/qzdataprocess.wasm "$pkg"/
cp wasm/js/index.js wasm/js/README.md wasm/js/LICENSE "$pkg"/
# package.json first: its "type": "module" makes index.js an ES module for
# every node (18 reads it as CommonJS without it).
sed "s/@VERSION@/$version/" wasm/js/package.json.in > "$pkg"/package.json
node wasm/js/make-declarations.mjs "$pkg" > "$pkg"/index.d.ts
rm -f "$build"/qzdataprocess-*.tgz
(cd "$pkg" && npm pack --silent --pack-destination "$build" >/dev/null)
# The playground: web/ with the package beside it, a static site to serve.
rm -rf "$build/web"
cp -r web "$build/web"
cp -r "$pkg" "$build/web/qzdataprocess"
echo "build-wasm: $build/web (the playground: python3 -m http.server -d $build/web)"
echo "build-wasm: $build/module (the module) and $build/qzdataprocess-$version.tgz (the npm package)"
