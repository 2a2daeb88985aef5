#!/usr/bin/env bash
# Runs the spanning tests of the Windows build under Wine with a removable drive A:
# that fills: a 1440 KB tmpfs (needs root), linked as the drive in a Wine prefix of
# its own whose registry says the drive is a floppy. Without tmpfs the drive is a
# plain folder and only the tests that need no full disk run.
#   run-spanning.sh SAVE_TESTS_EXE WORKDIR     (KV_SPAN_FILTER narrows the gtest filter)
set -euo pipefail
program=$1
work=$2
repo=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$work"
work=$(cd "$work" && pwd)
disk=$work/disk
# A prefix of its own: the drive table changes, and the drive type is only read when
# Wine's services start.
export KV_WINEPREFIX=$work/prefix
source "$repo/scripts/wine-env.sh"

full=folder
cleanup() {
  kv_wine_down
  if [[ $full == tmpfs ]]; then umount "$disk" || true; fi
}
trap cleanup EXIT

mkdir -p "$disk"
if mountpoint -q "$disk"; then umount "$disk"; fi
if mount -t tmpfs -o size=1440k tmpfs "$disk" 2>/dev/null; then
  full=tmpfs
else
  echo "run-spanning: cannot mount a tmpfs here; the drive will not fill" >&2
  rm -rf "${disk:?}"/* "$disk"/.windows-label
fi

kv_wine_up
ln -sfn "$disk" "$WINEPREFIX/dosdevices/a:"
wine reg add 'HKLM\Software\Wine\Drives' /v a: /t REG_SZ /d floppy /f </dev/null >/dev/null 2>&1
kv_wine_down
kv_wine_up

KV_SPAN_DRIVE=A: KV_SPAN_FULL=$full wine "$program" --gtest_filter="${KV_SPAN_FILTER:-SaveSpanning.*}" 2>&1 | tee "$work/tests.log"
status=${PIPESTATUS[0]}
if ((status == 0)) && [[ $full == tmpfs ]] && grep -q '^\[  SKIPPED \]' "$work/tests.log"; then
  echo "run-spanning: a test was skipped although the drive fills" >&2
  status=1
fi
exit "$status"
