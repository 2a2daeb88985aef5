# Sourced by the kunzip shell tests, after they set kunzip, runner (empty natively) and
# work, and failures=0.

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# A path as kunzip takes it on this build.
p() { if [[ -n $runner ]]; then echo "Z:$1"; else echo "$1"; fi; }

# kunzip ARGS...: runs it with stdin from /dev/null, output in $work/out and
# $work/err, the status in $rc.
kz() {
  if [[ -n $runner ]]; then
    "$runner" "$kunzip" "$@" </dev/null >"$work/out" 2>"$work/err"
  else
    "$kunzip" "$@" </dev/null >"$work/out" 2>"$work/err"
  fi
  rc=$?
  tr -d '\r' <"$work/out" >"$work/out.tmp" && mv "$work/out.tmp" "$work/out"
  tr -d '\r' <"$work/err" >"$work/err.tmp" && mv "$work/err.tmp" "$work/err"
}

expect_rc() {
  local want=$1 what=$2
  [[ $rc == "$want" ]] || fail "$what: exit status $rc, expected $want; stderr: $(head -c 400 "$work/err")"
}
