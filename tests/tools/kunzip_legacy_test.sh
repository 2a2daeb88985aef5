#!/usr/bin/env bash
# kunzip -t over the archives of the older methods: the reduce and implode decoders
# read their matches back from the output, which -t never writes to a file.
#   kunzip_legacy_test.sh KUNZIP LEGACY_FIXTURES [RUNNER]
set -uo pipefail
kunzip=$(realpath "${1:?usage: kunzip_legacy_test.sh KUNZIP LEGACY [RUNNER]}") || exit 1
legacy=$(realpath "${2:?}") || exit 1
runner=${3:-}
status=0
for archive in "$legacy"/*.ZIP "$legacy"/*.zip; do
  path=$archive
  if [[ -n $runner ]]; then
    path="Z:$archive"
    out=$("$runner" "$kunzip" -t "$path" </dev/null 2>&1)
  else
    out=$("$kunzip" -t "$path" </dev/null 2>&1)
  fi
  rc=$?
  if [[ $rc != 0 ]]; then
    echo "FAIL: kunzip -t $(basename "$archive"): exit status $rc" >&2
    echo "$out" >&2
    status=1
  fi
done

# Each method is named as UnZip names it while extracting.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for case in "HWSHRINK.ZIP unshrinking" "HWREDUCE.ZIP unreducing" "HWIMPODE.ZIP exploding"; do
  read -r archive verb <<<"$case"
  if [[ -n $runner ]]; then
    out=$("$runner" "$kunzip" -o -d "Z:$work" "Z:$legacy/$archive" </dev/null 2>&1)
  else
    out=$("$kunzip" -o -d "$work" "$legacy/$archive" </dev/null 2>&1)
  fi
  if ! grep -q "^ *$verb: .*TESTDAT1.TXT" <<<"$out"; then
    echo "FAIL: kunzip $archive: no \"$verb\" line" >&2
    echo "$out" >&2
    status=1
  fi
done
exit $status
