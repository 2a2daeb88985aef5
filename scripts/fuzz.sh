#!/usr/bin/env bash
# Builds the fuzz preset and runs every libFuzzer target (tests/fuzz/fuzz_*.cpp) for a
# bounded time from the seeds of tests/fuzz/seed.sh. Stops a target at its first
# finding (a crash, a leak, an input slower than 10 s, more than 2 GB) and exits
# non-zero when any target found one; the inputs are kept under BUILD/fuzz-findings.
#   scripts/fuzz.sh                  every target for 25 s, several side by side
#   scripts/fuzz.sh -t 20            another time per target
#   scripts/fuzz.sh -r 10000000 -j 4 fuzz_inflate
#                                    a long run: 10 million inputs over 4 workers
#   options: -b BUILD (default build/fuzz), -k keep the corpus of earlier runs,
#            -n neither build nor gather seeds again (several runs side by side)
# KV_JOBS caps the cores it uses, for the build and the fuzzers together (default: all).
# Each target's figures (inputs run, coverage) are printed at the end and kept in
# BUILD/fuzz-logs/<target>.summary. On exit or interrupt every fuzzer still running ends.
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
cores=${KV_JOBS:-$(nproc)}
[[ $cores =~ ^[1-9][0-9]*$ ]] || {
  echo "fuzz: KV_JOBS must be a positive whole number, not '$cores'" >&2
  exit 2
}

seconds=25
runs=0
workers=1
build=$repo/build/fuzz
keep=0
prepare=1
while getopts "t:r:j:b:kn" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    r) runs=$OPTARG ;;
    j) workers=$OPTARG ;;
    b) build=$(realpath -m "$OPTARG") ;;
    k) keep=1 ;;
    n) prepare=0 ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))

if ((prepare)); then
  cmake --preset fuzz -B "$build" >/dev/null || exit 1
  cmake --build "$build" -j "$cores" || exit 1
fi

targets=("$@")
if ((${#targets[@]} == 0)); then
  for f in "$build"/bin/fuzz_*; do targets+=("$(basename "$f")"); done
fi

seeds=$build/fuzz-seeds
if ((prepare)); then "$repo/tests/fuzz/seed.sh" "$build" "$seeds" || exit 1; fi

# Longest input per target. The decoders produce output for as long as their input
# lasts, and the older ones read each matched byte back through the output stream:
# short inputs keep them at thousands of runs a second.
max_len() {
  case $1 in
    fuzz_archive | fuzz_extract | fuzz_recovery) echo 4096 ;;
    fuzz_inflate | fuzz_inflate64 | fuzz_parallel_inflate) echo 2048 ;;
    fuzz_shrink | fuzz_reduce | fuzz_implode | fuzz_declared_size | fuzz_ppmd) echo 1024 ;;
    *) echo 4096 ;;
  esac
}

logs=$build/fuzz-logs
mkdir -p "$logs"

run_target() {
  local t=$1
  local corpus=$build/fuzz-corpus/$t findings=$build/fuzz-findings/$t work=$logs/$t.work
  ((keep)) || rm -rf "$corpus"
  rm -rf "$findings" "$work"
  mkdir -p "$corpus" "$findings" "$work"
  local args=(-timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=2048 -max_len="$(max_len "$t")"
    -artifact_prefix="$findings/" -print_final_stats=1)
  if ((runs > 0)); then
    # Each worker runs its share; they meet in the one corpus folder.
    args+=(-runs=$(((runs + workers - 1) / workers)))
  else
    # A fixed seed: the short runs of the test command take the same path on every
    # machine, so they cannot fail at random on a finding the long runs never met.
    args+=(-max_total_time="$seconds" -seed=1)
  fi
  local status=0
  if ((workers > 1)); then
    (cd "$work" && "$build/bin/$t" "${args[@]}" -jobs="$workers" -workers="$workers" "$corpus" "$seeds/$t" \
      >"$logs/$t.log" 2>&1) || status=1
    cat "$work"/fuzz-*.log >>"$logs/$t.log" 2>/dev/null
  else
    (cd "$work" && "$build/bin/$t" "${args[@]}" "$corpus" "$seeds/$t" >"$logs/$t.log" 2>&1) || status=1
  fi
  # Every worker prints its own count once, in its own log (the main log repeats
  # the workers' output, so it is counted only without workers); the coverage is
  # that of the fullest corpus.
  local total cov counted=("$logs/$t.log")
  ((workers > 1)) && counted=("$work"/fuzz-*.log)
  total=$(cat "${counted[@]}" 2>/dev/null | awk '/stat::number_of_executed_units/ {n += $NF} END {print n + 0}')
  cov=$(grep -E '^#[0-9]+.*(DONE|pulse|NEW|REDUCE)' "$logs/$t.log" | sed -E 's/.*(cov: [0-9]+ ft: [0-9]+).*/\1/' |
    sort -t' ' -k2,2n -k4,4n | tail -1)
  if ls "$findings"/* >/dev/null 2>&1; then status=1; fi
  local verdict=clean
  ((status == 0)) || verdict="FINDING (see $findings and $logs/$t.log)"
  echo "$t: $total inputs, $cov, corpus $(find "$corpus" -type f | wc -l), $verdict" | tee "$logs/$t.summary"
  return $status
}

# On the way out, whatever the reason, nothing started here keeps running: every target
# still running ends, with its fuzzer and the workers that fuzzer started.
descendants() { # PID... -> those processes and all below them, from one look at the table
  ps -e -o pid=,ppid= | awk -v roots="$*" '
    { below[$2] = below[$2] " " $1 }
    END {
      n = split(roots, queue, " ")
      for (i = 1; i <= n; i++) {
        print queue[i]
        m = split(below[queue[i]], kids, " ")
        for (j = 1; j <= m; j++) queue[++n] = kids[j]
      }
    }'
}
stop_targets() {
  local running tree
  running=$(jobs -p)
  [[ -n $running ]] || return 0
  # Stopped first, so that none starts another process while they are being ended.
  tree=$(descendants $running)
  kill -STOP $tree 2>/dev/null
  tree=$(descendants $running)
  kill -TERM $tree 2>/dev/null
  kill -CONT $tree 2>/dev/null
}
trap stop_targets EXIT
for sig in INT TERM HUP; do
  # shellcheck disable=SC2064
  trap "echo 'fuzz: interrupted by SIG$sig' >&2; exit 130" "$sig"
done

# Side by side, as many as there are cores for (one target may use several).
parallel=$((cores / workers))
((parallel < 1)) && parallel=1
for t in "${targets[@]}"; do
  rm -f "$logs/$t.summary"
  while (($(jobs -rp | wc -l) >= parallel)); do wait -n; done
  run_target "$t" &
done
wait

# A target that ended without its summary counts as a finding too.
failed=0
echo "=== fuzz summary"
for t in "${targets[@]}"; do
  if [[ -f $logs/$t.summary ]]; then
    cat "$logs/$t.summary"
    grep -q ', clean$' "$logs/$t.summary" || failed=1
  else
    echo "$t: no result"
    failed=1
  fi
done
exit $failed
