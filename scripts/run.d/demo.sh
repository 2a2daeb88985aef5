#!/usr/bin/env bash
# The demo: builds korvane2-lang.exe, puts it beside six archives made from demo/,
# gives it a game folder in a Wine prefix of its own, and opens its window.
# With a display the window is yours to click; without one it runs on a virtual
# display, one translation is clicked as a person would, a screenshot is saved and
# what was installed is printed; it fails when the click installed nothing, so that an
# unattended run (CI) shows whether the program works.
#   scripts/run.d/demo.sh [translation]     (default: rus)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
source "$here/selector-lib.sh"
choice=${1:-rus}
[[ -n ${sel_lamp_y[$choice]:-} && $choice != close ]] || {
  echo "demo: no translation '$choice' (english, kolvest, rus, nortask, kelmo)" >&2
  exit 2
}

"$repo/scripts/bootstrap.sh"
cd "$repo"
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target korvane2-lang ${KV_JOBS:+-j "$KV_JOBS"}
exe=$repo/build/win32/bin/korvane2-lang.exe

demo=$repo/build/demo
game=$demo/game
mkdir -p "$demo"
sel_layout "$exe" "$demo/program"
rm -rf "$game"
sel_prefix "$demo/wineprefix" "$game"
wine reg delete 'HKLM\SOFTWARE\Ostrabel\Korvane2\1.0' /v Language /f </dev/null >/dev/null 2>&1 || true
echo "demo: program and archives in $demo/program, game folder $game"

report() {
  echo
  echo "Installed into $game:"
  (cd "$game" && find . -type f | sort | sed 's/^\./    /')
  echo "Registry HKLM\\SOFTWARE\\Ostrabel\\Korvane2\\1.0: DestPath=$(sel_winpath "$game"), Language=$(sel_language)"
  if [[ -f $game/korvane2.cfg ]]; then
    echo "Configuration $game/korvane2.cfg: $(tr -d '\r' <"$game/korvane2.cfg" | grep -i '^language=')"
  fi
}

if [[ -n ${DISPLAY:-} ]]; then
  echo "demo: opening the window; click a lit lamp to install, the last lamp closes it"
  wine "$(sel_winpath "$demo/program/korvane2-lang.exe")" </dev/null >/dev/null 2>&1 || true
  report
  exit 0
fi

sel_display
trap 'wineserver -k </dev/null >/dev/null 2>&1 || true; sel_display_down' EXIT
# Wine's virtual desktop draws the window's frame, as a window manager would.
wine explorer /desktop=korvane2,700x500 "$(sel_winpath "$demo/program/korvane2-lang.exe")" \
  </dev/null >/dev/null 2>&1 &
prog_pid=$!
win=$(sel_window "$sel_title" 60) || {
  echo "demo: the window did not open" >&2
  exit 1
}
desk=$(sel_window "korvane2 - Wine desktop" 5 || true)
sleep 1
echo "demo: clicking the lamp of '$choice'"
sel_click "$win" 30 $((${sel_lamp_y[$choice]} + 12))
language=
for _ in $(seq 100); do
  language=$(sel_language) || true
  [[ -n $language ]] && break
  sleep 0.2
done
sel_move "$win" 300 200
sleep 0.5
sel_shot "${desk:-$win}" "$demo/screenshot.png"
echo "demo: screenshot saved to $demo/screenshot.png"
sel_click "$win" 30 $((${sel_lamp_y[close]} + 12))
# The prefix's wineserver is persistent, so wait for the program rather than the server.
for _ in $(seq 150); do
  kill -0 "$prog_pid" 2>/dev/null || break
  sleep 0.1
done
report
if [[ -z $language ]]; then
  echo "demo: the click on '$choice' recorded no language" >&2
  exit 1
fi
