#!/usr/bin/env bash
# Runs the saving tests with KV_SAVE_PEER_DIR set, so that every archive they write
# outside spanning mode is kept, then has Info-ZIP unzip and 7-Zip test each one.
#   check-with-peers.sh SAVE_TESTS_PROGRAM WORKDIR
set -euo pipefail
program=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
KV_SAVE_PEER_DIR=$work "$program" --gtest_brief=1 >"$work/tests.log" 2>&1 || {
  cat "$work/tests.log"
  echo "check-with-peers: the saving tests failed" >&2
  exit 1
}
shopt -s nullglob
archives=("$work"/*.zip)
if ((${#archives[@]} == 0)); then
  echo "check-with-peers: the tests kept no archive" >&2
  exit 1
fi
status=0
for a in "${archives[@]}"; do
  if ! unzip -tq "$a" >"$work/unzip.log" 2>&1; then
    echo "unzip -t failed on $(basename "$a"):" >&2
    cat "$work/unzip.log" >&2
    status=1
  fi
  if ! 7zz t "$a" >"$work/7zz.log" 2>&1; then
    echo "7zz t failed on $(basename "$a"):" >&2
    cat "$work/7zz.log" >&2
    status=1
  fi
done
echo "check-with-peers: ${#archives[@]} archives tested by unzip and 7zz"
exit $status
