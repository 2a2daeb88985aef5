#!/usr/bin/env bash
# Gathers the seed corpora of the fuzz targets from the test data, one folder per
# target under OUT:
#   fuzz_archive     whole archives: the fixtures made by tests/fixtures/make.d, the
#                    legacy archives of tests/fixtures/legacy, and a few made here by python's zipfile
#   fuzz_extract     the same archives behind a byte of extraction options
#   fuzz_recovery    the same archives without their directory (which the target cuts off
#                    again), so that their local headers are walked
#   fuzz_inflate, fuzz_inflate64, fuzz_shrink, fuzz_reduce, fuzz_implode, fuzz_bzip2, fuzz_lzma,
#   fuzz_xz, fuzz_zstd, fuzz_ppmd
#   fuzz_bzip2_threads  the bzip2 seeds, and streams of several blocks
#                    the raw compressed data of every entry of those archives with
#                    that method, behind the header bytes the target reads first
#   fuzz_parallel_inflate  the inflate seeds behind a chunk-size byte and one that picks
#                    the threads and the target
#   fuzz_legacy_flushes  the shrunk, reduced and imploded entries behind a byte that
#                    picks the method and one that names the report that aborts
#   fuzz_declared_size  the raw data of every small entry behind a byte that picks the
#                    method and one for each way its size may lie
#   fuzz_zdecoder    encrypted entries: CRC-32, password, encryption header and data
#   fuzz_catalogue   the two catalogues as the build made them
#   fuzz_paths       names and masks
#   seed.sh BUILD OUT      BUILD is the fuzz build (for bin/catalogue_seeds)
set -euo pipefail
build=${1:?usage: seed.sh BUILD OUT}
out=${2:?usage: seed.sh BUILD OUT}
repo=$(cd "$(dirname "$0")/../.." && pwd)

rm -rf "$out"
mkdir -p "$out"
fixtures=$out/.fixtures
"$repo/tests/fixtures/make.sh" "$fixtures" >/dev/null
"$repo/tests/fixtures/make.sh" --check "$fixtures"

mkdir -p "$out/fuzz_catalogue"
"$build/bin/catalogue_seeds" "$out/fuzz_catalogue"

python3 - "$out" "$fixtures" "$repo/tests/fixtures/legacy" <<'EOF'
import bz2, hashlib, io, os, shutil, struct, subprocess, sys, zipfile, zlib

out, *sources = [a for a in sys.argv[1:] if a]
MAX_ARCHIVE = 64 * 1024   # bigger seeds slow every mutation down
MAX_STREAM = 64 * 1024
PASSWORDS = [b"secret", b"open sesame"]  # of the encrypted fixtures

def put(target, data):
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    name = hashlib.sha1(data).hexdigest()[:16]
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)
    if target == "fuzz_inflate":
        # The parallel target's chunk size, and its threads and target, come first.
        put("fuzz_parallel_inflate", bytes([data[0] if data else 0, len(data) & 7]) + data)

def size_prefix(usize, unit=16):
    # decoder_input.h: the first two bytes give the uncompressed size in units (16
    # for inflate, 1 for the older methods, bzip2 and LZMA).
    return struct.pack("<H", min(0xFFFF, (usize + unit - 1) // unit))

def entries(blob):
    """The local entries of an archive, found through its central directory."""
    end = blob.rfind(b"PK\x05\x06")
    if end < 0 or end + 22 > len(blob):
        return
    count, dsize, doff = struct.unpack_from("<HII", blob, end + 10)
    # Behind a stub the offsets are relative to the archive's start.
    shift = end - dsize - doff
    pos = doff + shift
    for _ in range(count):
        if blob[pos:pos + 4] != b"PK\x01\x02":
            return
        (flag, method, _t, _d, crc, csize, usize, n, m, k, _ds, _ia, _ea,
         loff) = struct.unpack_from("<HHHHIIIHHHHHII", blob, pos + 8)
        pos += 46 + n + m + k
        loc = loff + shift
        if blob[loc:loc + 4] != b"PK\x03\x04":
            continue
        ln, lm = struct.unpack_from("<HH", blob, loc + 26)
        start = loc + 30 + ln + lm
        yield flag, method, crc, usize, blob[start:start + csize]

def archives():
    for source in sources:
        for root, _, files in os.walk(source):
            for f in sorted(files):
                path = os.path.join(root, f)
                if ".make-logs" in path:
                    continue
                with open(path, "rb") as h:
                    blob = h.read()
                if b"PK\x05\x06" in blob[-2100:] or blob[:4] in (b"PK\x03\x04", b"PK\x07\x08"):
                    yield blob

def made_here():
    # Shapes the fixtures lack: tiny entries of each kind, folders, odd names.
    for method in (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED, zipfile.ZIP_BZIP2, zipfile.ZIP_LZMA):
        b = io.BytesIO()
        with zipfile.ZipFile(b, "w", method) as z:
            z.writestr("a.txt", b"hello hello hello\n")
            z.writestr("dir/", b"")
            z.writestr("dir/b.bin", bytes(range(256)) * 4)
            z.writestr("../up.txt", b"up")
            z.writestr("/root.txt", b"root")
            z.writestr("c:\\drive.txt", b"drive")
            z.comment = b"comment"
        yield b.getvalue()
    b = io.BytesIO()
    with zipfile.ZipFile(b, "w") as z:
        pass
    yield b.getvalue()

for blob in list(archives()) + list(made_here()):
    if len(blob) <= MAX_ARCHIVE:
        put("fuzz_archive", blob)
        cut = blob.find(b"PK\x01\x02")
        put("fuzz_recovery", blob[:cut] if cut >= 0 else blob)
        # fuzz_extract: an options byte first (1 restore paths, 2 make folders).
        for options in (2, 3):
            put("fuzz_extract", bytes([options]) + blob)
    for flag, method, crc, usize, data in entries(blob):
        data = data[:MAX_STREAM]
        if flag & 1:
            for pw in PASSWORDS:
                put("fuzz_zdecoder", struct.pack("<I", crc) + bytes([0x80 | len(pw)]) + pw + data[:4096])
            continue
        if method == 8:
            put("fuzz_inflate", size_prefix(usize) + data)
        elif method == 9:
            put("fuzz_inflate64", size_prefix(usize, 4) + data)
        elif method == 1:
            put("fuzz_shrink", size_prefix(usize, 1) + data)
        elif 2 <= method <= 5:
            put("fuzz_reduce", bytes([method - 2]) + size_prefix(usize, 1) + data)
        elif method == 12:
            put("fuzz_bzip2", size_prefix(usize, 1) + data)
        elif method == 14:
            put("fuzz_lzma", bytes([(flag >> 1) & 1]) + size_prefix(usize, 1) + data)
        elif method == 95:
            put("fuzz_xz", size_prefix(usize, 1) + data)
        elif method == 93:
            put("fuzz_zstd", size_prefix(usize, 4) + data)
        elif method == 98:
            put("fuzz_ppmd", size_prefix(usize, 1) + data)
        elif method == 6:
            choice = (1 if flag & 2 else 0) | (2 if flag & 4 else 0)
            put("fuzz_implode", bytes([choice]) + size_prefix(usize, 1) + data)
        pick = {0: 0, 1: 1, 2: 2, 3: 3, 4: 4, 5: 5, 8: 10, 9: 11, 12: 12}.get(method)
        if method == 6:
            pick = 6 + (2 if flag & 2 else 0) + (1 if flag & 4 else 0)
        elif method == 14:
            pick = 13 if flag & 2 else 14
        if pick is not None and len(data) <= 4096:
            for lie in range(8):
                put("fuzz_declared_size", bytes([pick, lie]) + data)
        if 1 <= method <= 6:
            pick = 0 if method == 1 else method - 1 if method <= 5 else 5 | (0x40 if flag & 2 else 0) | (0x80 if flag & 4 else 0)
            for abort in (0, 7):
                put("fuzz_legacy_flushes", bytes([pick, abort]) + size_prefix(usize, 1) + data)

# bzip2 of python's bz2 at the smallest and largest block sizes, and two streams.
for text in (b"", b"a", b"abcabcabcabc" * 50, bytes(range(256)) * 8, b"x" * 5000):
    for level in (1, 9):
        put("fuzz_bzip2", size_prefix(len(text), 1) + bz2.compress(text, level))
    put("fuzz_bzip2", size_prefix(2 * len(text), 1) + bz2.compress(text) + bz2.compress(text, 1))

# For the threaded target (sizes in units of 16): streams of several small blocks, and
# streams of one block each one after the other, as parallel compressors write them.
for src in os.listdir(os.path.join(out, "fuzz_bzip2")):
    with open(os.path.join(out, "fuzz_bzip2", src), "rb") as f:
        seed = f.read()
    usize = struct.unpack_from("<H", seed)[0]
    put("fuzz_bzip2_threads", size_prefix(usize, 16) + seed[2:])
for text in (b"abcabcabcabc" * 30000, bytes(range(256)) * 1500, b"x" * 250000 + b"y" * 250000):
    put("fuzz_bzip2_threads", size_prefix(len(text)) + bz2.compress(text, 1))
    parts = [text[i:i + 70000] for i in range(0, len(text), 70000)]
    put("fuzz_bzip2_threads", size_prefix(len(text)) + b"".join(bz2.compress(p, 1) for p in parts))

# XZ of python's lzma: each check, the delta and x86 filters, two streams, small texts.
import lzma
for text in (b"", b"a", b"abcabcabcabc" * 50, bytes(range(256)) * 8):
    for check in (lzma.CHECK_NONE, lzma.CHECK_CRC32, lzma.CHECK_CRC64):
        put("fuzz_xz", size_prefix(len(text), 1) + lzma.compress(text, format=lzma.FORMAT_XZ, check=check, preset=1))
    for f in ({"id": lzma.FILTER_DELTA, "dist": 3}, {"id": lzma.FILTER_X86}):
        put("fuzz_xz", size_prefix(len(text), 1) +
            lzma.compress(text, format=lzma.FORMAT_XZ, filters=[f, {"id": lzma.FILTER_LZMA2, "preset": 1}]))
    put("fuzz_xz", size_prefix(2 * len(text), 1) + 2 * lzma.compress(text, format=lzma.FORMAT_XZ) + bytes(4))
# Zstandard frames of the zstd tool, small enough for the target's sizes (in units of
# 4), whole entries with their sizes exact: repeated and varied text, each level's
# tables, one and several frames, a skippable frame.
if shutil.which("zstd"):
    texts = [b"", b"a", b"abcabcabcabc" * 50, bytes(range(256)) * 8, b"x" * 5000,
             b"".join(b"line %d of some text, words repeat, words vary\n" % i for i in range(600))]
    for text in texts:
        text = text + b"\0" * (-len(text) % 4)
        for args in (["-1"], ["-3", "--no-check"], ["-19"], ["--ultra", "-22", "--no-check"]):
            frame = subprocess.run(["zstd", "-q", "-c"] + args, input=text, capture_output=True,
                                   check=True).stdout
            put("fuzz_zstd", size_prefix(len(text), 4) + frame)
            skip = struct.pack("<II", 0x184D2A53, 3) + b"tag"
            put("fuzz_zstd", size_prefix(2 * len(text), 4) + frame + skip + frame)

# Raw deflate of python's zlib at several levels, also over repetitive text.
for level in (0, 1, 6, 9):
    for text in (b"", b"a", b"abcabcabcabc" * 50, bytes(range(256)) * 8):
        c = zlib.compressobj(level, zlib.DEFLATED, -15)
        put("fuzz_inflate", size_prefix(len(text)) + c.compress(text) + c.flush())

for name, mask in [("a.txt", "*.*"), ("dir\\sub\\file.dat", "*.dat"), ("c:\\x\\..\\y", "?:*"),
                   ("..\\..\\evil", "*"), ("readme", "read*e"), ("a/b/c", "*a*b*c*")]:
    text = (name + mask).encode()
    put("fuzz_paths", bytes([len(name) + 1]) + text)
EOF

for d in "$out"/fuzz_*; do
  echo "seed.sh: $(basename "$d"): $(find "$d" -type f | wc -l) seeds"
done
