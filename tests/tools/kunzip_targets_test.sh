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

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

p() { if [[ -n $runner ]]; then echo "Z:$1"; else echo "$1"; fi; }

kz() {
  if [[ -n $runner ]]; then
    "$runner" "$kunzip" "$@" </dev/null >"$work/stdout" 2>"$work/stderr"
  else
    "$kunzip" "$@" </dev/null >"$work/stdout" 2>"$work/stderr"
  fi
  rc=$?
  tr -d '\r' <"$work/stdout" >"$work/stdout.tmp" && mv "$work/stdout.tmp" "$work/stdout"
  tr -d '\r' <"$work/stderr" >"$work/stderr.tmp" && mv "$work/stderr.tmp" "$work/stderr"
}

expect_rc() {
  [[ $rc == "$1" ]] || fail "$2: exit status $rc, expected $1; stderr: $(head -c 400 "$work/stderr")"
}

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
zip -q -P sesame secret.zip f.txt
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
rm -rf out && mkdir -p out/f.txt && echo old >out/f.txt/inside
kz -o -d "$(p "$work/out")" plain.zip
expect_rc 1 "folder of the entry's name"
grep -q "Cannot create file" "$work/stderr" || fail "folder of the entry's name: stderr: $(cat "$work/stderr")"
old_kept out/f.txt/inside "folder of the entry's name"
no_temp_in out "folder of the entry's name"

# A read-only file (the Windows attribute; Wine maps it to the file's write bits).
# Root may write any file on POSIX, so natively as root there is nothing to see.
if [[ -n $runner || $(id -u) != 0 ]]; then
  rm -rf out && mkdir out && echo old >out/f.txt && chmod a-w out/f.txt
  kz -o -d "$(p "$work/out")" plain.zip
  expect_rc 1 "read-only file"
  grep -q "Cannot create file" "$work/stderr" || fail "read-only file: stderr: $(cat "$work/stderr")"
  old_kept out/f.txt "read-only file"
  no_temp_in out "read-only file"
  chmod u+w out/f.txt
fi

# An entry with an empty name: tested and reported, refused when extracting, while
# the entries around it are extracted.
kz -t nameless.zip
expect_rc 0 "test of a nameless entry"
grep -q "testing: (no name) *OK" "$work/stdout" || fail "test of a nameless entry: $(cat "$work/stdout")"
rm -rf out && mkdir out
kz -d "$(p "$work/out")" nameless.zip
expect_rc 1 "extraction of a nameless entry"
grep -q "(no name): the entry has no name" "$work/stderr" || fail "nameless entry: stderr: $(cat "$work/stderr")"
[[ $(cat out/a.txt 2>/dev/null) == first && $(cat out/b.txt 2>/dev/null) == last ]] ||
  fail "nameless entry: the named entries were not extracted"
[[ $(find out -type f | wc -l) == 2 ]] || fail "nameless entry: other files written: $(find out -type f)"
no_temp_in out "nameless entry"

# Interrupts. kunzip asks for the password of secret.zip's entry on a terminal once
# the entry's temporary file exists, and waits there: the signal comes while the entry
# is being written, whatever the machine's speed. Wine turns SIGINT into a console's
# Ctrl+C; SIGTERM and SIGHUP end a Wine process its own way.
signals="INT TERM HUP"
[[ -n $runner ]] && signals=INT
for sig in $signals; do
  rm -rf out && mkdir out && echo old >out/f.txt
  command=("$kunzip" -o -d "$(p "$work/out")" secret.zip)
  [[ -n $runner ]] && command=("$runner" "${command[@]}")
  result=$(python3 - "$sig" "${command[@]}" <<'EOF'
import glob, os, signal, subprocess, sys, time
sig, command = getattr(signal, "SIG" + sys.argv[1]), sys.argv[2:]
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
    if prompted and glob.glob("out/kvx*.tmp"):
        break
    time.sleep(0.02)
else:
    child.kill()
    print("no prompt with a temporary file seen (status %s)" % child.wait())
    sys.exit()
child.send_signal(sig)
print(child.wait())
EOF
)
  [[ $result == 80 ]] || fail "SIG$sig: $result; output: $(head -c 400 interrupt.err)"
  no_temp_in out "SIG$sig"
  old_kept out/f.txt "SIG$sig"
done

((failures == 0)) && echo "all kunzip target cases passed"
exit $((failures > 0))
