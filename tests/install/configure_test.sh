#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Configure without the plugins' frameworks (pkg-config finds nothing): a
# plain configure builds the rest and says in one line what it leaves out and
# why; with QZ_REQUIRE_PLUGINS it fails, naming the pkg-config module. The
# same for the Python module without pybind11.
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

# The Python module without pybind11 (the plugins' packages found as usual):
# left out with its reason, or with QZ_REQUIRE_PLUGINS an error naming the package.
unset PKG_CONFIG_LIBDIR PKG_CONFIG_PATH
nopy=(-DCMAKE_DISABLE_FIND_PACKAGE_pybind11=ON)
out=$("$cmake" -S "$src" -B "$work/nopy" "${options[@]}" "${nopy[@]}" 2>&1) || { echo "$out" >&2; fail "configure without pybind11 failed"; }
grep -qF "the Python module (no pybind11 (python3-pybind11))" <<<"$out" ||
  { echo "$out" >&2; fail "the summary does not say why the Python module is left out"; }
if out=$("$cmake" -S "$src" -B "$work/nopy-strict" "${options[@]}" "${nopy[@]}" -DQZ_REQUIRE_PLUGINS=ON 2>&1); then
  fail "QZ_REQUIRE_PLUGINS=ON configured without pybind11"
fi
grep -q "the Python module cannot be built (QZ_REQUIRE_PLUGINS is on): no pybind11 (python3-pybind11)" \
  <<<"$(tr -s ' \n' '  ' <<<"$out")" || { echo "$out" >&2; fail "the error does not name pybind11"; }
echo "without pybind11: left out with its reason, an error when required"
