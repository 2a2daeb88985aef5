#!/usr/bin/env bash
# kunzip over sets that Info-ZIP zip -s splits into files side by side (x.z01 ...
# x.zip), made here: every piece is read with standard input closed and no disk
# asked for, extraction gives what unzip gives from the set made whole again, and a
# piece that is not there is named.
#   kunzip_split_test.sh KUNZIP [RUNNER]
# RUNNER runs KUNZIP (scripts/wine-run.sh for kunzip.exe); paths then get a Z: drive.
# Exits 77 (skipped) without zip and unzip.
set -uo pipefail
kunzip=$(realpath "${1:?usage: kunzip_split_test.sh KUNZIP [RUNNER]}") || exit 1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd) || exit 1
runner=${2:-}
[[ -n $runner ]] && { runner=$(realpath "$runner") || exit 1; }
if ! command -v zip >/dev/null || ! command -v unzip >/dev/null; then
  echo "kunzip_split_test: Info-ZIP zip or unzip is not installed; skipped"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0

source "$here/kunzip_lib.sh" || exit 1

# kunzip.exe under Wine shows a disk prompt also without a terminal; natively one
# would end in a wrong disk, the same file offered again.
no_prompt() {
  grep -qi 'insert' "$work/out" "$work/err" && fail "$1: a disk was asked for: $(grep -hi 'insert' "$work/out" "$work/err" | head -2)"
}

# Three sets: -s 100k over a few MB (some 30 pieces), -s 64k over the same, and
# -s 64k over 7 MB (over a hundred pieces, m.z100 among them).
mkdir -p src/docs big
python3 - <<'PY'
import random
r = random.Random(3)
words = [b"korvane", b"split", b"piece", b"\n"]
open("src/readme.txt", "wb").write(b" ".join(r.choice(words) for _ in range(200000)))
open("src/docs/noise.bin", "wb").write(r.randbytes(2500000))
open("src/docs/small.txt", "wb").write(b"small\n")
open("big/big.bin", "wb").write(r.randbytes(7000000))
PY
find src big -exec touch -t 202405060708.10 {} +
mkdir -p a b m
(cd src && zip -q -r -s 100k ../a/x.zip .) || fail "zip -s 100k"
(cd src && zip -q -r -s 64k ../b/y.zip .) || fail "zip -s 64k"
(cd big && zip -q -s 64k ../m/m.zip big.bin) || fail "zip -s 64k, 7 MB"
[[ -f m/m.z100 && -f b/y.z20 && -f a/x.z10 ]] || fail "the sets have fewer pieces than meant: $(ls a b m | wc -l)"

# -t with standard input closed.
for set in a/x.zip b/y.zip m/m.zip; do
  kz -t "$(p "$work/$set")"
  expect_rc 0 "-t $set"
  grep -q '^No errors detected in compressed data of ' "$work/out" || fail "-t $set: $(tail -2 "$work/out")"
  no_prompt "-t $set"
done

# Extraction, against unzip of the set made whole (zip -s 0). zip 3.0 makes a 64k set
# whole wrongly (two pieces of each entry), so those are held against the sources.
zip -q -s 0 a/x.zip --out whole.zip && unzip -q whole.zip -d ref-a || fail "zip -s 0 and unzip of a/x.zip"
for case in "a/x.zip ref-a" "b/y.zip src" "m/m.zip big"; do
  read -r set ref <<<"$case"
  rm -rf got
  kz -q -d "$(p "$work/got")" "$(p "$work/$set")"
  expect_rc 0 "extracting $set"
  no_prompt "extracting $set"
  diff -r "$ref" got >"$work/diff" 2>&1 || fail "$set: trees differ from $ref: $(head -5 "$work/diff")"
done

# Opened at its first piece; names in upper case (zip names the pieces of X.ZIP X.z01,
# a set copied from DOS has X.Z01); under Wine also a path with backslashes.
mkdir -p upper mixed
for f in a/*; do
  n=$(basename "$f")
  cp "$f" "upper/${n^^}"
  [[ $n == x.zip ]] && cp "$f" mixed/X.ZIP || cp "$f" "mixed/X${n:1}"
done
opened=("a/x.z01" "upper/X.ZIP" "mixed/X.ZIP" "upper/X.Z01")
for set in "${opened[@]}"; do
  kz -t "$(p "$work/$set")"
  expect_rc 0 "-t $set"
  no_prompt "-t $set"
done
if [[ -n $runner ]]; then
  kz -t "$(p "$work/a/x.zip" | tr / '\\')"
  expect_rc 0 "-t with a backslashed path"
fi

# A missing middle piece: named in the error, not asked for, and the entries that do
# not need it still pass.
mkdir -p miss && cp a/* miss/ && rm miss/x.z05
kz -t "$(p "$work/miss/x.zip")"
expect_rc 1 "-t without x.z05"
no_prompt "-t without x.z05"
grep -q '^kunzip: docs/noise.bin: Cannot read the split archive - its piece x.z05 (disk 5 of [0-9]*) is missing$' "$work/err" ||
  fail "missing x.z05 not named: $(head -3 "$work/err")"
grep -q 'testing: readme.txt *OK' "$work/out" || fail "readme.txt did not pass without x.z05: $(head -3 "$work/out")"

if ((failures > 0)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "kunzip split sets: all checks passed"
