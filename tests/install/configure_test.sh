#!/usr/bin/env bash
# Configure without the plugins' frameworks (pkg-config finds nothing): a
# plain configure builds the rest and says in one line what it leaves out and
# why; with QZ_REQUIRE_PLUGINS it fails, naming the pkg-config module.
# Usage: configure_test.sh SOURCE WORK CMAKE GENERATOR
set -euo pipefail
src=$1 work=$2 cmake=$3 generator=$4
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
rm -rf "$work"
mkdir -p "$work"
empty=$work/no-pkgconfig
mkdir -p "$empty"
export PKG_CONFIG_LIBDIR=$empty PKG_CONFIG_PATH=
options=(-G "$generator" -DQZ_BUILD_TESTS=OFF -DQZ_BUILD_TOOLS=OFF)

out=$("$cmake" -S "$src" -B "$work/plain" "${options[@]}" 2>&1) || { echo "$out" >&2; fail "plain configure failed"; }
summary=$(grep "QZ_DataProcess will build:" <<<"$out") || { echo "$out" >&2; fail "no summary line"; }
echo "$summary"
[ "$(grep -c "QZ_DataProcess will build:" <<<"$out")" -eq 1 ] || fail "more than one summary line"
for why in "the VLC module (pkg-config: vlc-plugin not found)" "the GStreamer plugin (pkg-config: gstreamer-1.0 not found"; do
  grep -qF -- "$why" <<<"$summary" || fail "the summary does not say: $why"
done

if out=$("$cmake" -S "$src" -B "$work/strict" "${options[@]}" -DQZ_REQUIRE_PLUGINS=ON 2>&1); then
  fail "QZ_REQUIRE_PLUGINS=ON configured without the plugins' packages"
fi
# CMake wraps the message: compare it on one line.
grep -q "cannot be built (QZ_REQUIRE_PLUGINS is on): pkg-config: vlc-plugin not found" <<<"$(tr -s ' \n' '  ' <<<"$out")" ||
  { echo "$out" >&2; fail "the error does not name the module and pkg-config's reason"; }
echo "strict configure fails naming the module"
