#!/usr/bin/env bash
# One 50 MB entry of text in bzip2 and in LZMA: `kunzip -t` against `7zz t` (with its
# own threads, and with -mmt1) and against the raw stream's own decoders, bzip2 and
# lbzip2 for bzip2 and xz (liblzma) for LZMA, each writing to /dev/null. The tools
# alternate round by round; prints the median wall time of each, the ratio of the
# goal's peer (7zz with its threads) to kunzip, and the load.
#
# Usage: bench/codecs.sh [ROUNDS]   (KUNZIP=another kunzip; KV_BENCH_DIR=folder of the
#                                    corpus of bench/run.sh, default /dev/shm; made here
#                                    when missing; KUNZIP_BEFORE=another kunzip,
#                                    timed beside it)
# Needs: scripts/bootstrap.sh --bench
set -euo pipefail
rounds=${1:-7}
root=$(cd "$(dirname "$0")/.." && pwd)
base=${KV_BENCH_DIR:-/dev/shm}/kv-bench
kunzip=${KUNZIP:-$root/build/native/bin/kunzip}
if [[ -z "${KUNZIP:-}" ]]; then
  cmake --preset native -S "$root" >/dev/null
  cmake --build "$root/build/native" --target kunzip >/dev/null
fi
mkdir -p "$base"
if [[ ! -f "$base/one-bzip2.zip" || ! -f "$base/one-lzma.zip" ]]; then
  src=$(mktemp -d "$base/src.XXXX")
  python3 "$root/tests/fixtures/make.d/deflate_text.py" "$src/book.txt" 50000000 11
  (cd "$src" && zip -q -X -Z bzip2 "$base/one-bzip2.zip.part" book.txt && mv "$base/one-bzip2.zip.part" "$base/one-bzip2.zip")
  (cd "$src" && 7zz a -tzip -mm=LZMA -bso0 -bsp0 "$base/one-lzma.part.zip" book.txt &&
    mv "$base/one-lzma.part.zip" "$base/one-lzma.zip")
  rm -rf "$src"
fi

python3 - "$base" "$rounds" "$kunzip" <<'PY'
import os, shutil, statistics, struct, subprocess, sys, time, zipfile
base, rounds, kunzip = sys.argv[1], int(sys.argv[2]), sys.argv[3]

def raw(archive):
    """The one entry's compressed bytes and its size."""
    with zipfile.ZipFile(archive) as z, open(archive, "rb") as f:
        info = z.infolist()[0]
        f.seek(info.header_offset)
        local = f.read(30)
        n, m = struct.unpack_from("<HH", local, 26)
        f.seek(info.header_offset + 30 + n + m)
        return f.read(info.compress_size), info.file_size

# The raw streams for the peers that read them: the bzip2 stream as it is; the LZMA
# one as an .lzma file (its 5 properties bytes, the size, the range-coded data).
bz, _ = raw(os.path.join(base, "one-bzip2.zip"))
open(os.path.join(base, "one.bz2"), "wb").write(bz)
lz, size = raw(os.path.join(base, "one-lzma.zip"))
open(os.path.join(base, "one.lzma"), "wb").write(lz[4:9] + struct.pack("<Q", size) + lz[9:])

def have(tool):
    return shutil.which(tool) is not None

def cat(cmd, path):
    return lambda: subprocess.run(cmd + [path], check=True, stdout=subprocess.DEVNULL)

cases = []
for label, archive, stream, peers, goal in [
        ("bzip2", "one-bzip2.zip", "one.bz2",
         [("bzip2 -dc", ["bzip2", "-dc"]), ("lbzip2 -dc", ["lbzip2", "-dc"])], 1.5),
        ("LZMA", "one-lzma.zip", "one.lzma", [("xz -dc", ["xz", "-dc", "--format=lzma"])], 1.0)]:
    a, s = os.path.join(base, archive), os.path.join(base, stream)
    tools = {"kunzip -t": cat([kunzip, "-t", "-q"], a),
             "kunzip -t --jobs 1": cat([kunzip, "-t", "-q", "--jobs", "1"], a),
             "7zz t": cat(["7zz", "t", "-bso0", "-bsp0"], a),
             "7zz t -mmt1": cat(["7zz", "t", "-bso0", "-bsp0", "-mmt1"], a)}
    if os.environ.get("KUNZIP_BEFORE"):
        tools["before -t"] = cat([os.environ["KUNZIP_BEFORE"], "-t", "-q"], a)
    for name, cmd in peers:
        if have(cmd[0]):
            tools[name] = cat(cmd, s)
    cases.append((label, archive, tools, goal))

print("One 50 MB entry of text, %d rounds, median wall time; load average before %.1f %.1f %.1f"
      % ((rounds,) + os.getloadavg()))
verdicts = []
for label, archive, tools, goal in cases:
    names = list(tools)
    times = {t: [] for t in names}
    for r in range(rounds):
        for t in names[r % len(names):] + names[:r % len(names)]:
            start = time.perf_counter()
            tools[t]()
            times[t].append(time.perf_counter() - start)
    k = statistics.median(times["kunzip -t"])
    print("\n%s (%s, %.1f MB):" % (label, archive, os.path.getsize(os.path.join(base, archive)) / 1e6))
    for t in names:
        m = statistics.median(times[t])
        print("  %-20s %8.1f ms   %5.2fx kunzip's time" % (t, m * 1e3, m / k))
    print("  load average after: %.1f %.1f %.1f" % os.getloadavg())
    ratio = statistics.median(times["7zz t"]) / k
    verdicts.append("  %-6s %5.2fx 7zz (goal %.1fx): %s" % (label, ratio, goal, "met" if ratio >= goal else "NOT met"))
print("\n7zz's time over kunzip's, both with their default threads:")
print("\n".join(verdicts))
PY
