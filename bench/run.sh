#!/usr/bin/env bash
# Whole-process extraction: kunzip against Info-ZIP unzip, bsdtar and 7-Zip on the
# same archives in a RAM-backed folder (the bzip2, LZMA, PPMd, Deflate64, shrunk, reduced and
# imploded ones against the peers that read them), and many.zip once more on four
# cores (taskset -c 0-3: kunzip with its default --jobs and with --jobs 1, against
# bsdtar), alternating the tools round by round; prints
# the median wall time of each, its ratio to kunzip's, and the peak resident set
# (GNU time -v). Then kunzip.exe under Wine against a bare create-write-close loop
# over the same files, the directory's peak memory (bench/directory_memory.sh), and
# the in-process benchmark (inflate against libdeflate on
# zip's streams of text and machine code, CRC-32).
#
# Usage: bench/run.sh [ROUNDS]   (KUNZIP=path to use another kunzip build;
#                                 KV_BENCH_DIR=folder for the corpus, default /dev/shm;
#                                 KV_BENCH_ARCHIVES=one-bzip2.zip,implode.zip,... to time only those,
#                                 wine-many.zip for the Wine run below; KV_BENCH_WINE=0
#                                 skips that; KUNZIP_EXE=another kunzip.exe;
#                                 KUNZIP_BEFORE=another kunzip, timed beside it;
#                                 KV_BENCH_INFLATE_ONLY=1 for the in-process part alone)
# Needs: scripts/bootstrap.sh --bench
set -euo pipefail
rounds=${1:-7}
root=$(cd "$(dirname "$0")/.." && pwd)
base=${KV_BENCH_DIR:-/dev/shm}/kv-bench
kunzip=${KUNZIP:-$root/build/native/bin/kunzip}
text=$root/tests/fixtures/make.d/deflate_text.py

inflate_only=${KV_BENCH_INFLATE_ONLY:-}
if [[ -z "${KUNZIP:-}" && -z $inflate_only ]]; then
  cmake --preset native -S "$root" >/dev/null
  cmake --build "$root/build/native" --target kunzip >/dev/null
fi

mkdir -p "$base"
# The whole-process part (KV_BENCH_INFLATE_ONLY skips it). Its corpus is made once and
# kept: one entry of about 50 MB of text, with zip -6, zip -Z bzip2, 7zz's LZMA, PPMd and
# Deflate64, and about 8,000 text files of mixed sizes (130 MB) in 80 folders
# with zip -6.
whole_process() {
if [[ ! -f "$base/one.zip" || ! -f "$base/one-bzip2.zip" || ! -f "$base/one-lzma.zip" || ! -f "$base/one-deflate64.zip" || ! -f "$base/one-ppmd.zip" ]]; then
  src=$(mktemp -d "$base/src.XXXX")
  python3 "$text" "$src/book.txt" 50000000 11
  (cd "$src" && zip -q -X -6 "$base/one.zip.part" book.txt && mv "$base/one.zip.part" "$base/one.zip")
  (cd "$src" && zip -q -X -Z bzip2 "$base/one-bzip2.zip.part" book.txt &&
    mv "$base/one-bzip2.zip.part" "$base/one-bzip2.zip")
  (cd "$src" && 7zz a -tzip -mm=LZMA -bso0 -bsp0 "$base/one-lzma.part.zip" book.txt &&
    mv "$base/one-lzma.part.zip" "$base/one-lzma.zip")
  (cd "$src" && 7zz a -tzip -mm=Deflate64 -bso0 -bsp0 "$base/one-deflate64.part.zip" book.txt &&
    mv "$base/one-deflate64.part.zip" "$base/one-deflate64.zip")
  (cd "$src" && 7zz a -tzip -mm=PPMd -bso0 -bsp0 "$base/one-ppmd.part.zip" book.txt &&
    mv "$base/one-ppmd.part.zip" "$base/one-ppmd.zip")
  rm -rf "$src"
fi
if [[ ! -f "$base/many.zip" ]]; then
  src=$(mktemp -d "$base/src.XXXX")
  python3 "$text" "$src/pool.txt" 130000000 12
  python3 - "$src" <<'PY'
import math, os, random, sys
src = sys.argv[1]
pool = open(os.path.join(src, "pool.txt"), "rb").read()
rng = random.Random(5)
sizes = [max(1, int(rng.lognormvariate(math.log(9000), 1.2))) for _ in range(8000)]
scale = len(pool) / sum(sizes)
at = 0
for i, size in enumerate(sizes):
    size = max(1, int(size * scale))
    folder = os.path.join(src, "tree", "d%02d" % (i % 80))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "f%04d.txt" % i), "wb") as f:
        f.write(pool[at:at + size])
    at += size
PY
  (cd "$src/tree" && zip -q -X -6 -r "$base/many.zip.part" . && mv "$base/many.zip.part" "$base/many.zip")
  rm -rf "$src"
fi

# The older methods: no tool here shrinks, reduces or implodes, so bench/legacy_corpus
# (the test-only encoders of tests/unzip) makes 4 MiB of the same prose into
# shrink.zip, reduce.zip (factor 4) and implode*.zip (the four dictionary and tree
# variants), in entries of 512 KiB, and repeats the entries of the real archives in
# tests/fixtures/legacy 48 times each into real-*.zip.
cmake -S "$root" -B "$root/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BENCH=ON -DKV_TESTS=OFF >/dev/null
cmake --build "$root/build/bench" --target legacy_corpus inflate_bench >/dev/null
if [[ ! -f "$base/legacy/real-reduce.zip" ]]; then
  mkdir -p "$base/legacy.part"
  python3 "$text" "$base/legacy.part/prose.txt" 4194304 13
  "$root/build/bench/bin/legacy_corpus" "$base/legacy.part/prose.txt" "$root/tests/fixtures" "$base/legacy.part"
  rm "$base/legacy.part/prose.txt"
  rm -rf "$base/legacy" && mv "$base/legacy.part" "$base/legacy"
fi

python3 - "$base" "$rounds" "$kunzip" <<'PY'
import os, shutil, statistics, subprocess, sys, time
base, rounds, kunzip = sys.argv[1], int(sys.argv[2]), sys.argv[3]
tools = {
    "kunzip": lambda a, d: [kunzip, "-o", "-q", "-d", d, a],
    # Another build of kunzip beside it (KUNZIP_BEFORE), for a change's before and after.
    "before": lambda a, d: [os.environ["KUNZIP_BEFORE"], "-o", "-q", "-d", d, a],
    "unzip": lambda a, d: ["unzip", "-qo", a, "-d", d],
    "bsdtar": lambda a, d: ["bsdtar", "-xf", a, "-C", d],
    "7zz": lambda a, d: ["7zz", "x", "-y", "-bso0", "-bsp0", "-o" + d, a],
    # One entry at a time: what the decoders and the per-file work decide.
    "kunzip-j1": lambda a, d: [kunzip, "--jobs", "1", "-o", "-q", "-d", d, a],
}
out = os.path.join(base, "out")
rss_file = os.path.join(base, "time.txt")

def run(cmd):
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    start = time.perf_counter()
    subprocess.run(["/usr/bin/time", "-v", "-o", rss_file] + cmd, check=True,
                   stdout=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    rss = 0
    for line in open(rss_file):
        if "Maximum resident set size" in line:
            rss = int(line.split(":")[1])
    return elapsed, rss

# A bare kunzip process, for the memory that extraction adds.
_, bare = run([kunzip, "--version"])
print("kunzip --version peak RSS: %d KiB; load average %.1f %.1f %.1f" % ((bare,) + os.getloadavg()))
# Info-ZIP unzip 6.0 does not read LZMA, nor bsdtar Deflate64.
common = ["kunzip", "unzip", "bsdtar", "7zz"]
# bsdtar reads none of the older methods; nor does any peer here reduce.
legacy = ["kunzip", "kunzip-j1", "unzip", "7zz"]
archives = [("one.zip", common), ("many.zip", common), ("one-bzip2.zip", common),
            ("one-lzma.zip", ["kunzip", "bsdtar", "7zz"]), ("one-deflate64.zip", ["kunzip", "unzip", "7zz"]),
            ("one-ppmd.zip", ["kunzip", "bsdtar", "7zz"]),
            ("many.zip@4", ["kunzip", "kunzip-j1", "bsdtar"]),
            ("legacy/implode.zip", legacy), ("legacy/implode-8k2.zip", legacy),
            ("legacy/implode-4k3.zip", legacy), ("legacy/implode-4k2.zip", legacy),
            ("legacy/real-implode.zip", legacy), ("legacy/shrink.zip", legacy),
            ("legacy/real-shrink.zip", legacy), ("legacy/reduce.zip", ["kunzip", "kunzip-j1"]),
            ("legacy/real-reduce.zip", ["kunzip", "kunzip-j1"])]
# The same tools held to four processors; kunzip's default --jobs follows the mask.
pinned = ["taskset", "-c", "0-3"]
four = {t: (lambda f: lambda a, d: pinned + f(a, d))(tools[t]) for t in tools}
four["kunzip-j1"] = lambda a, d: pinned + [kunzip, "--jobs", "1", "-o", "-q", "-d", d, a]
only = os.environ.get("KV_BENCH_ARCHIVES")
summary = []
for label, names in archives:
    archive, _, cores = label.partition("@")
    if only and archive not in only.split(",") and os.path.basename(archive) not in only.split(","):
        continue
    run_tools = four if cores else tools
    if os.environ.get("KUNZIP_BEFORE"):
        names = names + ["before"]
    path = os.path.join(base, archive)
    times = {t: [] for t in names}
    rss = {t: 0 for t in names}
    for r in range(rounds):
        order = names[r % len(names):] + names[:r % len(names)]
        for t in order:
            e, m = run(run_tools[t](path, out))
            times[t].append(e)
            rss[t] = max(rss[t], m)
    size = os.path.getsize(path)
    where = ", on %s cores (taskset -c 0-3)" % cores if cores else ""
    print("\n%s (%.1f MB)%s, %d rounds, median wall time:" % (archive, size / 1e6, where, rounds))
    k = statistics.median(times["kunzip"])
    for t in names:
        m = statistics.median(times[t])
        print("  %-9s %8.1f ms   %5.2fx kunzip's time   peak RSS %7d KiB" % (t, m * 1e3, m / k, rss[t]))
    print("  kunzip peak RSS above a bare kunzip: %d KiB" % (rss["kunzip"] - bare))
    print("  load average after: %.1f %.1f %.1f" % os.getloadavg())
    if archive.startswith("legacy/"):
        peers = [t for t in names if t in ("unzip", "7zz")]
        k1 = statistics.median(times["kunzip-j1"])
        if peers:
            fastest = min(statistics.median(times[t]) for t in peers)
            summary.append("  %-24s %5.2fx  %-8s %5.2fx  %s" % (
                archive[7:], fastest / k, "met" if fastest / k >= 1.5 else "NOT met",
                fastest / k1, "met" if fastest / k1 >= 1.5 else "NOT met"))
        else:
            summary.append("  %-24s   -     no peer reads it (%.1f ms; %.1f ms with --jobs 1)" % (
                archive[7:], k * 1e3, k1 * 1e3))
if summary:
    print("\nOlder methods: the faster peer's time over kunzip's, default jobs and --jobs 1 (goal: at least 1.5x)")
    print("\n".join(summary))
shutil.rmtree(out, ignore_errors=True)
PY
}
[[ -n $inflate_only ]] || whole_process

# The directory's cost: peak memory of listing and extracting 64,000 small entries and
# 70,000 long-named ones (bench/directory_memory.sh; KV_BENCH_ARCHIVES=dir64k.zip picks it).
if [[ -z $inflate_only && ( -z ${KV_BENCH_ARCHIVES:-} || ,$KV_BENCH_ARCHIVES, == *,dir64k.zip,* ) ]]; then
  KUNZIP=$kunzip "$root/bench/directory_memory.sh" "$(( rounds < 5 ? rounds : 5 ))"
fi

# Under Wine: kunzip.exe on many.zip against bare_create.exe, a bare loop that creates,
# writes and closes the same files with nothing else; kunzip.exe -t (decoding only, no
# file written) shows what the extraction's decoding itself takes there.
if [[ -z $inflate_only && ${KV_BENCH_WINE:-1} != 0 && ( -z ${KV_BENCH_ARCHIVES:-} || ,$KV_BENCH_ARCHIVES, == *,wine-many.zip,* ) ]]; then
  win=$root/build/win32
  if [[ -z "${KUNZIP_EXE:-}" ]]; then
    cmake --preset win32 -S "$root" >/dev/null
    cmake --build "$win" --target kunzip bare_create >/dev/null
  fi
  # shellcheck source=../scripts/wine-env.sh
  source "$root/scripts/wine-env.sh"
  kv_wine_up
  python3 - "$base" "$rounds" "${KUNZIP_EXE:-$win/bin/kunzip.exe}" "$win/bin/bare_create.exe" <<'PY'
import os, shutil, statistics, subprocess, sys, time, zipfile
base, rounds, kunzip, bare = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
archive = os.path.join(base, "many.zip")
out = os.path.join(base, "out")
listing = os.path.join(base, "many.list")
with zipfile.ZipFile(archive) as z, open(listing, "w", encoding="utf-8") as f:
    for i in z.infolist():
        f.write("%d\t%s\n" % (i.file_size, i.filename))
def win(path):
    return "Z:" + path.replace("/", "\\")
tools = {
    "kunzip.exe": ["wine", kunzip, "-o", "-q", "-d", win(out), win(archive)],
    "bare loop": ["wine", bare, win(listing), win(out)],
    "kunzip.exe -t": ["wine", kunzip, "-t", "-q", win(archive)],
}
names = list(tools)
times = {t: [] for t in names}
for r in range(rounds):
    for t in names[r % len(names):] + names[:r % len(names)]:
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        start = time.perf_counter()
        subprocess.run(tools[t], check=True, stdout=subprocess.DEVNULL)
        times[t].append(time.perf_counter() - start)
shutil.rmtree(out, ignore_errors=True)
print("\nmany.zip under Wine (8,000 files), %d rounds, median wall time of the whole process:" % rounds)
floor = statistics.median(times["bare loop"])
for t in names:
    m = statistics.median(times[t])
    print("  %-14s %8.1f ms   %5.2fx the bare loop's time" % (t, m * 1e3, m / floor))
PY
fi

# Only some archives timed: no in-process benchmark.
[[ -n ${KV_BENCH_ARCHIVES:-} ]] && exit 0
bench_bin=$root/build/bench/bin/inflate_bench
cmake -S "$root" -B "$root/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BENCH=ON -DKV_TESTS=OFF >/dev/null
cmake --build "$root/build/bench" --target inflate_bench >/dev/null
# Text and machine code deflated by zip -1, -6 and -9, made once beside the corpus.
export KV_INFLATE_CORPUS=$base/inflate
"$root/bench/inflate_corpus.sh" "$KV_INFLATE_CORPUS"
# The benchmarks are interleaved at random, repetition by repetition, so that a change
# in the machine's load falls on ours and on the peer alike; medians are compared.
reps=${KV_BENCH_REPS:-$rounds}
json=$(mktemp)
trap 'rm -f "$json"' EXIT
echo
"$bench_bin" --benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_out="$json" --benchmark_out_format=json
python3 - "$json" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
median = {r["run_name"]: r for r in runs if r.get("aggregate_name") == "median"}
def ms(name):
    r = median[name]
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[r["time_unit"]]
    return r["real_time"] * scale
print()
print("inflate, medians of the repetitions (x: our time over libdeflate's; goal: at most 1.10x")
print("libdeflate with its CRC-32)")
for kind in ("text", "binary"):
    for level in ("1", "6", "9"):
        name = "%s-%s" % (kind, level)
        ours = ms("Ours/%s/fast" % name)
        simple = ms("Ours/%s/simple" % name)
        crc = ms("Libdeflate/%s/crc" % name)
        bare = ms("Libdeflate/%s/bare" % name)
        print("  %-8s ours %6.1f ms | libdeflate + CRC-32 %6.1f ms (%.2fx) | libdeflate alone %6.1f ms"
              " (%.2fx) | ours, simple loop only %6.1f ms" % (name, ours, crc, ours / crc, bare, ours / bare, simple))
for kind, label in (("fastest", "fastest path"), ("portable", "portable path")):
    r = median["Crc32/%s" % kind]
    print("  CRC-32, %s: %.2f GB/s" % (label, r["bytes_per_second"] / 1e9))
PY
