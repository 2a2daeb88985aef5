#!/usr/bin/env bash
# kunzip and the files it writes over: targets that cannot be replaced, an entry with
# an empty name, and an interrupt while an entry is being written. Every case checks that no kvx*.tmp file is left and that
# the old file keeps its bytes.
#   kunzip_targets_test.sh KUNZIP [RUNNER]
# RUNNER runs KUNZIP (scripts/wine-run.sh for kunzip.exe); paths then get a Z: drive.
set -uo pipefail
kunzip=${1:?usage: kunzip_targets_test.sh KUNZIP [RUNNER]}
runner=${2:-}
kunzip=$(realpath "$kunzip") || exit 1
[[ -n $runner ]] && { runner=$(realpath "$runner") || exit 1; }
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0

source "$(dirname "${BASH_SOURCE[0]}")/kunzip_lib.sh"

no_temp_in() {
  local left
  left=$(find "$1" -name 'kvx*.tmp')
  [[ -z $left ]] || fail "$2: temporary file left: $left"
}

old_kept() {
  [[ -f $1 && $(cat "$1") == old ]] || fail "$2: $1 changed"
}

echo "new contents" >f.txt
zip -q plain.zip f.txt
# One encryption header in 256 lets the empty password, which is tried before any
# prompt, pass its check byte (two in 256 with a data descriptor, where the CRC's byte
# and the time's both pass); such an archive would never ask. Made again until the
# empty password fails both.
for _ in $(seq 1 50); do
  rm -f secret.zip
  zip -q -P sesame secret.zip f.txt
  python3 - <<'EOF' && break
import struct, sys, zlib
data = open("secret.zip", "rb").read()
flags, mtime, crc = struct.unpack_from("<H", data, 6)[0], struct.unpack_from("<H", data, 10)[0], struct.unpack_from("<I", data, 14)[0]
name_len, extra_len = struct.unpack_from("<HH", data, 26)
header = data[30 + name_len + extra_len:][:12]
def crc_byte(c, b):
    return zlib.crc32(bytes([b]), c ^ 0xFFFFFFFF) ^ 0xFFFFFFFF
k0, k1, k2 = 0x12345678, 0x23456789, 0x34567890
last = 0
for c in header:
    t = (k2 | 2) & 0xFFFF
    last = c ^ (((t * (t ^ 1)) >> 8) & 0xFF)
    k0 = crc_byte(k0, last)
    k1 = ((k1 + (k0 & 0xFF)) * 134775813 + 1) & 0xFFFFFFFF
    k2 = crc_byte(k2, k1 >> 24)
passes = last == (crc >> 24) or (flags & 8 and last == (mtime >> 8))
sys.exit(1 if passes else 0)
EOF
done
rm f.txt
python3 - <<'EOF'
import zipfile
with zipfile.ZipFile("nameless.zip", "w") as z:
    z.writestr("a.txt", "first")
    z.writestr(zipfile.ZipInfo(""), "no name")
    z.writestr("b.txt", "last")
EOF

# A folder where the file would go: refused with the file error before anything is
# decoded, the folder and what it holds untouched.
rm -rf dest && mkdir -p dest/f.txt && echo old >dest/f.txt/inside
kz -o -d "$(p "$work/dest")" plain.zip
expect_rc 1 "folder of the entry's name"
grep -q "Cannot create file" "$work/err" || fail "folder of the entry's name: stderr: $(cat "$work/err")"
old_kept dest/f.txt/inside "folder of the entry's name"
no_temp_in dest "folder of the entry's name"

# A read-only file (the Windows attribute; Wine maps it to the file's write bits).
# Root may write any file on POSIX, so natively as root there is nothing to see.
if [[ -n $runner || $(id -u) != 0 ]]; then
  rm -rf dest && mkdir dest && echo old >dest/f.txt && chmod a-w dest/f.txt
  kz -o -d "$(p "$work/dest")" plain.zip
  expect_rc 1 "read-only file"
  grep -q "Cannot create file" "$work/err" || fail "read-only file: stderr: $(cat "$work/err")"
  old_kept dest/f.txt "read-only file"
  no_temp_in dest "read-only file"
  chmod u+w dest/f.txt
fi

# An entry with an empty name: tested and reported, refused when extracting, while
# the entries around it are extracted.
kz -t nameless.zip
expect_rc 0 "test of a nameless entry"
grep -q "testing: (no name) *OK" "$work/out" || fail "test of a nameless entry: $(cat "$work/out")"
rm -rf dest && mkdir dest
kz -d "$(p "$work/dest")" nameless.zip
expect_rc 1 "extraction of a nameless entry"
grep -q "(no name): the entry has no name" "$work/err" || fail "nameless entry: stderr: $(cat "$work/err")"
[[ $(cat dest/a.txt 2>/dev/null) == first && $(cat dest/b.txt 2>/dev/null) == last ]] ||
  fail "nameless entry: the named entries were not extracted"
[[ $(find dest -type f | wc -l) == 2 ]] || fail "nameless entry: other files written: $(find dest -type f)"
no_temp_in dest "nameless entry"

# Interrupts. kunzip asks for the password of secret.zip's entry on a terminal once
# the entry's file exists (a temporary one beside an old file), and waits there: the
# signal comes while the entry is being written, whatever the machine's speed. Wine
# turns SIGINT into a console's Ctrl+C; SIGTERM and SIGHUP end a Wine process its own
# way.
interrupt() {  # SIGNAL GLOB-OF-THE-FILE-BEING-WRITTEN; prints kunzip's status
  local command=("$kunzip" -o -d "$(p "$work/dest")" secret.zip)
  [[ -n $runner ]] && command=("$runner" "${command[@]}")
  python3 - "$1" "$2" "${command[@]}" <<'EOF'
import glob, os, signal, subprocess, sys, time
sig, writing, command = getattr(signal, "SIG" + sys.argv[1]), sys.argv[2], sys.argv[3:]
for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
    signal.signal(s, signal.SIG_DFL)
master, slave = os.openpty()
with open("interrupt.err", "wb") as err:
    # The runner ends by exec'ing Wine, which keeps the process id.
    child = subprocess.Popen(command, stdin=slave, stdout=err, stderr=err)
os.close(slave)
# A guard against a hang, not a measure of speed.
deadline = time.monotonic() + 60
while time.monotonic() < deadline and child.poll() is None:
    with open("interrupt.err", "rb") as err:
        prompted = b"password:" in err.read()
    if prompted and glob.glob(writing):
        break
    time.sleep(0.02)
else:
    child.kill()
    print("no prompt with the file being written seen (status %s)" % child.wait())
    sys.exit()
child.send_signal(sig)
print(child.wait())
EOF
}
signals="INT TERM HUP"
[[ -n $runner ]] && signals=INT
for sig in $signals; do
  rm -rf dest && mkdir dest && echo old >dest/f.txt
  result=$(interrupt "$sig" "dest/kvx*.tmp")
  [[ $result == 80 ]] || fail "SIG$sig: $result; output: $(head -c 400 interrupt.err)"
  no_temp_in dest "SIG$sig"
  old_kept dest/f.txt "SIG$sig"
  # Where nothing was there, the entry is written under its own name; the interrupt
  # removes that file all the same.
  rm -rf dest && mkdir dest
  result=$(interrupt "$sig" "dest/f.txt")
  [[ $result == 80 ]] || fail "SIG$sig, new file: $result; output: $(head -c 400 interrupt.err)"
  [[ -z $(ls -A dest) ]] || fail "SIG$sig, new file: left in dest: $(ls -A dest)"
done

# A file entry, then a folder entry of the same name and a file below it: entries are
# made in archive order, so the file stays and the two later ones fail, as in UnZip.
python3 - <<'EOF'
import zipfile
with zipfile.ZipFile("fileFirst.zip", "w") as z:
    z.writestr("a", "the file a\n")
    z.writestr("a/", "")
    z.writestr("a/b", "below\n")
EOF
for jobs in 1 8; do
  rm -rf dest && mkdir dest
  kz --jobs "$jobs" -d "$(p "$work/dest")" "$(p "$work/fileFirst.zip")"
  expect_rc 1 "a file before a folder of its name (--jobs $jobs)"
  [[ -f dest/a && $(cat dest/a) == "the file a" ]] ||
    fail "a file before a folder of its name (--jobs $jobs): a is not the file"
  grep -q "a/b" "$work/err" || fail "a file before a folder of its name (--jobs $jobs): a/b not reported"
done

((failures == 0)) && echo "all kunzip target cases passed"
exit $((failures > 0))
