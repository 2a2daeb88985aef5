#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's prefix and passes its exit status
# through: the cross-compiling emulator of the win32 build (CTest, test discovery).
#   scripts/wine-run.sh prog.exe [args...]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
kv_wine_up
exec wine "$@"
