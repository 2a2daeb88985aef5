#!/usr/bin/env bash
# The streams of the in-process inflate benchmark (OUTDIR): about 16 MiB of text (the
# licences in /usr/share/common-licenses, then man pages of section 1 as roff source)
# and as much machine code (the ELF programs of /usr/bin, by name), each put into an
# archive of its own by Info-ZIP zip -1, -6 and -9: text-1.zip ... binary-9.zip.
# Made once; delete OUTDIR to make them anew.
set -euo pipefail
out=${1:?usage: inflate_corpus.sh OUTDIR}
size=$((16 << 20))
mkdir -p "$out"
cd "$out"
[[ -f text-1.zip && -f text-6.zip && -f text-9.zip && -f binary-1.zip && -f binary-6.zip &&
  -f binary-9.zip ]] && exit 0

rm -f text binary ./*.zip
{
  find /usr/share/common-licenses -type f | LC_ALL=C sort | xargs cat
  find /usr/share/man/man1 -name '*.gz' -type f | LC_ALL=C sort | xargs zcat -f
} 2>/dev/null | head -c "$size" >text || true
for f in $(find /usr/bin -maxdepth 1 -type f | LC_ALL=C sort); do
  [[ $(head -c 4 "$f" | od -An -tx1 | tr -d ' ') == 7f454c46 ]] && cat "$f"
done | head -c "$size" >binary || true
for kind in text binary; do
  [[ $(stat -c %s "$kind") -eq $size ]] || {
    echo "inflate_corpus.sh: less than $size bytes of $kind" >&2
    exit 1
  }
  for level in 1 6 9; do zip -q -X -"$level" "$kind-$level.zip" "$kind"; done
done
rm -f text binary
