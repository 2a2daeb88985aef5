#!/usr/bin/env bash
# kunzip -Z -v, zipinfo's verbose listing, byte for byte against this machine's zipinfo
# on archives that zip, 7zz and python make here, and on records built by hand where a
# rule of the listing shows: the gap zipinfo reckons between entries, the names of
# hosts, methods and attributes, the subfields of the extra field.
#   kunzip_zipinfo_verbose_test.sh KUNZIP [RUNNER]
# RUNNER runs KUNZIP (scripts/wine-run.sh for kunzip.exe).
set -uo pipefail
kunzip=${1:?usage: kunzip_zipinfo_verbose_test.sh KUNZIP [RUNNER]}
runner=${2:-}
kunzip=$(realpath "$kunzip") || exit 1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd) || exit 1
[[ -n $runner ]] && { runner=$(realpath "$runner") || exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
unset UNZIP UNZIPOPT ZIPINFO ZIPINFOOPT

source "$here/kunzip_lib.sh"

# Info-ZIP zip: its UT and ux fields, folders and a link (-y), none of them (-X), zip64
# records (-fz), encryption with data descriptors (-P), comments, a pipe's entry.
mkdir -p src/d/e
printf 'hello\n' >src/a.txt
seq 1 3000 >src/d/big.txt
ln -s a.txt src/link
find src -exec touch -h -t 202403151230.42 {} +
(
  cd src || exit 1
  zip -q -r -y ../zip.zip . &&
    zip -q -X ../plain.zip a.txt d/big.txt &&
    zip -q -fz ../zip64.zip a.txt d/big.txt &&
    zip -q -P secret ../enc.zip a.txt d/big.txt &&
    zip -q -r ../comments.zip a.txt d && printf 'first line\r\nsecond' | zip -q -z ../comments.zip &&
    printf 'on a.txt\non d/\n' | zip -q -c ../comments.zip a.txt d/ &&
    zip -q -1 ../fast.zip d/big.txt && zip -q -9 ../max.zip d/big.txt &&
    seq 1 50 | zip -q ../pipe.zip -
) || fail "zip could not make the fixtures"
# 7zz: an NTFS field in the directory and none in the local headers.
for m in Deflate LZMA BZip2; do
  (cd src && 7zz a -bso0 -bsp0 -mm=$m "../7z$m.zip" a.txt d) || fail "7zz -mm=$m"
done
python3 - <<'PY' || fail "python could not make the fixtures"
import struct, zipfile, zlib

when = (2024, 3, 15, 12, 30, 42)
with zipfile.ZipFile("py.zip", "w") as z:
    z.writestr(zipfile.ZipInfo("stored.txt", when), "stored\n")
    z.writestr(zipfile.ZipInfo("deflated.txt", when), "deflated\n" * 50, zipfile.ZIP_DEFLATED)
with zipfile.ZipFile("empty.zip", "w"):
    pass

def field(i, data):
    return struct.pack("<HH", i, len(data)) + data

# Records as they come: (name, central extra, local extra, made by, external
# attributes, method, flags, file comment). Data are one stored byte.
def build(path, entries, prefix=b"", comment=b""):
    out, cd = bytearray(prefix), bytearray()
    for name, cx, lx, made, attributes, method, flags, fc in entries:
        offset, crc = len(out) - len(prefix), zlib.crc32(b"x")
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flags, method, 0x0A21, 0x5873, crc, 1, 1,
                           len(name), len(lx)) + name + lx + b"x"
        cd += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, made, 20, flags, method, 0x0A21, 0x5873, crc,
                          1, 1, len(name), len(cx), len(fc), 0, 1, attributes, offset) + name + cx + fc
    start = len(out) - len(prefix)
    out += cd + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(cd), start,
                            len(comment)) + comment
    open(path, "wb").write(out)

def entry(name, cx=b"", lx=b"", made=0x031E, attributes=0o100644 << 16, method=0, flags=0, fc=b""):
    return (name, cx, lx, made, attributes, method, flags, fc)

# The gap zipinfo reckons from the directory alone: the extended timestamp's local
# times past the first, the old Unix fields' owner, and local fields longer or shorter
# than the directory's.
stamp = lambda flags: field(0x5455, bytes([flags]) + struct.pack("<I", 0x60000000))
gaps = [entry(b"ut%d" % f, cx=stamp(f)) for f in range(8)]
gaps += [entry(b"unknown", cx=field(0xCAFE, b"ab"), lx=field(0xCAFE, b"abcdef")),
         entry(b"oldunix", cx=field(0x5855, b"\0" * 8)), entry(b"owner16", cx=field(0x7855, b"")),
         entry(b"zip64", cx=field(0x0001, b"\1" + b"\0" * 7)), entry(b"last")]
build("gaps.zip", gaps)
# Bit 15 of the DOS attributes says the local header has the old Unix field, on the
# hosts that write it (and that it may have it on FAT); bit 14 adds the owner.
bits = [entry(b"h%d_%x" % (h, a), made=h << 8 | 20, attributes=0o100755 << 16 | a)
        for h in (0, 3, 11, 14) for a in (0x8020, 0xC000)]
build("bit15.zip", bits + [entry(b"last")])
# Hosts and versions by name, DOS attributes by name, subfields shown whole or cut.
hosts = [entry(b"host%d" % h, made=h << 8 | 63, attributes=0o100755 << 16 | 0x21) for h in
         (0, 3, 5, 6, 7, 11, 14, 16, 19, 20, 29, 30, 31)]
hosts += [entry(b"dos%02x" % a, made=20, attributes=a) for a in (0x00, 0x01, 0x03, 0x10, 0x3F, 0xFF)]
hosts += [entry(b"sub%d" % n, cx=field(0xCAFE, bytes(range(n)))) for n in (0, 1, 24, 25, 40)]
hosts += [entry(b"utf8", cx=field(0x7075, b"\1" + struct.pack("<I", zlib.crc32(b"utf8")) + b"utf8")),
          entry(b"ntfs", cx=field(0x000A, b"\0" * 4 + struct.pack("<HH", 1, 24) + b"\x11" * 24)),
          entry(b"long-utf8", cx=field(0x7075, b"\1" + struct.pack("<I", zlib.crc32(b"long-utf8")) + b"n" * 30)),
          entry(b"pkunix", cx=field(0x000D, struct.pack("<II", 0x5F000000, 0x61000000) + b"\0" * 4)),
          entry(b"noted", fc=b"an entry's comment")]
build("hosts.zip", hosts)
# Methods and their sub-types; the flags for encryption and data descriptors.
methods = [entry(b"m%d" % m, method=m) for m in (0, 1, 2, 5, 7, 10, 11, 12, 14, 18, 19, 97, 98, 99, 255)]
methods += [entry(b"m%d_%d" % (m, f), method=m, flags=f) for m in (6, 8, 9) for f in (0, 2, 4, 6)]
methods += [entry(b"flags%x" % f, flags=f) for f in (0x1, 0x8, 0x9)]
build("methods.zip", methods)
# A stub before the archive that its offsets do not count, and a comment.
build("stub.zip", [entry(b"a"), entry(b"b")], prefix=b"MZ" * 500, comment=b"one\r\ntwo\n")
PY

# The same listing from both, standard output, standard error and status.
while IFS= read -r args; do
  [[ -z $args || $args == \#* ]] && continue
  eval "set -- $args"
  kz -Z "$@"
  zipinfo "$@" </dev/null >"$work/uout" 2>"$work/uerr"
  urc=$?
  [[ $rc == "$urc" ]] && cmp -s "$work/out" "$work/uout" && cmp -s "$work/err" "$work/uerr" ||
    fail "kunzip -Z $args: status $rc, zipinfo's $urc:
$(diff "$work/uout" "$work/out" | head -8)
$(diff "$work/uerr" "$work/err" | head -4)"
done <<'EOF'
-v zip.zip
-v plain.zip
-v zip64.zip
-v enc.zip
-v comments.zip
-v fast.zip
-v max.zip
-v pipe.zip
-v 7zDeflate.zip
-v 7zLZMA.zip
-v 7zBZip2.zip
-v py.zip
-v empty.zip
-v gaps.zip
-v bit15.zip
-v hosts.zip
-v methods.zip
-v stub.zip
# The header and totals flags, the last format flag winning, masks.
-v -t zip.zip
-t -v enc.zip
-v -h -t -T -z comments.zip
-h -v zip.zip
-v -1 zip.zip
-1 -v zip.zip
-v -m zip.zip
-l -v zip.zip
-v zip.zip 'd/*'
-v gaps.zip ut3 last
-v gaps.zip ut0 last
-v zip.zip -x 'd/*'
-v -t zip.zip a.txt nomatch -x nomatch2
-v zip.zip nomatch
-v -C zip.zip A.TXT
-v -t empty.zip
# After totals asked for, zipinfo names the masks that match nothing.
-t zip.zip nomatch
-2 -t zip.zip nomatch -x nomatch2
EOF

if ((failures > 0)); then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "kunzip -Z -v: all cases passed"
