#!/usr/bin/env bash
# Opens the program: builds it, lays it out beside its archives and starts it under Wine
# (scripts/run.d/demo.sh, which also does the set-up on a fresh machine).
#   scripts/run.sh [translation]
set -euo pipefail
demo=$(cd "$(dirname "$0")" && pwd)/run.d/demo.sh
if [[ -x $demo ]]; then
  exec "$demo" "$@"
fi
echo "run: the program is not built yet (scripts/run.d/demo.sh is missing)" >&2
exit 1
