#!/usr/bin/env bash
# Runs the built kunzip against archives made by Info-ZIP zip (tests/fixtures/make.d/
# kunzip.sh) and compares it with Info-ZIP unzip: the files, their bytes and
# modification times, the -v and -t reports, and the exit status of each case.
# kunzip_options_test.sh compares the options one by one.
#   kunzip_test.sh KUNZIP FIXTURES [RUNNER]
# RUNNER runs KUNZIP (scripts/wine-run.sh for kunzip.exe); paths then get a Z: drive.
set -uo pipefail
kunzip=${1:?usage: kunzip_test.sh KUNZIP FIXTURES [RUNNER]}
fx=${2:?usage: kunzip_test.sh KUNZIP FIXTURES [RUNNER]}/kunzip
mx=$2/methods
px=$2/ppmd
runner=${3:-}
kunzip=$(realpath "$kunzip") && fx=$(realpath "$fx") && mx=$(realpath "$mx") && px=$(realpath "$px") || exit 1
[[ -n $runner ]] && { runner=$(realpath "$runner") || exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0

source "$(dirname "${BASH_SOURCE[0]}")/kunzip_lib.sh"

# Files with their modification times, one a line, and the folders.
stamps() { (cd "$1" && find . -type f -printf '%P %T@\n' | sort); }
folders() { (cd "$1" && find . -mindepth 1 -type d -printf '%P\n' | sort); }

same_tree() {
  local ref=$1 got=$2 what=$3
  diff -r "$ref" "$got" >"$work/diff" 2>&1 || fail "$what: trees differ: $(head -5 "$work/diff")"
  [[ $(stamps "$ref") == "$(stamps "$got")" ]] || fail "$what: modification times differ:
$(diff <(stamps "$ref") <(stamps "$got") | head -6)"
  [[ $(folders "$ref") == "$(folders "$got")" ]] || fail "$what: folders differ"
}

# Extraction: the same tree as unzip's.
for case in "plain.zip" "stored.zip" "secret.zip open sesame"; do
  read -r archive password <<<"$case"
  rm -rf ref got
  pw=()
  [[ -n $password ]] && pw=(-P "$password")
  unzip -q "${pw[@]}" -d ref "$fx/$archive" || fail "$archive: unzip failed"
  kz -o -q "${pw[@]}" -d "$(p "$work/got")" "$(p "$fx/$archive")"
  expect_rc 0 "$archive"
  [[ -s $work/out ]] && fail "$archive: -q printed $(head -c 200 "$work/out")"
  same_tree ref got "$archive"
done

# Masks and -j.
rm -rf ref got
unzip -q -d ref "$fx/plain.zip" '*.txt'
kz -o -q -d "$(p "$work/got")" "$(p "$fx/plain.zip")" '*.txt'
expect_rc 0 "mask *.txt"
diff -r ref got >/dev/null 2>&1 || fail "mask *.txt: trees differ: $(diff -r ref got 2>&1 | head -3)"
rm -rf ref got
unzip -q -j -d ref "$fx/plain.zip"
kz -o -q -j -d "$(p "$work/got")" "$(p "$fx/plain.zip")"
expect_rc 0 "-j"
same_tree ref got "-j"

# -v agrees with unzip -v on names, lengths, sizes, ratios and CRC-32s, and on the
# totals.
listing() { awk '$1 ~ /^[0-9]+$/ && NF >= 8 { n = $8; for (i = 9; i <= NF; i++) n = n " " $i; print $1, $3, $4, $7, n }'; }
for archive in plain.zip stored.zip secret.zip; do
  kz -v "$(p "$fx/$archive")"
  expect_rc 0 "-v $archive"
  mine=$(listing <"$work/out")
  theirs=$(unzip -v "$fx/$archive" | listing)
  [[ -n $mine && $mine == "$theirs" ]] || fail "-v $archive differs from unzip -v:
$(diff <(echo "$theirs") <(echo "$mine") | head -6)"
  total_mine=$(tail -1 "$work/out" | awk '{ print $1, $2, $3 }')
  total_theirs=$(unzip -v "$fx/$archive" | tail -1 | awk '{ print $1, $2, $3 }')
  [[ $total_mine == "$total_theirs" ]] || fail "-v $archive totals: $total_mine, unzip: $total_theirs"
done

# -v with masks lists only the entries they match, as unzip -v does.
kz -v "$(p "$fx/plain.zip")" '*.txt' noext
expect_rc 0 "-v with masks"
mine=$(listing <"$work/out")
theirs=$(unzip -v "$fx/plain.zip" '*.txt' noext | listing)
[[ -n $mine && $mine == "$theirs" ]] || fail "-v with masks differs from unzip -v:
$(diff <(echo "$theirs") <(echo "$mine") | head -6)"

# -t: the same entries pass as with unzip -t, and nothing is written.
passed() { sed -n 's/^ *testing: \(.*[^ ]\) \{1,\}OK$/\1/p' | grep -v '/$' | sort; }
for case in "plain.zip 0" "stored.zip 0" "badcrc.zip 2" "secret.zip 0 open sesame"; do
  read -r archive status password <<<"$case"
  pw=()
  [[ -n $password ]] && pw=(-P "$password")
  mkdir -p t && cd t || exit 1
  kz -t "${pw[@]}" "$(p "$fx/$archive")"
  cd .. || exit 1
  expect_rc "$status" "-t $archive"
  [[ -z $(ls -A t) ]] || fail "-t $archive wrote files"
  rm -rf t
  mine=$(passed <"$work/out")
  theirs=$(unzip -t "${pw[@]}" "$fx/$archive" | passed)
  [[ -n $mine && $mine == "$theirs" ]] || fail "-t $archive passes other entries than unzip -t:
$(diff <(echo "$theirs") <(echo "$mine") | head -6)"
done

# -t -q: only the summary, as unzip -tq prints it.
kz -t -q "$(p "$fx/plain.zip")"
expect_rc 0 "-t -q"
[[ $(wc -l <"$work/out") == 1 ]] && grep -q '^No errors detected in compressed data of ' "$work/out" ||
  fail "-t -q printed: $(head -c 300 "$work/out")"

# A failed entry: named with the engine's message on stderr, the others extracted.
rm -rf got
kz -o -q -d "$(p "$work/got")" "$(p "$fx/badcrc.zip")"
expect_rc 2 "badcrc.zip"
grep -q '^kunzip: readme.txt: Failed CRC Check$' "$work/err" || fail "badcrc.zip: stderr: $(cat "$work/err")"
[[ -e got/readme.txt ]] && fail "badcrc.zip: the bad entry was written"
[[ -f got/docs/guide.txt && -f got/noext ]] || fail "badcrc.zip: the good entries are missing"

# An archive of folders only: they are made, as unzip makes them.
mkdir -p dirsrc/a/b/c && (cd dirsrc && zip -q -r "$work/dirs.zip" a)
rm -rf got
kz -q -d "$(p "$work/got")" "$(p "$work/dirs.zip")"
expect_rc 0 "folders only"
[[ -d got/a/b/c ]] || fail "folders only: not made: $(cat "$work/err")"

# Nested entries without folder entries of their own, into the current folder and
# into a relative -d of two new levels.
mkdir -p nestsrc/x/y && printf 'nested\n' >nestsrc/x/y/z.txt && (cd nestsrc && zip -q -D "$work/nested.zip" x/y/z.txt)
rm -rf here && mkdir here && cd here || exit 1
kz "$(p "$work/nested.zip")"
expect_rc 0 "nested entry into the current folder"
[[ -z $runner ]] && ! grep -q ': x/y/z.txt *$' "$work/out" && fail "nested entry: shown as $(tail -1 "$work/out")"
kz -q -d new/sub "$(p "$work/nested.zip")"
expect_rc 0 "nested entry below a relative -d"
cd .. || exit 1
[[ -f here/x/y/z.txt && -f here/new/sub/x/y/z.txt ]] || fail "nested entry: not extracted: $(cat "$work/err")"

# -d / is the root, not the current folder: an entry under this work folder's path
# comes back where it was made.
mkdir -p rootsrc cwd && printf 'at the root\n' >rootsrc/file.txt
(cd / && zip -q "$work/root.zip" "${work#/}/rootsrc/file.txt") && rm rootsrc/file.txt
cd cwd || exit 1
kz -q -d / "$(p "$work/root.zip")"
cd .. || exit 1
expect_rc 0 "-d /"
[[ -f rootsrc/file.txt && ! -e cwd/${work#/} ]] || fail "-d /: extracted below the current folder"

# Overwriting: -n keeps, -o replaces, and without a terminal nothing is replaced.
rm -rf got && mkdir got && printf 'mine\n' >got/noext
kz -n -q -d "$(p "$work/got")" "$(p "$fx/plain.zip")" noext
expect_rc 0 "-n"
[[ $(cat got/noext) == mine ]] || fail "-n overwrote"
kz -q -d "$(p "$work/got")" "$(p "$fx/plain.zip")" noext
expect_rc 1 "no terminal"
[[ $(cat got/noext) == mine ]] || fail "overwrote without asking"
grep -q 'not overwritten' "$work/err" || fail "no terminal: says nothing: $(cat "$work/err")"
kz -o -q -d "$(p "$work/got")" "$(p "$fx/plain.zip")" noext
[[ $(cat got/noext) == "no extension here" ]] || fail "-o did not overwrite"

# Exit status of each kind of trouble. A download cut short gives back the entries
# before the cut (from their local headers); the one the cut runs through ends the
# archive early (51).
while read -r want args; do
  eval "set -- $args"
  kz "$@"
  expect_rc "$want" "kunzip $args"
done <<EOF
9 -t "$(p "$fx/notzip.zip")"
51 -t "$(p "$fx/truncated.zip")"
9 -t "$(p "$fx/missing.zip")"
11 -t "$(p "$fx/plain.zip")" 'nothing*'
11 -t "$(p "$fx/plain.zip")" noext 'nothing*'
11 -l "$(p "$fx/plain.zip")" 'nothing*'
81 -t "$(p "$fx/tokenized.zip")"
5 -t "$(p "$fx/secret.zip")"
82 -t -P wrong "$(p "$fx/secret.zip")"
0 --help
0 --version
10 -l -Z1 "$(p "$fx/plain.zip")"
10 -Z -v "$(p "$fx/plain.zip")"
0
EOF
kz -t "$(p "$fx/tokenized.zip")"
grep -q '^kunzip: noext: Cannot extract file - unsupported compression method$' "$work/err" ||
  fail "tokenized.zip: stderr: $(cat "$work/err")"

# An entry that declares 1 KB and inflates to 16 MiB: damaged data (2), stopped at
# the declared size, with the entry and the size named.
kz -t "$(p "$fx/bomb.zip")"
expect_rc 2 "-t bomb.zip"
grep -q '^kunzip: bomb.bin: Cannot extract file - its data run past the declared size of 1024 bytes: bomb.bin$' \
  "$work/err" || fail "bomb.zip: stderr: $(cat "$work/err")"
kz -p "$(p "$fx/bomb.zip")"
expect_rc 2 "-p bomb.zip"
[[ $(wc -c <"$work/out") == 1024 ]] || fail "bomb.zip: -p wrote $(wc -c <"$work/out") bytes, not 1024"

# Deflate64 (tests/fixtures/make.d/deflate64.sh): -v names the method as unzip -v
# does, and extraction gives unzip's files.
d64=$(realpath "$fx/../deflate64/d64-9.zip")
kz -v "$(p "$d64")"
expect_rc 0 "-v d64-9.zip"
mine=$(awk '$1 ~ /^[0-9]+$/ && NF >= 8 { print $2, $8 }' <"$work/out")
theirs=$(unzip -v "$d64" | awk '$1 ~ /^[0-9]+$/ && NF >= 8 { print $2, $8 }')
[[ $mine == *Def64N* && $mine == "$theirs" ]] || fail "-v d64-9.zip: methods differ from unzip -v:
$(diff <(echo "$theirs") <(echo "$mine") | head -6)"
rm -rf "$work/got64"
kz -o -q -d "$(p "$work/got64")" "$(p "$d64")"
expect_rc 0 "d64-9.zip"
diff -r "$(dirname "$d64")/ref-d64-9" "$work/got64" >"$work/diff" 2>&1 ||
  fail "d64-9.zip: trees differ: $(head -5 "$work/diff")"

# Names beyond ASCII (tests/fixtures/make.d/names.sh): marked UTF-8 by python and
# 7-Zip, or given by Unicode Path fields beside cp866 bytes, they extract under the
# names unzip gives, kunzip.exe's through the wide calls in a western-code-page prefix.
nx=$(dirname "$fx")/names
for archive in python.zip 7zz.zip unicodepath.zip; do
  rm -rf ref got
  unzip -q -d ref "$nx/$archive" 2>/dev/null || fail "$archive: unzip failed"
  kz -o -q -d "$(p "$work/got")" "$(p "$nx/$archive")"
  expect_rc 0 "$archive"
  same_tree ref got "$archive"
done
# Unmarked names go to the system as stored natively, the ANSI code page's text on
# Windows: only natively is that what unzip does with zip's Linux names.
if [[ -z $runner ]]; then
  rm -rf ref got
  unzip -q -d ref "$nx/infozip.zip"
  kz -o -q -d "$work/got" "$nx/infozip.zip"
  expect_rc 0 "infozip.zip"
  same_tree ref got "infozip.zip"
fi
# -O names the code page of unmarked names. This machine's unzip has no -O, so the
# reference is the tree the names stand for.
rm -rf ref got
mkdir -p "ref/ПАПКА" && printf 'cp866 text\n' >"ref/строки.txt" && printf 'hedgehog\n' >"ref/ПАПКА/Ёж.txt"
kz -o -q -O CP866 -d "$(p "$work/got")" "$(p "$nx/cp866.zip")"
expect_rc 0 "-O CP866"
diff -r ref got >/dev/null 2>&1 || fail "-O CP866: trees differ: $(diff -r ref got 2>&1 | head -3)"
kz -v -Ocp866 "$(p "$nx/cp866.zip")"
grep -q ' ПАПКА/Ёж.txt$' "$work/out" || fail "-v -O cp866: $(cat "$work/out")"
# The Unicode Path field wins over -O; a field with a stale CRC-32 does not.
rm -rf got
kz -o -q -O CP1252 -d "$(p "$work/got")" "$(p "$nx/unicodepath.zip")"
[[ -f got/строки.txt && -f got/old.txt ]] || fail "-O with Unicode Path fields: $(ls -R got)"
# Without -O the cp866 bytes are no UTF-8 natively: shown as they are stored, as unzip
# shows the bytes of a name in no encoding, never as replacement characters that a mask
# could not match. (unzip reads these, from MS-DOS, as CP437 turned into Latin-1.)
if [[ -z $runner ]]; then
  kz -v "$nx/cp866.zip"
  LC_ALL=C grep -q $'  \xE1\xE2\xE0\xAE\xAA\xA8.txt$' "$work/out" || fail "-v: cp866 bytes not as stored: $(cat -v "$work/out")"
  LC_ALL=C grep -q $'\xEF\xBF\xBD' "$work/out" && fail "-v: a replacement character for a stored byte"
  kz -Z1 "$nx/cp866.zip" $'\xE1*'
  [[ $rc == 0 && $(cat "$work/out") == $'\xE1\xE2\xE0\xAE\xAA\xA8.txt' ]] || fail "a mask of cp866 bytes: $(cat -v "$work/out") (status $rc)"
fi
kz -O KOI9 -v "$(p "$nx/cp866.zip")"
expect_rc 10 "-O with an unknown character set"
# Masks match the decoded names.
rm -rf got
kz -o -q -d "$(p "$work/got")" "$(p "$nx/python.zip")" 'папка/*'
expect_rc 0 "a Cyrillic mask"
[[ $(cd got && find . -type f) == "./папка/Ёлка.txt" ]] || fail "a Cyrillic mask: $(cd got && find . -type f)"

# Control characters in names: shown as carets as unzip shows them, never raw, and
# refused as file names, with a message, while the other entries extract.
rm -rf got
kz -o -d "$(p "$work/got")" "$(p "$nx/control.zip")"
expect_rc 1 "control characters"
[[ $(ls got) == ok.txt ]] || fail "control characters: made $(ls got | cat -v)"
grep -q 'red^\[\[31m.txt: .*control characters' "$work/err" || fail "control characters: $(cat -v "$work/err")"
grep -q 'two^Jlines.txt' "$work/err" || fail "line break: $(cat -v "$work/err")"
grep -q $'\x1b' "$work/out" "$work/err" && fail "an escape byte reached the terminal"
kz -v "$(p "$nx/control.zip")"
unzip -v "$nx/control.zip" | grep -o 'red^\[\[31m.txt' >"$work/unzip-shown"
grep -o 'red^\[\[31m.txt' "$work/out" | diff -q - "$work/unzip-shown" >/dev/null ||
  fail "-v: not shown as unzip shows it: $(cat -v "$work/out")"
grep -q $'\x1b' "$work/out" && fail "-v: an escape byte reached the terminal"

# Hostile archives. A long comment loads as unzip reads it; an archive whose comment
# holds a false end record loads its one entry (as 7zz reads it; unzip takes the
# false record and finds no entry). A zip bomb, and files that pass themselves off as
# further disks of their set, end at once with one message an entry, write nothing,
# leave no temporary file and keep the old file.
kz -t "$(p "$fx/longcomment.zip")"
expect_rc 0 "longcomment.zip"
[[ $(passed <"$work/out") == "$(unzip -t "$fx/longcomment.zip" | passed)" && -n $(passed <"$work/out") ]] ||
  fail "longcomment.zip: entries tested: $(passed <"$work/out" | head -3)"
kz -t "$(p "$fx/fakeend.zip")"
expect_rc 0 "fakeend.zip"
[[ $(passed <"$work/out") == inside.txt ]] || fail "fakeend.zip: entries tested: $(passed <"$work/out")"
kz -t "$(p "$fx/../reliability/bomb.zip")"
expect_rc 12 "bomb.zip"
[[ $(passed <"$work/out") == b/0000 ]] || fail "bomb.zip: entries passed: $(passed <"$work/out" | head -3)"
[[ $(grep -c '^kunzip: b/[0-9]*: Cannot extract file - .*(possible zip bomb): b/[0-9]*$' "$work/err") == 1999 ]] ||
  fail "bomb.zip: stderr: $(head -3 "$work/err")"
while read -r archive status message; do
  rm -rf hostile && mkdir hostile && printf 'mine\n' >hostile/a
  kz -o -d "$(p "$work/hostile")" "$(p "$fx/$archive")"
  expect_rc "$status" "$archive"
  # kunzip.exe under Wine shows the disk prompt also without a terminal.
  [[ $(grep -o 'kunzip: ' "$work/err" | wc -l) == 1 ]] && grep -q "kunzip: a: $message\$" "$work/err" ||
    fail "$archive: stderr: $(head -3 "$work/err")"
  [[ $(ls -A hostile) == a && $(cat hostile/a) == mine ]] || fail "$archive: left $(ls -A hostile)"
done <<EOF
lastdisk.zip 51 Invalid file - the archive ends inside an entry's data
nextdisk.zip 1 Wrong disk - this is not disk number 1 of the spanned disk set
EOF
rm -rf hostile && mkdir hostile
kz -d "$(p "$work/hostile")" "$(p "$fx/../reliability/bomb.zip")" b/0001 b/1999
expect_rc 12 "bomb.zip, two of its records"
[[ -z $(ls -A hostile) ]] || fail "bomb.zip: wrote $(ls -A hostile | head -3)"

# bzip2 and LZMA (tests/fixtures/make.d/methods.sh): -v names the methods as unzip -v
# does, and extraction gives the peer's files (unzip's for bzip2, 7zz's for LZMA).
methods() { awk '$1 ~ /^[0-9]+$/ && NF >= 8 { print $2, $8 }'; }
for archive in bzip2 lzma-eos; do
  kz -v "$(p "$mx/$archive.zip")"
  expect_rc 0 "-v $archive.zip"
  mine=$(methods <"$work/out")
  theirs=$(unzip -v "$mx/$archive.zip" | methods)
  [[ -n $mine && $mine == "$theirs" ]] || fail "-v $archive.zip: methods differ from unzip -v:
$(diff <(echo "$theirs") <(echo "$mine") | head -6)"
  rm -rf got
  kz -o -q -d "$(p "$work/got")" "$(p "$mx/$archive.zip")"
  expect_rc 0 "$archive.zip"
  diff -r "$mx/ref-$archive" got >"$work/diff" 2>&1 || fail "$archive.zip: trees differ: $(head -5 "$work/diff")"
done

# PPMd (tests/fixtures/make.d/ppmd.sh): listed as unzip -v lists it (which cannot
# extract it), tested, and extracted as 7zz extracts it.
for archive in ppmd-o6 ppmd-o16-cut ppmd-tiny; do
  kz -v "$(p "$px/$archive.zip")"
  expect_rc 0 "-v $archive.zip"
  mine=$(methods <"$work/out")
  theirs=$(unzip -v "$px/$archive.zip" | methods)
  [[ -n $mine && $mine == "$theirs" ]] || fail "-v $archive.zip: methods differ from unzip -v:
$(diff <(echo "$theirs") <(echo "$mine") | head -6)"
  kz -t "$(p "$px/$archive.zip")"
  expect_rc 0 "-t $archive.zip"
  rm -rf got
  kz -o -q -d "$(p "$work/got")" "$(p "$px/$archive.zip")"
  expect_rc 0 "$archive.zip"
  diff -r "$px/ref-$archive" got >"$work/diff" 2>&1 || fail "$archive.zip: trees differ: $(head -5 "$work/diff")"
done

# Progress: none off a terminal; a bar on one (native only: Wine's console differs).
kz -o -d "$(p "$work/got")" "$(p "$fx/plain.zip")"
grep -q '\[#' "$work/err" && fail "a progress bar without a terminal"
if [[ -z $runner ]]; then
  script -qec "$kunzip -o -d '$work/got' '$fx/plain.zip'" /dev/null >"$work/tty" 2>&1
  grep -q '\[####################\] 100%' "$work/tty" || fail "no progress bar on a terminal"
  script -qec "$kunzip -o -q -d '$work/got' '$fx/plain.zip'" /dev/null >"$work/tty" 2>&1
  grep -q '\[#' "$work/tty" && fail "a progress bar with -q"

  # Questions on a terminal: the password (asked once, then kept), and overwriting.
  printf 'open sesame\n' | script -qec "$kunzip -q -t '$fx/secret.zip'" /dev/null >"$work/tty" 2>&1
  rc=$?
  expect_rc 0 "password asked on a terminal"
  [[ $(grep -o 'password: ' "$work/tty" | wc -l) == 1 ]] || fail "password not asked once: $(cat "$work/tty")"
  printf 'bad\n%.0s' 1 2 3 4 5 6 7 8 9 | script -qec "$kunzip -q -t '$fx/secret.zip'" /dev/null >/dev/null 2>&1
  rc=$?
  expect_rc 82 "wrong passwords on a terminal"
  printf 'mine\n' >got/noext
  printf 'n\n' | script -qec "$kunzip -q -d '$work/got' '$fx/plain.zip' noext" /dev/null >"$work/tty" 2>&1
  grep -q 'replace .*noext?' "$work/tty" || fail "overwrite not asked: $(cat "$work/tty")"
  [[ $(cat got/noext) == mine ]] || fail "overwritten after answering n"
  printf 'y\n' | script -qec "$kunzip -q -d '$work/got' '$fx/plain.zip' noext" /dev/null >/dev/null 2>&1
  [[ $(cat got/noext) == "no extension here" ]] || fail "not overwritten after answering y"

  # Quitting at the disk prompt of the last entry, which starts on the first disk of
  # a set whose directory is read from the last. The last disk lies alone, as on a
  # floppy: with its pieces beside it no disk would be asked for.
  mkdir -p spansrc lone && printf 'small\n' >spansrc/small.txt
  head -c 150000 /dev/urandom >spansrc/big.bin
  (cd spansrc && zip -q -s 64k "$work/span.zip" small.txt big.bin)
  cp span.zip lone/span.zip
  printf 'q\n' | script -qec "$kunzip -q -d '$work/got' '$work/lone/span.zip' big.bin" /dev/null >"$work/tty" 2>&1
  rc=$?
  expect_rc 80 "quit at a disk prompt"
  grep -q 'Insert disk number 1' "$work/tty" || fail "disk not asked for: $(cat "$work/tty")"

  # Every disk of the set is reached under one name: at each prompt the next disk's
  # file is put in its place, as a floppy would be swapped.
  mkdir -p swap && cp span.z01 swap/d1 && cp span.z02 swap/d2 && cp span.zip swap/d3 && cp span.zip swap/set.zip
  mkfifo swap/in
  (cd swap && script -qfec "$kunzip -q -d got set.zip" log <in >/dev/null 2>&1; echo $? >rc) &
  exec 3>swap/in
  for disk in 1 2 3; do
    for _ in $(seq 1 300); do
      (($(grep -o 'Insert disk number' swap/log 2>/dev/null | wc -l) >= disk)) && break
      sleep 0.1
    done
    cp "swap/d$disk" swap/set.zip
    printf '\n' >&3
  done
  exec 3>&-
  wait
  [[ $(cat swap/rc) == 0 ]] || fail "spanned set: exit status $(cat swap/rc): $(tr '\r' '\n' <swap/log | tail -3)"
  [[ $(grep -o 'Insert disk number [0-9]' swap/log | tr -d '\n') == "Insert disk number 1Insert disk number 2Insert disk number 3" ]] ||
    fail "spanned set: disks asked for: $(grep -o 'Insert disk number [0-9]' swap/log)"
  cmp -s swap/got/big.bin spansrc/big.bin && cmp -s swap/got/small.txt spansrc/small.txt ||
    fail "spanned set: extracted files differ"
fi

if ((failures > 0)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "kunzip: all checks passed"
