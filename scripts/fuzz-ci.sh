#!/bin/bash
# The continuous-integration fuzz run: every target for 60 seconds.
exec "$(dirname "$0")/../fuzz/run.sh" 60 "$@"
