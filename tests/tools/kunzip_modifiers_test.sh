#!/usr/bin/env bash
# UnZip's modifiers side by side with this machine's unzip, on archives made here: text
# conversion (-a, -aa, -b), the names (-L, -LL, -U, -UU, bytes in no encoding), times
# (-D, -DD), owners and special bits (-X, -K) and the pager (-M). Where kunzip is safer
# than unzip on purpose, the row says so.
#   kunzip_modifiers_test.sh KUNZIP [RUNNER]
# RUNNER runs KUNZIP (scripts/wine-run.sh for kunzip.exe); paths then get a Z: drive.
set -uo pipefail
kunzip=${1:?usage: kunzip_modifiers_test.sh KUNZIP [RUNNER]}
runner=${2:-}
kunzip=$(realpath "$kunzip") || exit 1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd) || exit 1
[[ -n $runner ]] && { runner=$(realpath "$runner") || exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
unset UNZIP UNZIPOPT
# unzip escapes a Unicode Path field's name unless the locale is UTF-8.
export LC_ALL=C.UTF-8
source "$here/kunzip_lib.sh"

uz() {
  unzip "$@" </dev/null >"$work/uout" 2>"$work/uerr"
  urc=$?
}
# kunzip with its bytes kept, carriage returns too, natively; kunzip.exe's lines lose
# their CR, as kz takes them.
kz_bytes() {
  if [[ -n $runner ]]; then
    kz "$@"
  else
    "$kunzip" "$@" </dev/null >"$work/out" 2>"$work/err"
    rc=$?
  fi
}

# Fixtures. t.txt is marked text by zip, b.bin and zero.txt (a NUL in it) binary.
printf 'one\r\ntwo\nthree\r\r\nfour\rfive\n' >t.txt
head -c 3000 /dev/urandom >b.bin
printf 'x\0y\r\n' >zero.txt
touch -t 202001020304.06 t.txt b.bin zero.txt
zip -q -X text.zip t.txt b.bin zero.txt
zip -q -X -l deflated.zip t.txt
python3 - <<'PY'
import struct, zipfile, zlib
when = (2020, 1, 2, 3, 4, 6)
def info(name, host=3, mode=None, extra=b"", text=False):
    i = zipfile.ZipInfo(name, when)
    i.create_system = host
    if mode is not None:
        i.external_attr = mode << 16
    i.extra = extra
    i.internal_attr = 1 if text else 0
    return i
# Marked text, with ^Z (dropped natively) and a CR LF split across nothing in particular.
with zipfile.ZipFile("ctrlz.zip", "w") as z:
    z.writestr(info("dos.txt", text=True), b"a\x1ab\r\nc\rd\n" * 50000)
# An upper-case name from every system UnZip knows; -L lowers those of upper-case-only ones.
with zipfile.ZipFile("hosts.zip", "w") as z:
    z.writestr(info("FAT/", 0), b"")
    z.writestr(info("FAT/Mixed.Txt", 0), b"m")
    for host in range(20):
        z.writestr(info("H%02d/A.TXT" % host, host), b"x")
# A Unicode Path field (whose name -U escapes and -UU ignores) beside a name marked UTF-8.
with zipfile.ZipFile("unicode.zip", "w") as z:
    z.writestr(info("caf\u00e9.txt"), b"e")
    raw = b"naive.txt"
    name = "na\u00efve\U0001F600.txt".encode()
    field = struct.pack("<HHBI", 0x7075, 5 + len(name), 1, zlib.crc32(raw)) + name
    z.writestr(info("naive.txt", extra=field), b"g")
# Modes and owners (Info-ZIP's "ux" field) of entries made on Unix.
def ux(uid, gid):
    return struct.pack("<HHBBIBI", 0x7875, 11, 1, 4, uid, 4, gid)
with zipfile.ZipFile("modes.zip", "w") as z:
    z.writestr(info("d/", mode=0o042775, extra=ux(1234, 5678)), b"")
    z.writestr(info("d/suid-owned", mode=0o104755, extra=ux(1234, 5678)), b"a")
    z.writestr(info("d/suid-root", mode=0o104755, extra=ux(0, 0)), b"b")
    z.writestr(info("d/sgid-none", mode=0o102755), b"c")
    z.writestr(info("d/sticky", mode=0o101777, extra=ux(1234, 5678)), b"d")
    z.writestr(info("plain", mode=0o100640, extra=ux(4321, 8765)), b"e")
PY
# A name in no encoding, with a control character: shown as its bytes, as unzip shows it.
mkdir -p raw && printf 'r' >"raw/$(printf 'r\xe9\x01z')" && touch -t 202001020304.06 raw/* && (cd raw && zip -q -X ../raw.zip ./*)

# Standard output and status of listings, tests and -p/-c, byte for byte. Natively only
# where the text is converted: kunzip.exe's lines end with CR LF.
while IFS='|' read -r where args; do
  [[ $where == native && -n $runner ]] && continue
  eval "set -- $args"
  kz_bytes "$@"
  uz "$@"
  [[ $rc == "$urc" ]] && cmp -s "$work/out" "$work/uout" ||
    fail "kunzip $args: status $rc, unzip's $urc:
$(diff "$work/uout" "$work/out" | head -8)"
done <<'EOF'
both|-L -l hosts.zip
both|-L -v hosts.zip
both|-LL -l hosts.zip
both|-LL --L -l hosts.zip
both|-L -lqq hosts.zip
both|-L -l hosts.zip 'h0*' 'fat/*'
both|-L -t hosts.zip
both|-L -l text.zip
both|-U -l unicode.zip
both|-UU -l unicode.zip
both|-UU -v unicode.zip 'naive*'
both|-U -t unicode.zip 'na#U00ef*'
both|-l unicode.zip
both|-a -t text.zip
native|-a -c text.zip b.bin
native|-a -c text.zip
native|-aa -p text.zip
native|-aa --a -c text.zip
native|-a -p ctrlz.zip
native|-ab -p text.zip t.txt
native|-l raw.zip
native|-v raw.zip
native|-Z1 raw.zip
native|-t raw.zip
EOF
# A mask typed with the stored byte matches it.
if [[ -z $runner ]]; then
  kz -Z1 raw.zip "$(printf 'r\xe9*')"
  [[ $rc == 0 && $(cat "$work/out") == "$(printf 'r\xe9^Az')" ]] || fail "raw mask: $(cat -v "$work/out") (status $rc)"
fi

# The files an extraction writes: the lines, the status, the names and bytes, and, where
# the system keeps them, modes and owners; "old" for a time that is the entry's, "new"
# for one the extraction gave. kunzip.exe's text files end their lines with CR LF (and
# keep ^Z), so unzip's are made so before they are compared. Rows marked "safer": kunzip
# keeps setuid and setgid only where the file's owner or group is the one the archive
# records, and root's only under -X; unzip -K keeps them whoever owns the file.
# Modes and owners only of modes.zip: those of other systems' entries are another matter.
tree() {
  local format='%P %y %s %TY\n'
  [[ $2 == modes.zip ]] && format='%P %y %s %m %u:%g %TY\n'
  (cd "$1" && find . -mindepth 1 -printf "$format" | sort | awk '{ $NF = ($NF == 2020 ? "old" : "new"); print }')
}
while IFS='|' read -r where how args; do
  [[ $where == native && -n $runner ]] && continue
  eval "set -- $args"
  rm -rf k u && mkdir k u
  kz -d k "$@"
  uz -d u "$@"
  # The folders' names are as long, so the lines are padded alike.
  sed -i 's|\\|/|g; s|: k/|: u/|' "$work/out"
  [[ $rc == "$urc" ]] && cmp -s "$work/out" "$work/uout" ||
    fail "kunzip -d k $args: status $rc, unzip's $urc:
$(diff "$work/uout" "$work/out" | head -6)"
  if [[ -n $runner ]]; then
    # Modes, owners and sizes are not Windows'. Its text lines end with CR LF and keep
    # ^Z: unzip's converted files are made anew from the stored bytes so.
    (cd k && find . -mindepth 1 -printf '%P %y %TY\n' | sort) >"$work/ktree"
    (cd u && find . -mindepth 1 -printf '%P %y %TY\n' | sort) >"$work/utree"
    rm -rf want && cp -a u want
    [[ $args == *-a* && $args != *-b* ]] && python3 - "${@: -1}" "$([[ $args == *-aa* ]] && echo all)" <<'PY'
import re, sys, zipfile
for i in zipfile.ZipFile(sys.argv[1]).infolist():
    if i.is_dir() or not (sys.argv[2] == "all" or i.internal_attr & 1):
        continue
    data = zipfile.ZipFile(sys.argv[1]).read(i)
    open("want/" + i.filename, "wb").write(re.sub(rb"\r\n|\r|\n", b"\r\n", data))
PY
  else
    tree k "${@: -1}" >"$work/ktree"
    tree u "${@: -1}" >"$work/utree"
    rm -rf want && ln -s u want
  fi
  diff -r want k >"$work/bytes" 2>&1 || fail "kunzip $args: bytes differ: $(head -3 "$work/bytes")"
  [[ $how == safer ]] && continue
  cmp -s "$work/ktree" "$work/utree" || fail "kunzip $args: files differ from unzip's:
$(diff "$work/utree" "$work/ktree" | head -8)"
done <<'EOF'
both|same|-a text.zip
both|same|-aa text.zip
both|same|-a deflated.zip
native|same|-a ctrlz.zip
both|same|-a -b text.zip
both|same|-L hosts.zip
both|same|-LL hosts.zip
both|same|-U unicode.zip
both|same|-UU unicode.zip
both|same|-D modes.zip
both|same|-DD modes.zip
native|same|modes.zip
native|same|-X modes.zip
native|safer|-K modes.zip
native|safer|-XK modes.zip
EOF
# The safer rows, by themselves: what kunzip gives each entry of modes.zip.
if [[ -z $runner && $(id -u) == 0 ]]; then
  while IFS='|' read -r args want; do
    rm -rf k && mkdir k
    kz -d k $args modes.zip
    got=$(cd k && for f in d d/sgid-none d/sticky d/suid-owned d/suid-root plain; do stat -c '%n %a %u:%g' "$f"; done | tr '\n' ',')
    [[ $got == "$want" ]] || fail "kunzip $args modes.zip: $got, expected $want"
  done <<'EOF'
-K|d 775 0:0,d/sgid-none 755 0:0,d/sticky 1777 0:0,d/suid-owned 755 0:0,d/suid-root 755 0:0,plain 640 0:0,
-XK|d 2775 1234:5678,d/sgid-none 755 0:0,d/sticky 1777 1234:5678,d/suid-owned 4755 1234:5678,d/suid-root 4755 0:0,plain 640 4321:8765,
EOF
fi

# -M: through $PAGER when standard output is a terminal, as it is under script; straight
# out otherwise.
if [[ -z $runner ]] && command -v script >/dev/null; then
  PAGER="sed s/^/paged:/" script -qec "$kunzip -M -l text.zip" /dev/null >"$work/tty" 2>&1
  [[ $(tr -d '\r' <"$work/tty" | grep -c '^paged:') == 8 ]] || fail "-M on a terminal: $(head -3 "$work/tty")"
  PAGER="sed s/^/paged:/" kz -M -l text.zip
  [[ $rc == 0 ]] && ! grep -q paged: "$work/out" && grep -q 't.txt$' "$work/out" || fail "-M off a terminal: $(head -3 "$work/out")"
fi

if ((failures > 0)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "kunzip modifiers: all checks passed"
