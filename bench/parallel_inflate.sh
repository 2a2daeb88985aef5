#!/usr/bin/env bash
# One large deflated entry on several cores: kunzip extracting a 1 GB entry (text,
# and machine code) into a RAM folder, and testing it (-t, nothing written), under
# taskset on 1, 2, 4, 8 and 15 cores (--jobs the same), against Info-ZIP unzip, 7zz
# and bsdtar on all cores (igzip too, on the same stream as .gz, when installed), and
# the folder's own write speed (dd of 1000 MiB). Tools alternate round by round;
# prints the median wall time of each, kunzip's peak memory and the load.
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
# programs and libraries, each alone in an archive of zip -6, and as .gz.
if [[ ! -f text.zip ]]; then
  python3 "$root/tests/fixtures/make.d/deflate_text.py" text.bin 1000000000 3
  zip -q -X -6 text.zip text.bin
  gzip -6 -c text.bin >text.gz
  rm text.bin
fi
if [[ ! -f binary.zip ]]; then
  find /usr/lib /usr/bin -type f -size +100k 2>/dev/null | sort | xargs cat 2>/dev/null | head -c 1000000000 >binary.bin || true
  zip -q -X -6 binary.zip binary.bin
  gzip -6 -c binary.bin >binary.gz
  rm binary.bin
fi

cores=$(nproc)
counts=()
for n in 1 2 4 8 15; do ((n <= cores)) && counts+=("$n"); done
igzip=$(command -v igzip || true)
# Milliseconds of wall time; the peak RSS in KB of the run stays in rss.txt.
seconds() {
  local start end
  rm -rf out && mkdir out
  start=$(date +%s%N)
  /usr/bin/time -f %M -o rss.txt "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}
median() { tr ' ' '\n' | grep . | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

declare -A times memory
loads=()
for ((round = 0; round < rounds; ++round)); do
  loads+=("$(cut -d' ' -f1 /proc/loadavg)")
  for zip in text binary; do
    for n in "${counts[@]}"; do
      times[$zip-x$n]+="$(seconds taskset -c 0-$((n - 1)) "$kunzip" -q -o --jobs "$n" -d out $zip.zip) "
      memory[$zip-x$n]=$(cat rss.txt)
      times[$zip-t$n]+="$(seconds taskset -c 0-$((n - 1)) "$kunzip" -tqq --jobs "$n" $zip.zip) "
    done
    times[$zip-unzip]+="$(seconds unzip -q -o $zip.zip -d out) "
    times[$zip-7zz]+="$(seconds 7zz x -y -oout $zip.zip) "
    times[$zip-bsdtar]+="$(seconds bsdtar -xf $zip.zip -C out) "
    [[ -z $igzip ]] || times[$zip-igzip]+="$(seconds sh -c "'$igzip' -dc $zip.gz >out/$zip.bin") "
  done
  times[dd]+="$(seconds dd if=/dev/zero of=out/zero bs=1M count=1000) "
done
rm -rf out rss.txt

echo "rounds: $rounds, load at each round's start: ${loads[*]}, at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "RAM folder, dd of 1000 MiB: $(median <<<"${times[dd]}") ms"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
for zip in text binary; do
  printf '%s.zip (%s MB compressed):\n' $zip "$(($(stat -c %s $zip.zip) / 1000000))"
  x1=$(median <<<"${times[$zip-x1]}")
  t1=$(median <<<"${times[$zip-t1]}")
  for n in "${counts[@]}"; do
    x=$(median <<<"${times[$zip-x$n]}")
    t=$(median <<<"${times[$zip-t$n]}")
    printf '  kunzip, %2d cores: extract %5d ms (%sx), peak %4d MB; -t %5d ms (%sx)\n' "$n" "$x" \
      "$(ratio "$x1" "$x")" $((memory[$zip-x$n] / 1024)) "$t" "$(ratio "$t1" "$t")"
  done
  for tool in unzip 7zz bsdtar igzip; do
    [[ -n "${times[$zip-$tool]:-}" ]] || continue
    printf '  %-17s %6d ms\n' "$tool:" "$(median <<<"${times[$zip-$tool]}")"
  done
done
