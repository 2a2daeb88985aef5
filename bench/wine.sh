#!/usr/bin/env bash
# The 32-bit Windows build under Wine against the native one and against the floor of
# file creation there, whole processes alternated round by round, medians printed with
# their ratios and the load average:
#   - kunzip.exe -t against native kunzip -t on the same archives: 9,425 deflated
#     entries of text (with --jobs 1 and with the default jobs), and one 50 MB entry
#     (the decoder's own cost);
#   - kunzip.exe extracting many.zip (8,000 files), with --jobs 1 and the default jobs,
#     against bare_create.exe, a loop that creates, writes and closes the same files;
#   - the start of a Win32 program that does nothing (bare_create.exe without
#     arguments) and kunzip.exe --version, Wine's floor under every figure above.
#
# Usage: bench/wine.sh [ROUNDS]   (KV_BENCH_DIR: the corpus folder's parent, default
#   /dev/shm, where bench/run.sh made one.zip and many.zip; KUNZIP: the native kunzip;
#   KUNZIP_EXE: another kunzip.exe; KUNZIP_EXE_BEFORE: a kunzip.exe timed beside it)
set -euo pipefail
rounds=${1:-7}
root=$(cd "$(dirname "$0")/.." && pwd)
base=${KV_BENCH_DIR:-/dev/shm}/kv-bench
kunzip=${KUNZIP:-$root/build/native/bin/kunzip}
win=$root/build/win32
text=$root/tests/fixtures/make.d/deflate_text.py

for f in one.zip many.zip; do
  [[ -f $base/$f ]] || { echo "wine.sh: $base/$f is missing; bench/run.sh makes it" >&2; exit 1; }
done
if [[ -z "${KUNZIP:-}" ]]; then
  cmake --preset native -S "$root" >/dev/null
  cmake --build "$root/build/native" --target kunzip >/dev/null
fi
if [[ -z "${KUNZIP_EXE:-}" ]]; then
  cmake --preset win32 -S "$root" >/dev/null
  cmake --build "$win" --target kunzip bare_create >/dev/null
fi

# 9,425 text files of mixed sizes (lognormal, median about 12 KB; 300 MB in all) in 64
# folders, with zip -6: 83.6 MB. Made once and kept.
if [[ ! -f $base/t9425.zip ]]; then
  src=$(mktemp -d "$base/src.XXXX")
  python3 "$text" "$src/pool.txt" 300000000 21
  python3 - "$src" <<'PY'
import math, os, random, sys
src = sys.argv[1]
pool = open(os.path.join(src, "pool.txt"), "rb").read()
rng = random.Random(9425)
sizes = [max(1, int(rng.lognormvariate(math.log(12000), 1.3))) for _ in range(9425)]
scale = len(pool) / sum(sizes)
at = 0
for i, size in enumerate(sizes):
    size = max(1, int(size * scale))
    folder = os.path.join(src, "tree", "d%02d" % (i % 64))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "f%05d.txt" % i), "wb") as f:
        f.write(pool[at:at + size])
    at += size
PY
  (cd "$src/tree" && zip -q -X -6 -r -D "$base/t9425.zip.part" . && mv "$base/t9425.zip.part" "$base/t9425.zip")
  rm -rf "$src"
fi

# shellcheck source=../scripts/wine-env.sh
source "$root/scripts/wine-env.sh"
kv_wine_up
python3 - "$base" "$rounds" "$kunzip" "${KUNZIP_EXE:-$win/bin/kunzip.exe}" "$win/bin/bare_create.exe" <<'PY'
import os, shutil, statistics, subprocess, sys, time, zipfile
base, rounds, kunzip, exe, bare = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
before = os.environ.get("KUNZIP_EXE_BEFORE")
out = os.path.join(base, "wine-out")
listing = os.path.join(base, "many.list")
with zipfile.ZipFile(os.path.join(base, "many.zip")) as z, open(listing, "w", encoding="utf-8") as f:
    for i in z.infolist():
        f.write("%d\t%s\n" % (i.file_size, i.filename))
def win(path):
    return "Z:" + path.replace("/", "\\")
t9425, one, many = (os.path.join(base, n) for n in ("t9425.zip", "one.zip", "many.zip"))
runs = {}
def add(label, argv, writes=False, status=0):
    runs[label] = (argv, writes, status)
for name, path in (("t9425", t9425), ("one", one)):
    for jobs, flag in (("1", ["--jobs", "1"]), ("default", [])):
        if name == "one" and jobs == "1":
            continue  # one entry: the same run
        add("%s %s native" % (name, jobs), [kunzip, "-t", "-q"] + flag + [path])
        add("%s %s exe" % (name, jobs), ["wine", exe, "-t", "-q"] + flag + [win(path)])
        if before:
            add("%s %s before" % (name, jobs), ["wine", before, "-t", "-q"] + flag + [win(path)])
for jobs, flag in (("1", ["--jobs", "1"]), ("default", [])):
    add("many %s exe" % jobs, ["wine", exe] + flag + ["-o", "-q", "-d", win(out), win(many)], True)
    if before:
        add("many %s before" % jobs, ["wine", before] + flag + ["-o", "-q", "-d", win(out), win(many)], True)
add("many bare", ["wine", bare, win(listing), win(out)], True)
add("start empty", ["wine", bare], status=2)  # its usage: a program that does nothing
add("start exe", ["wine", exe, "--version"])
names = list(runs)
times = {n: [] for n in names}
loads = [os.getloadavg()[0]]
for r in range(rounds):
    for n in names[r % len(names):] + names[:r % len(names)]:
        argv, writes, status = runs[n]
        if writes:
            shutil.rmtree(out, ignore_errors=True)
            os.makedirs(out)
        start = time.perf_counter()
        rc = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
        times[n].append(time.perf_counter() - start)
        if rc != status:
            sys.exit("wine.sh: %s ended with %d" % (" ".join(argv), rc))
    loads.append(os.getloadavg()[0])
shutil.rmtree(out, ignore_errors=True)
m = {n: statistics.median(times[n]) * 1e3 for n in names}
print("\nkunzip.exe under Wine, %d rounds alternated, medians of whole processes; load average %.1f to %.1f"
      % (rounds, min(loads), max(loads)))
print("kunzip.exe -t against native kunzip -t (x: kunzip.exe's time over native's; goal: within 1.5x)")
for label, key in (("9,425 entries, --jobs 1", "t9425 1"), ("9,425 entries, default jobs", "t9425 default"),
                   ("one 50 MB entry", "one default")):
    line = "  %-28s kunzip.exe %7.1f ms   native %7.1f ms   %5.2fx" % (
        label, m[key + " exe"], m[key + " native"], m[key + " exe"] / m[key + " native"])
    if before:
        line += "   before %7.1f ms (%.2fx)" % (m[key + " before"], m[key + " before"] / m[key + " native"])
    print(line)
print("many.zip (8,000 files) extracted, against the bare create-write-close loop (goal: within 1.3x)")
print("  %-28s %7.1f ms" % ("bare loop", m["many bare"]))
for jobs in ("1", "default"):
    label = "kunzip.exe, --jobs 1" if jobs == "1" else "kunzip.exe, default jobs"
    line = "  %-28s %7.1f ms   %5.2fx" % (label, m["many %s exe" % jobs], m["many %s exe" % jobs] / m["many bare"])
    if before:
        line += "   before %7.1f ms (%.2fx)" % (m["many %s before" % jobs], m["many %s before" % jobs] / m["many bare"])
    print(line)
print("Start-up under Wine: a program that does nothing %.1f ms, kunzip.exe --version %.1f ms"
      % (m["start empty"], m["start exe"]))
PY
