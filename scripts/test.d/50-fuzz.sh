#!/usr/bin/env bash
# Fuzzing: builds the fuzz preset and runs every target for 20 s from the seeds of the
# test data; any crash, leak, overlong input or runaway memory fails the step
# (the inputs are kept in build/fuzz/fuzz-findings). Longer runs: scripts/fuzz.sh -r.
set -uo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
exec "$repo/scripts/fuzz.sh" -t 20
