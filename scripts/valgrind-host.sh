#!/bin/bash
# SPDX-License-Identifier: BSD-2-Clause
# Runs the shared-library host test under valgrind memcheck; any memory error
# or definite or indirect leak makes it fail.
# usage: scripts/valgrind-host.sh BUILD_DIR
set -u
BUILD=${1:?usage: scripts/valgrind-host.sh BUILD_DIR}
HOST="$(cd "$BUILD" 2>/dev/null && pwd)/tests/test_host"
if [ ! -x "$HOST" ]; then
    echo "no $HOST: build the tests first (ninja -C $BUILD test_host)" >&2
    exit 2
fi
if ! command -v valgrind >/dev/null; then
    echo "valgrind is not installed" >&2
    exit 2
fi
# Whatever the host test writes lands in a directory of its own.
WORK=$(mktemp -d /tmp/qz-valgrind.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 2
valgrind --tool=memcheck --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect \
    --show-leak-kinds=definite,indirect --track-origins=yes "$HOST"
