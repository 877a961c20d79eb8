#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Runs the Python module's tests (pytest with Debian's /usr/bin/python3) on
# an already built tree: byte equality with qzproc, numpy views, PyAV files,
# threads and Dask batches.
# Usage: scripts/test-python.sh [build-dir] [pytest options...]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
if grep -q '^QZ_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  # Debian's interpreter is not built with the sanitizers, so it cannot load a module that is.
  echo "Python tests skipped: $build is a sanitizer build"
  exit 0
fi
ls "$build"/python/qzdataprocess/_native.*.so >/dev/null 2>&1 ||
  { echo "FAIL: no Python module in $build/python (configure found no pybind11 or python3-dev?)" >&2; exit 1; }
export PYTHONPATH="$PWD/$build/python${PYTHONPATH:+:$PYTHONPATH}" QZ_BUILD="$PWD/$build"
status=0
(cd python/tests && /usr/bin/python3 -m pytest -p no:cacheprovider -q "$@") || status=$?
if [ "$status" -eq 5 ]; then
  # pytest's "no tests collected": a filter given here may match nothing; without one it is a fault.
  if [ $# -gt 0 ]; then
    echo "no Python test matched: $*"
    exit 0
  fi
  echo "FAIL: pytest collected no tests in python/tests" >&2
  exit 1
fi
exit "$status"
