#!/usr/bin/env bash
# kunzip --jobs: the same archive extracted (and tested) by one thread and by eight
# gives the same files, times, output and exit status, also with entries that fail in
# the middle (a bad CRC-32, refused names, an unsupported method), names that meet (one
# name twice, names that differ in case, a file where another entry needs a folder),
# existing files and masks; and an interrupt while several workers write leaves no
# temporary file and keeps the old files.
#   kunzip_parallel_test.sh KUNZIP [RUNNER]
# RUNNER runs KUNZIP (scripts/wine-run.sh for kunzip.exe); paths then get a Z: drive.
set -uo pipefail
kunzip=${1:?usage: kunzip_parallel_test.sh KUNZIP [RUNNER]}
runner=${2:-}
kunzip=$(realpath "$kunzip") || exit 1
here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
[[ -n $runner ]] && { runner=$(realpath "$runner") || exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0

source "$here/kunzip_lib.sh"

# 240 entries in 21 folders, stored and deflated, each with a time of its own, and
# among them the troublesome ones.
python3 -W ignore - <<'EOF'
import struct, zipfile
def info(name, i):
    return zipfile.ZipInfo(name, date_time=(2020, 1 + i % 12, 1 + i % 28, i % 24, i % 60, (i * 2) % 60))
special = {
    60: ("badcrc.txt", b"a stored entry whose bytes are damaged below"),
    80: ("ctl\x1b[31m.txt", b"a control character in the name"),
    100: ("../escape.txt", b"leaves the folder"),
    120: ("", b"no name"),
    130: ("dup.txt", b"first of two"),
    200: ("dup.txt", b"second of two"),
    140: ("Case.TXT", b"upper"),
    141: ("case.txt", b"lower"),
    150: ("clash", b"a file where the next entry needs a folder"),
    151: ("clash/inner.txt", b"inside a folder that is a file"),
    160: ("other/inner.txt", b"inside a folder"),
    161: ("other", b"a file where a folder is"),
    170: ("tok.txt", b"tokenized, which nothing extracts"),
}
with zipfile.ZipFile("mixed.zip", "w") as z:
    for i in range(240):
        name, data = special.get(i, ("d%d/sub%d/f%03d.txt" % (i % 7, i % 3, i), b""))
        if not data:
            data = (("entry %d " % i) * (1 + (i * 37) % 900)).encode()
        method = zipfile.ZIP_STORED if i % 5 == 0 or i in special else zipfile.ZIP_DEFLATED
        z.writestr(info(name, i), data, compress_type=method)
raw = bytearray(open("mixed.zip", "rb").read())
z = zipfile.ZipFile("mixed.zip")
bad, tok = z.getinfo("badcrc.txt"), z.getinfo("tok.txt")
raw[bad.header_offset + 30 + len("badcrc.txt") + 3] ^= 0xFF
raw[tok.header_offset + 8] = 7
at = raw.find(b"PK\x01\x02")
while at >= 0:
    n = struct.unpack_from("<H", raw, at + 28)[0]
    if raw[at + 46:at + 46 + n] == b"tok.txt":
        raw[at + 10] = 7
        break
    at = raw.find(b"PK\x01\x02", at + 1)
open("mixed.zip", "wb").write(raw)
EOF

stamps() { (cd "$1" && find . -type f -printf '%P %T@ %s\n' | sort); }

# Runs kunzip with ARGS in run1/ and run8/ (each given a copy of the folder seed/ as
# out/, when there is one), --jobs 1 and --jobs 8, and compares all that comes out; once
# more in run1/both/ and run8/both/ with both streams into one, as a log shows them.
compare() {
  local what=$1
  shift
  local j
  for j in 1 8; do
    rm -rf "run$j" && mkdir -p "run$j/both"
    if [[ -d seed ]]; then cp -a seed "run$j/out" && cp -a seed "run$j/both/out"; fi
    (cd "run$j" && kz --jobs "$j" "$@" && echo "$rc" >rc)
    mv "$work/out" "run$j/stdout" && mv "$work/err" "run$j/stderr"
    (
      cd "run$j/both" || exit 1
      if [[ -n $runner ]]; then
        "$runner" "$kunzip" --jobs "$j" "$@" </dev/null >log 2>&1
      else
        "$kunzip" --jobs "$j" "$@" </dev/null >log 2>&1
      fi
      tr -d '\r' <log >../both.log
    )
  done
  [[ -s run1/stdout || -s run1/stderr ]] || fail "$what: kunzip said nothing"
  local f
  for f in rc stdout stderr both.log; do
    cmp -s "run1/$f" "run8/$f" || fail "$what: $f differs between --jobs 1 and 8:
$(diff "run1/$f" "run8/$f" | head -8)"
  done
  if [[ -d run1/out || -d run8/out ]]; then
    diff -r run1/out run8/out >diff.txt 2>&1 || fail "$what: trees differ: $(head -5 diff.txt)"
    [[ $(stamps run1/out) == "$(stamps run8/out)" ]] || fail "$what: times or sizes differ:
$(diff <(stamps run1/out) <(stamps run8/out) | head -6)"
  fi
  echo "$what: status $(cat run1/rc)"
}

arc=$(p "$work/mixed.zip")
compare "-o" -o -d out "$arc"
[[ $(cat run1/rc) == 81 ]] || fail "-o: status $(cat run1/rc), expected 81 (the tokenized entry)"
grep -q '^kunzip: badcrc.txt: Failed CRC Check$' run8/stderr || fail "-o: no CRC failure: $(head -3 run8/stderr)"
[[ $(cat run8/out/dup.txt 2>/dev/null) == "second of two" ]] || fail "-o: the later dup.txt did not win"
[[ -f run8/out/clash && -d run8/out/other ]] || fail "-o: the file and the folder that meet: $(ls run8/out)"
[[ $(find run8/out -type f | wc -l) -ge 230 ]] || fail "-o: files missing: $(find run8/out -type f | wc -l)"
[[ -z $(find run1 run8 -name 'kvx*.tmp') ]] || fail "-o: temporary files left"

# Existing files: kept without -o or -n (no terminal to ask), kept with -n.
rm -rf seed && mkdir -p seed/d0/sub0 && echo old >seed/d0/sub0/f000.txt && echo old >seed/dup.txt
compare "existing files, no terminal" -d out "$arc"
[[ $(cat run8/out/dup.txt) == old ]] || fail "no terminal: dup.txt overwritten"
compare "-n" -n -d out "$arc"
compare "-u" -u -o -d out "$arc"
compare "-f" -f -o -d out "$arc"
rm -rf seed

compare "-j" -o -j -d out "$arc"
compare "-q" -q -o -d out "$arc"
compare "masks" -o -d out "$arc" 'd1/*' dup.txt 'nothing*'
compare "exclusions" -o -d out "$arc" -x 'd2/*' '*.TXT'
compare "-t" -t "$arc"
compare "-t -q" -t -q "$arc"

# One large deflated entry, inflated on all eight jobs: the same file, messages and
# status as on one; damaged in its middle, the same failure.
python3 - <<'EOF'
import random, zipfile
rng = random.Random(26)
words = ["".join(rng.choice("aeiouklmnrst") for _ in range(rng.randint(2, 9))) for _ in range(4000)]
text = " ".join(rng.choices(words, k=4_200_000)).encode()[:24 << 20]
with zipfile.ZipFile("large.zip", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("small.txt", b"beside the large one\n")
    z.writestr("large.txt", text)
data = bytearray(open("large.zip", "rb").read())
data[len(data) // 2] ^= 0x55
open("large-bad.zip", "wb").write(data)
EOF
compare "one large entry" -o -d out "$(p "$work/large.zip")"
compare "one large entry, -t" -t "$(p "$work/large.zip")"
compare "one large entry, damaged" -o -d out "$(p "$work/large-bad.zip")"
[[ $(cat run1/rc) == 2 ]] || fail "one large entry, damaged: status $(cat run1/rc), expected 2"

# --jobs 8 runs on eight threads, this one and seven more, and --jobs 1 on one (natively,
# where strace is).
if [[ -z $runner ]] && command -v strace >/dev/null; then
  for j in 1 8; do
    strace -f -qq -e trace=clone,clone3 -o "clones$j" "$kunzip" --jobs "$j" -q -o -d "traced$j" "$work/mixed.zip" \
      </dev/null >/dev/null 2>&1
  done
  # A sanitizer's run-time may start threads of its own (one more once there are others).
  started=$(($(grep -c clone clones8) - $(grep -c clone clones1)))
  ((started == 7 || started == 8)) || fail "--jobs 8 started $started threads more than --jobs 1, not 7"
fi

# A bad --jobs.
for bad in 0 -1 x ''; do
  kz --jobs "$bad" -t "$arc"
  expect_rc 10 "--jobs '$bad'"
done

# An interrupt while eight workers write entries of 48 MB each: none of their
# temporary files is left, each old file is either kept or fully replaced, and each new
# file is either whole or gone.
python3 - <<'EOF'
import zipfile
with zipfile.ZipFile("big.zip", "w", zipfile.ZIP_DEFLATED) as z:
    for i in range(8):
        z.writestr("big%d.bin" % i, bytes([i]) * (48 << 20))
EOF
# Both ways a file is written: over an old file (through a temporary file) and new
# (made in place).
for old in yes no; do
rm -rf dest && mkdir dest
[[ $old == yes ]] && for i in 0 1 2 3 4 5 6 7; do echo old >"dest/big$i.bin"; done
command=("$kunzip" --jobs 8 -o -q -d "$(p "$work/dest")" "$(p "$work/big.zip")")
[[ -n $runner ]] && command=("$runner" "${command[@]}")
writing=2
result=$(python3 - "$old" "$writing" "${command[@]}" <<'EOF'
import glob, signal, subprocess, sys, time
for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
    signal.signal(s, signal.SIG_DFL)
# Being written: temporary files over old ones, new files made in place.
pattern = "dest/kvx*.tmp" if sys.argv[1] == "yes" else "dest/big*.bin"
child = subprocess.Popen(sys.argv[3:], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
# A guard against a hang, not a measure of speed.
deadline = time.monotonic() + 120
while time.monotonic() < deadline and child.poll() is None:
    if len(glob.glob(pattern)) >= int(sys.argv[2]):
        break
    time.sleep(0.002)
else:
    child.kill()
    print("never %s files being written at once (status %s)" % (sys.argv[2], child.wait()))
    sys.exit()
child.send_signal(signal.SIGINT)
print(child.wait())
EOF
)
[[ $result == 80 ]] || fail "interrupt (old files: $old): $result"
# Under Wine the files marked for deletion go when the server closes the ended process's
# handles, just after it has ended.
settled() {
  [[ -z $(find dest -name 'kvx*.tmp') ]] || return 1
  [[ $old == yes ]] && return 0
  local f
  for f in dest/big*.bin; do
    [[ ! -e $f || $(stat -c %s "$f") == $((48 << 20)) ]] || return 1
  done
}
for _ in $(seq 1 100); do
  settled && break
  sleep 0.1
done
left=$(find dest -name 'kvx*.tmp')
[[ -z $left ]] || fail "interrupt (old files: $old): temporary files left: $left"
for i in 0 1 2 3 4 5 6 7; do
  [[ $old == no && ! -e dest/big$i.bin ]] && continue
  size=$(stat -c %s "dest/big$i.bin" 2>/dev/null)
  { [[ $old == yes && $size == 4 ]] && grep -qx old "dest/big$i.bin"; } || ((size == 48 << 20)) ||
    fail "interrupt (old files: $old): big$i.bin is neither the old file nor the whole new one ($size bytes)"
done
done

((failures == 0)) && echo "all parallel kunzip cases passed"
exit $((failures > 0))
