#!/usr/bin/env bash
# Runs every test: the unit tests of the native build, the same under AddressSanitizer
# and UndefinedBehaviorSanitizer, the Windows build's under Wine, then each executable
# scripts/test.d/*.sh in name order (end-to-end and fuzzing steps). On a fresh Debian 12
# machine, as root, it first installs what is missing. Exits non-zero when any step fails;
# every step runs all the same, and a summary closes the output.
#   scripts/test.sh
#   KV_JOBS=2 scripts/test.sh      builds, tests and fuzzes on 2 cores (default: all)
#   KV_UPDATE_DOCS=1 scripts/test.sh   also retakes the README's pictures in docs/
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
jobs=${KV_JOBS:-$(nproc)}
[[ $jobs =~ ^[1-9][0-9]*$ ]] || {
  echo "test: KV_JOBS must be a positive whole number, not '$jobs'" >&2
  exit 2
}
# The steps of test.d (fuzzing, the fixtures) read it too.
export KV_JOBS=$jobs

"$repo/scripts/bootstrap.sh" || {
  echo "test: bootstrap failed" >&2
  exit 1
}
source "$repo/scripts/wine-env.sh"
trap kv_wine_down EXIT

passed=()
failed=()
start=$SECONDS
step() {
  local name=$1
  shift
  local t=$SECONDS
  echo "=== $name"
  if "$@"; then
    passed+=("$name ($((SECONDS - t)) s)")
    return 0
  fi
  failed+=("$name ($((SECONDS - t)) s)")
  echo "=== FAILED: $name" >&2
  return 1
}

# A target that fails to build fails the run, but the tests of the others still run.
for preset in native native-asan win32; do
  step "configure $preset" cmake --preset "$preset" || continue
  step "build $preset" cmake --build --preset "$preset" -j "$jobs" -- -k 0
  # Made here, the prefix's first-time set-up does not count against a test's time.
  [[ $preset != win32 ]] || step "wine prefix" kv_wine_up
  # Under Wine a test process has crashed about once in several full runs, a different
  # test each time and none of them again when rerun (a SaveSpanning, a selector and a
  # table test so far): there a failed test gets one more run, which the log shows.
  retry=()
  [[ $preset != win32 ]] || retry=(--repeat until-pass:2)
  step "test $preset" ctest --preset "$preset" -j "$jobs" --no-tests=error "${retry[@]}"
done

for part in "$repo"/scripts/test.d/*.sh; do
  [[ -f $part && -x $part ]] || continue
  step "$(basename "$part")" "$part"
done

echo
echo "=== summary after $((SECONDS - start)) s"
for p in "${passed[@]}"; do echo "  passed  $p"; done
for f in "${failed[@]}"; do echo "  FAILED  $f"; done
((${#failed[@]} == 0))
