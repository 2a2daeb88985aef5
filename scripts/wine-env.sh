# Sourced by the scripts that run Windows programs under Wine: the project's own
# 32-bit prefix under build/, never the user's ~/.wine.
#   source scripts/wine-env.sh
#   kv_wine_up      # make the prefix once and keep one wineserver alive
#   wine prog.exe   # ...
#   kv_wine_down    # end the wineserver and every Wine process of the prefix
# KV_WINEPREFIX overrides the prefix's folder.

kv_repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX=${KV_WINEPREFIX:-$kv_repo/build/wineprefix}
export WINEARCH=win32
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Wine takes the ANSI code page from the locale; the tests expect Windows-1252, which
# Wine chooses for this one whatever the caller's locale is.
export LC_ALL=C.UTF-8

# Makes the prefix once, starts a persistent wineserver and Wine's services.
# Safe to call from many processes at once: the first does the work under a lock, the
# others wait for it. Every Wine process started here has its output detached: a
# service that inherits a caller's pipe (CTest's) keeps that pipe open forever.
# The lock's descriptor is closed for every Wine process, which may outlive this call
# (the server, the services): one that kept it would hold the lock for good.
# A folder is only ever deleted when it carries .kv-made, written into it while it was
# still empty: a set-up of ours that did not finish. Anything else that is not a
# finished prefix of ours (say KV_WINEPREFIX=~/.wine) is left as it is, and the call fails.
kv_wine_up() {
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [[ ! -f $WINEPREFIX/.kv-ready ]]; then
      if [[ -f $WINEPREFIX/.kv-made ]]; then
        rm -rf "$WINEPREFIX"
      elif [[ -e $WINEPREFIX && -n $(ls -A "$WINEPREFIX" 2>/dev/null) ]]; then
        echo "wine-env: $WINEPREFIX holds files that were not made here; it is left alone." >&2
        echo "wine-env: set KV_WINEPREFIX to a new or empty folder." >&2
        exit 1
      fi
      mkdir -p "$WINEPREFIX" && touch "$WINEPREFIX/.kv-made" || exit 1
      wineboot -i </dev/null >/dev/null 2>&1 9>&- || true
      wineserver -w </dev/null >/dev/null 2>&1 9>&- || true
      if [[ ! -f $WINEPREFIX/system.reg ]]; then
        echo "wine-env: cannot create the Wine prefix $WINEPREFIX" >&2
        exit 1
      fi
      touch "$WINEPREFIX/.kv-ready"
    fi
    # Exits at once with status 2 when a server for the prefix already runs.
    if wineserver -p </dev/null >/dev/null 2>&1 9>&-; then
      wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
    fi
  ) 9>"$WINEPREFIX.setup-lock"
}

kv_wine_down() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
}
