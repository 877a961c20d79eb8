#!/bin/bash
# SPDX-License-Identifier: BSD-2-Clause
# The continuous-integration fuzz run: every target for 60 seconds.
exec "$(dirname "$0")/../fuzz/run.sh" 60 "$@"
