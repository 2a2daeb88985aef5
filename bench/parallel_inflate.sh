#!/usr/bin/env bash
# One large deflated entry on several cores: kunzip extracting a 1 GB entry (text,
# and machine code) into a RAM folder under taskset on 1, 2, 4, 8 and 15 cores
# (--jobs the same), against Info-ZIP unzip, 7zz and bsdtar on all cores, and the
# folder's own write speed (dd of 1 GB). Tools alternate round by round; prints the
# median wall time of each.
#
# Usage: bench/parallel_inflate.sh [ROUNDS]   (KUNZIP=another kunzip;
#                                              KV_BENCH_DIR=folder, default /dev/shm)
set -euo pipefail
rounds=${1:-3}
root=$(cd "$(dirname "$0")/.." && pwd)
base=${KV_BENCH_DIR:-/dev/shm}/kv-parallel
kunzip=${KUNZIP:-$root/build/native/bin/kunzip}
mkdir -p "$base"
cd "$base"
# The corpus is made once and kept: 1 GB of made-up prose, and 1 GB of the system's
# programs and libraries, each alone in an archive of zip -6.
if [[ ! -f text.zip ]]; then
  python3 "$root/tests/fixtures/make.d/deflate_text.py" text.bin 1000000000 3
  zip -q -X -6 text.zip text.bin
  rm text.bin
fi
if [[ ! -f binary.zip ]]; then
  find /usr/lib /usr/bin -type f -size +100k 2>/dev/null | sort | xargs cat 2>/dev/null >programs.bin || true
  head -c 1000000000 programs.bin >binary.bin
  rm programs.bin
  zip -q -X -6 binary.zip binary.bin
  rm binary.bin
fi

cores=$(nproc)
seconds() {
  local start end
  rm -rf out && mkdir out
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}
median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

declare -A times
for ((round = 0; round < rounds; ++round)); do
  for zip in text binary; do
    for n in 1 2 4 8 15; do
      ((n <= cores)) || continue
      times[$zip-k$n]+="$(seconds taskset -c 0-$((n - 1)) "$kunzip" -q -o --jobs "$n" -d out $zip.zip) "
    done
    times[$zip-unzip]+="$(seconds unzip -q -o $zip.zip -d out) "
    times[$zip-7zz]+="$(seconds 7zz x -y -oout $zip.zip) "
    times[$zip-bsdtar]+="$(seconds bsdtar -xf $zip.zip -C out) "
  done
  times[dd]+="$(seconds dd if=/dev/zero of=out/zero bs=1M count=1000) "
done
rm -rf out

echo "rounds: $rounds, load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "RAM folder, dd of 1000 MiB: $(tr ' ' '\n' <<<"${times[dd]}" | grep . | median) ms"
for zip in text binary; do
  one=$(tr ' ' '\n' <<<"${times[$zip-k1]}" | grep . | median)
  printf '%s.zip (%s MB compressed):\n' $zip "$(($(stat -c %s $zip.zip) / 1000000))"
  for n in 1 2 4 8 15; do
    [[ -n "${times[$zip-k$n]:-}" ]] || continue
    t=$(tr ' ' '\n' <<<"${times[$zip-k$n]}" | grep . | median)
    printf '  kunzip, %2d cores: %6d ms  (%s x one core)\n' $n "$t" "$(awk -v a="$one" -v b="$t" 'BEGIN {printf "%.2f", a / b}')"
  done
  for tool in unzip 7zz bsdtar; do
    t=$(tr ' ' '\n' <<<"${times[$zip-$tool]}" | grep . | median)
    printf '  %-17s %6d ms\n' "$tool:" "$t"
  done
done
