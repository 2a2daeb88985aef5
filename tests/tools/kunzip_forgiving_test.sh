#!/usr/bin/env bash
# Archives with faults that UnZip forgives, read side by side with unzip (or 7zz): each
# case extracts the same tree with UnZip's exit status, and says what it forgave.
#   kunzip_forgiving_test.sh KUNZIP [RUNNER]
# RUNNER runs KUNZIP (scripts/wine-run.sh for kunzip.exe); paths then get a Z: drive.
set -uo pipefail
kunzip=${1:?usage: kunzip_forgiving_test.sh KUNZIP [RUNNER]}
runner=${2:-}
kunzip=$(realpath "$kunzip") || exit 1
[[ -n $runner ]] && { runner=$(realpath "$runner") || exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
source "$(dirname "${BASH_SOURCE[0]}")/kunzip_lib.sh"

# Each case: NAME.zip, made from a plain archive of two deflated files.
python3 - <<'EOF'
import random, struct, zipfile
r = random.Random(22)
files = {"a.txt": b"alpha " * 500, "dir/b.bin": bytes(r.randrange(256) for _ in range(3000))}
with zipfile.ZipFile("plain.zip", "w", zipfile.ZIP_DEFLATED) as z:
    for name, data in files.items():
        z.writestr(name, data)
plain = open("plain.zip", "rb").read()
end = plain.rfind(b"PK\x05\x06")
dir_at = struct.unpack_from("<I", plain, end + 16)[0]

def save(name, data):
    open(name + ".zip", "wb").write(data)

save("prefix", bytes(r.randrange(256) for _ in range(100)) + plain)
save("stub", b"MZ" + bytes(98) + plain)
save("gap", plain[:dir_at] + b"glued in " * 9 + plain[dir_at:])
# The comment's length says 50 bytes, 10 follow.
save("comment_cut", plain[:end + 20] + struct.pack("<H", 50) + b"0123456789")
# WinZip writes version 6.3 on plain deflated entries.
data = bytearray(plain)
pos = 0
while True:
    pos = data.find(b"PK\x01\x02", pos)
    if pos < 0:
        break
    struct.pack_into("<H", data, pos + 6, 63)
    local = struct.unpack_from("<I", data, pos + 42)[0]
    struct.pack_into("<H", data, local + 4, 63)
    pos += 4
save("version63", bytes(data))
EOF

# Each case against unzip, or against 7zz where unzip refuses the archive (for gap,
# unzip 6.0 looks for the entries where the glued bytes would put them and runs out of
# memory; version 6.3 it refuses as an unknown method), with kunzip's status. UnZip
# tells of a cut comment only where it shows the comment, so not under -q.
cases=("prefix unzip 1" "stub unzip 1" "gap 7zz 1" "comment_cut unzip 0" "version63 7zz 0")
for c in "${cases[@]}"; do
  read -r name peer status <<<"$c"
  rm -rf "ref-$name" "k-$name"
  if [[ $peer == unzip ]]; then
    unzip -q -o "$name.zip" -d "ref-$name" >/dev/null 2>&1
    urc=$?
    [[ $urc == "$status" ]] || fail "$name: unzip's status is $urc, not $status"
  else
    # 7zz extracts the gap case with a warning of its own ("headers error") and status 2.
    7zz x -y -o"ref-$name" "$name.zip" >/dev/null 2>&1
    [[ -d ref-$name ]] || fail "$name: 7zz extracted nothing"
  fi
  kz -q -o -d "$(p "$work/k-$name")" "$(p "$work/$name.zip")"
  [[ $rc == "$status" ]] || fail "$name: exit status $rc, expected $status; stderr: $(head -c 300 "$work/err")"
  diff -r "ref-$name" "k-$name" >/dev/null 2>&1 || fail "$name: the files differ from $peer's"
  kz -t -q "$(p "$work/$name.zip")"
  [[ $rc == "$status" ]] || fail "$name -t: exit status $rc, expected $status"
done

# What was forgiven, in UnZip's words.
kz -l "$(p "$work/prefix.zip")"
grep -q "100 extra bytes at beginning or within zipfile" "$work/err" ||
  fail "prefix: no warning: $(head -c 300 "$work/err")"
kz -l "$(p "$work/comment_cut.zip")"
expect_rc 1 "comment_cut -l"
grep -q "caution:  zipfile comment truncated" "$work/err" ||
  fail "comment_cut: no caution: $(head -c 300 "$work/err")"

# Local headers and directory records that disagree, end records whose counts and
# sizes the directory does not bear out, file comments of a wrong length, a single
# file that numbers its disk, each against unzip: the same status, the same files
# (where an entry fails its check unzip keeps what it wrote and kunzip writes nothing,
# so only the other entries are compared then).
python3 - <<'EOF'
import io, struct, zipfile, zlib
A = b"alpha " * 500
B = bytes((i * 7 + 3) % 256 for i in range(3000))

def base(method=zipfile.ZIP_DEFLATED):
    bio = io.BytesIO()
    with zipfile.ZipFile(bio, "w", method) as z:
        z.writestr("a.txt", A)
        z.writestr("b.bin", B)
    return bytearray(bio.getvalue())

def first(d):
    c = d.find(b"PK\x01\x02")
    return c, struct.unpack_from("<I", d, c + 42)[0]

# Fields: (offset in the local header, in the directory record, format).
FIELDS = {"flags": (6, 8, "<H"), "method": (8, 10, "<H"), "crc": (14, 16, "<I"),
          "csize": (18, 20, "<I"), "usize": (22, 24, "<I")}

def changed(name, header, field, fn, method=zipfile.ZIP_DEFLATED):
    d = base(method)
    c, l = first(d)
    lo, co, fmt = FIELDS[field]
    at = l + lo if header == "L" else c + co
    struct.pack_into(fmt, d, at, fn(struct.unpack_from(fmt, d, at)[0]))
    open(name + ".zip", "wb").write(d)

changed("dir_stored", "C", "method", lambda v: 0)
changed("local_stored", "L", "method", lambda v: 0)
changed("dir_crc", "C", "crc", lambda v: v ^ 1)
changed("local_crc", "L", "crc", lambda v: v ^ 1)
changed("dir_csize", "C", "csize", lambda v: v - 10)
changed("local_csize", "L", "csize", lambda v: v - 10)
changed("local_csize_long", "L", "csize", lambda v: v + 100)
changed("local_usize", "L", "usize", lambda v: v - 10)
changed("stored_usize", "L", "usize", lambda v: v - 10, zipfile.ZIP_STORED)
changed("local_encrypted", "L", "flags", lambda v: v | 1)
changed("local_utf8", "L", "flags", lambda v: v | 0x800)
d = base()
c, l = first(d)
d[l + 30:l + 35] = b"x.txt"
open("local_name.zip", "wb").write(d)
d = base()
c, l = first(d)
d[c + 46:c + 51] = b"x.txt"
open("dir_name.zip", "wb").write(d)

plain = base()
end = plain.rfind(b"PK\x05\x06")
def ended(name, fn):
    d = bytearray(plain)
    fn(d)
    open(name + ".zip", "wb").write(d)
ended("count_low", lambda d: struct.pack_into("<HH", d, end + 8, 1, 1))
ended("count_high", lambda d: struct.pack_into("<HH", d, end + 8, 5, 5))
ended("count_disk", lambda d: struct.pack_into("<H", d, end + 8, 7))
ended("dirsize_short", lambda d: struct.pack_into("<I", d, end + 12, struct.unpack_from("<I", d, end + 12)[0] - 20))
ended("fcomment_long", lambda d: struct.pack_into("<H", d, first(d)[0] + 32, 10))
def numbered(d, entries_disk):
    struct.pack_into("<HH", d, end + 4, 3, 3)
    at = 0
    while (at := d.find(b"PK\x01\x02", at)) >= 0:
        struct.pack_into("<H", d, at + 34, entries_disk)
        at += 4
ended("disk3", lambda d: numbered(d, 3))
# A zip64 end record (the end record's counts its markers) that counts 5 entries.
dir_size, dir_at = struct.unpack_from("<II", plain, end + 12)
z64 = struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, 5, 5, dir_size, dir_at)
locator = struct.pack("<IIQI", 0x07064B50, 0, end, 1)
tail = bytearray(plain[end:])
struct.pack_into("<HH", tail, 8, 0xFFFF, 0xFFFF)
open("zip64_count.zip", "wb").write(bytes(plain[:end]) + z64 + locator + bytes(tail))
ended("disk3_entries0", lambda d: numbered(d, 0))

# More than 65,535 entries and no zip64 records: the count wrapped at 16 bits, or wrong.
def many(name, count):
    parts, records, offset = [], [], 0
    for i in range(65537):
        n = b"f%d" % i
        local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 10, 0, 0, 0, 0x21, 0x8CDC1683, 1, 1, len(n), 0) + n + b"x"
        records.append(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 10, 0, 0, 0, 0x21, 0x8CDC1683, 1, 1,
                                   len(n), 0, 0, 0, 0, 0, offset) + n)
        parts.append(local)
        offset += len(local)
    directory = b"".join(records)
    tail = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, len(directory), offset, 0)
    open(name + ".zip", "wb").write(b"".join(parts) + directory + tail)
many("wrapped", 1)
many("wrapped_wrong", 2)

# "dir\file.txt" made on MS-DOS and on Unix.
def host(name, system):
    n, data = b"dir\\file.txt", b"x\n"
    crc = zlib.crc32(data)
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0, 0x21, crc, 2, 2, len(n), 0) + n + data
    record = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, system << 8 | 20, 20, 0, 0, 0, 0x21, crc, 2, 2,
                         len(n), 0, 0, 0, 0, 0, 0) + n
    tail = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(record), len(local), 0)
    open(name + ".zip", "wb").write(local + record + tail)
host("backslash_dos", 0)
host("backslash_unix", 3)
EOF

# name status [mode] [sound entries, where one fails] [unzip's status where it differs];
# mode x extracts, l lists. Data may end at either header's uncompressed size
# (local_usize, stored_usize); where they run past the size, kunzip fails the entry (2)
# and writes nothing of it, where unzip writes what the data hold (local_stored).
cases=(
  "dir_stored 0 x" "local_stored 2 x b.bin" "dir_crc 0 x" "local_crc 2 x b.bin" "dir_csize 0 x"
  "local_csize 2 x b.bin" "local_csize_long 0 x" "local_usize 0 x" "stored_usize 1 x"
  "local_encrypted 0 x"
  "local_utf8 1 x" "local_name 1 x" "dir_name 1 x" "count_low 3 x" "count_high 3 x" "count_disk 0 x"
  "zip64_count 3 x" "dirsize_short 2 x" "fcomment_long 3 x" "disk3 1 x" "disk3_entries0 1 x" "wrapped 0 l" "wrapped_wrong 3 l"
  "backslash_dos 1 x" "backslash_unix 0 x"
)
for c in "${cases[@]}"; do
  read -r name status mode sound peer <<<"$c"
  rm -rf "ref-$name" "k-$name"
  if [[ $mode == l ]]; then
    unzip -l "$name.zip" >/dev/null 2>&1
    urc=$?
    kz -l "$(p "$work/$name.zip")"
  else
    unzip -o "$name.zip" -d "ref-$name" </dev/null >/dev/null 2>&1
    urc=$?
    kz -q -o -d "$(p "$work/k-$name")" "$(p "$work/$name.zip")"
  fi
  [[ $urc == "${peer:-$status}" ]] || fail "$name: unzip's status is $urc, not ${peer:-$status}"
  [[ $rc == "$status" ]] || fail "$name: exit status $rc, expected $status; stderr: $(head -c 300 "$work/err")"
  [[ $mode == l ]] && continue
  if [[ $name == backslash_unix && -n $runner ]]; then
    # A backslash is no character of a Windows name: U+F05C stands for it there (as
    # Cygwin has it), which Wine writes as that character's bytes.
    [[ -f "k-$name/dir"$'\xef\x81\x9c'"file.txt" ]] || fail "$name: wrote $(cd "k-$name" && find . -type f)"
  elif [[ -z $sound ]]; then
    diff -r "ref-$name" "k-$name" >/dev/null 2>&1 || fail "$name: the files differ from unzip's"
  else
    cmp -s "ref-$name/$sound" "k-$name/$sound" || fail "$name: $sound differs from unzip's"
    [[ $(ls "k-$name") == "$sound" ]] || fail "$name: kunzip wrote $(ls "k-$name")"
  fi
done

# What was forgiven, in UnZip's words.
while IFS='|' read -r name text; do
  kz -o -d "$(p "$work/k-$name")" "$(p "$work/$name.zip")"
  grep -qF "$text" "$work/err" || fail "$name: no \"$text\": $(head -c 300 "$work/err")"
done <<'EOF'
local_name|a.txt:  mismatching "local" filename (x.txt),
local_utf8|mismatch between local and central GPF bit 11 ("UTF-8"),
stored_usize|a.txt:  ucsize 2990 <> csize 3000 for STORED entry
count_low|error:  expected central file header signature not found (file #3).
zip64_count|error:  expected central file header signature not found (file #3).
fcomment_long|error:  expected central file header signature not found (file #2).
dirsize_short|20 extra bytes at beginning or within zipfile
dirsize_short|reported length of central directory is
disk3|zipfile claims to be last disk of a multi-part archive;
backslash_dos|appears to use backslashes as path separators
EOF

# A test's last line says what UnZip's says: an error for a directory it finds damaged
# as it walks it, a warning-error for headers that disagree, none for a wrong size.
for name in local_name local_utf8 count_low zip64_count fcomment_long dirsize_short disk3 local_crc; do
  peer=$(unzip -t "$name.zip" </dev/null 2>/dev/null | tail -1)
  kz -t "$(p "$work/$name.zip")"
  mine=$(tail -1 "$work/out")
  [[ ${mine%% in *} == "${peer%% in *}" ]] || fail "$name -t: \"$mine\", where unzip says \"$peer\""
done

# Names in the double-byte code pages, decoded by -O as Python's codecs decode them:
# the listing and the files, in both builds.
python3 - <<'EOF'
import struct, zlib
names = {932: ("cp932", "表示/ソ十.txt"), 936: ("gbk", "中文/简体.txt"), 949: ("cp949", "한국어/파일.txt"),
         950: ("cp950", "繁體/許功.txt")}
for page, (codec, text) in names.items():
    n, data = text.encode(codec), b"x\n"
    crc = zlib.crc32(data)
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0, 0x21, crc, 2, 2, len(n), 0) + n + data
    record = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 0, 0, 0x21, crc, 2, 2, len(n), 0, 0, 0, 0, 0,
                         0) + n
    tail = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(record), len(local), 0)
    open("cp%d.zip" % page, "wb").write(local + record + tail)
    open("cp%d.name" % page, "w", encoding="utf-8").write(text + "\n")
EOF
for page in 932 936 949 950; do
  kz -qq -l -O "CP$page" "$(p "$work/cp$page.zip")"
  expect_rc 0 "-l -O CP$page"
  listed=$(sed 's/^ *[0-9]* *[0-9-]* *[0-9:]* *//' "$work/out")
  [[ $listed == "$(cat "cp$page.name")" ]] || fail "-O CP$page: listed $(cat "$work/out")"
  rm -rf "k-cp$page"
  kz -q -o -O "CP$page" -d "$(p "$work/k-cp$page")" "$(p "$work/cp$page.zip")"
  expect_rc 0 "-O CP$page"
  [[ -f "k-cp$page/$(cat "cp$page.name")" ]] || fail "-O CP$page: wrote $(cd "k-cp$page" && find . -type f)"
done

((failures == 0)) && echo "all kunzip forgiving cases passed"
exit $((failures > 0))
