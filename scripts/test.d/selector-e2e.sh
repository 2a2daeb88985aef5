#!/usr/bin/env bash
# End to end: korvane2-lang.exe under Wine on a virtual display, clicked with
# xdotool, its lamps and gauge read from screenshots, its installs read from the
# game folder, the registry (wine reg) and the configuration file.
#   scripts/test.d/selector-e2e.sh [WIN32_BUILD_DIR]     (default build/win32)
# Also takes the README's two pictures, every lamp lit and one dark, into
# build/selector-e2e/shots; with KV_UPDATE_DOCS=1 over the committed ones in docs/.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
source "$repo/scripts/run.d/selector-lib.sh"
build=${1:-$repo/build/win32}
exe=$build/bin/korvane2-lang.exe
if [[ ! -f $exe ]]; then
  cmake --build "$build" --target korvane2-lang >/dev/null || {
    echo "selector-e2e: cannot build $exe" >&2
    exit 1
  }
fi

work=$repo/build/selector-e2e
# Everything but the Wine prefix, which takes a while to make, is made afresh.
mkdir -p "$work"
find "$work" -mindepth 1 -maxdepth 1 ! -name prefix -exec rm -rf {} +
mkdir -p "$work/elsewhere" "$work/shots"
failures=0
check() { # DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then
    echo "ok    $what"
  else
    echo "FAIL  $what"
    failures=$((failures + 1))
  fi
}

unset DISPLAY  # always our own virtual display: the pixel checks need a known screen
sel_display || exit 1
cleanup() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
  sel_display_down
}
trap cleanup EXIT
sel_prefix "$work/prefix" "$work/game1"
wine reg delete 'HKLM\SOFTWARE\Ostrabel\Korvane2\1.0' /v Language /f </dev/null >/dev/null 2>&1

prog_pid=
# Starts the program in DIR from another current folder, as a shortcut might.
start() {
  (cd "$work/elsewhere" && exec wine "$(sel_winpath "$1/korvane2-lang.exe")" </dev/null >>"$work/wine.log" 2>&1) &
  prog_pid=$!
  win=$(sel_window "$sel_title" 60) || {
    echo "FAIL  the window of $1 did not open"
    exit 1
  }
  sleep 1
}
shot() { # NAME: a screenshot of the window's client area
  sleep 0.4
  sel_shot "$win" "$work/shots/$1.png"
  echo "$work/shots/$1.png"
}
lamps() { # FILE -> the six lamp states in window order
  local r out=()
  for r in "${sel_rows[@]}"; do out+=("$(sel_lamp_state "$1" "$r")"); done
  echo "${out[*]}"
}
ended() { # waits up to 15 s for the program to end
  local i
  for i in $(seq 150); do
    kill -0 "$prog_pid" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}
wait_language() { # VALUE: waits until the registry holds it
  local i
  for i in $(seq 100); do
    [[ $(sel_language) == "$1" ]] && return 0
    sleep 0.2
  done
  return 1
}
wait_for() { # COMMAND...: true once it holds, within 10 s
  local i
  for i in $(seq 50); do
    "$@" && return 0
    sleep 0.2
  done
  return 1
}
no_error_box() { ! xdotool search --onlyvisible --name '^korvane2-lang$' >/dev/null 2>&1; }
same_file() { cmp -s "$1" "$2"; }
config_has() { tr -d '\r' <"$1/korvane2.cfg" | grep -qFx "$2"; }
geometry_is() { [[ $(xdotool getwindowgeometry --shell "$win" | grep -E '^(WIDTH|HEIGHT)=' | tr '\n' ' ') == "WIDTH=509 HEIGHT=380 " ]]; }

# --- All six archives ---------------------------------------------------------------
sel_layout "$exe" "$work/all"
start "$work/all"
check "the window opens with its Unicode caption and a 509 x 380 client area" geometry_is
f=$(shot all-lit)
check "every lamp is lit, started from another folder" [ "$(lamps "$f")" == "lit lit lit lit lit lit" ]
check "the gauge is hidden at start" eval '! sel_gauge_shown "$f"'
sel_move "$win" 30 86
f=$(shot english-hover)
check "a lit lamp stays lit under the mouse" [ "$(sel_lamp_state "$f" english)" == lit ]
# Pressed: the down picture (the dark lamp); released off the button: no click.
sel_move "$win" 30 250
xdotool mousedown 1
f=$(shot kelmo-pressed)
check "a pressed lamp shows the dark picture" [ "$(sel_lamp_state "$f" kelmo)" == dark ]
sel_move "$win" 300 250
xdotool mouseup 1
sleep 1
check "a press released elsewhere installs nothing" [ -z "$(sel_language)" ]

g=$work/game1
sel_click "$win" 30 168
check "a click on rus records it in the registry" wait_language rus
sleep 0.5
for t in strings.txt dialogs/harbour.txt menus/main.txt; do
  check "rus: $t unpacked" same_file "$repo/demo/rus/$t" "$g/data/text/rus/$t"
done
check "rus: the font unpacked into data" same_file "$repo/demo/fonts/fonts/k2cyr.fnt" "$g/data/fonts/k2cyr.fnt"
check "rus: korvane2.cfg holds [system]" config_has "$g" '[system]'
check "rus: korvane2.cfg holds language=rus" config_has "$g" 'language=rus'
sel_move "$win" 300 200
f=$(shot after-rus)
check "the gauge is hidden after the install" eval '! sel_gauge_shown "$f"'
check "no error box after the install" no_error_box
sel_click "$win" 30 290
check "the close lamp ends the program" ended

# --- rus.zip and fonts.zip missing, english.zip empty ------------------------------------
g=$work/game2
sel_set_destpath "$g"
wine reg delete 'HKLM\SOFTWARE\Ostrabel\Korvane2\1.0' /v Language /f </dev/null >/dev/null 2>&1
sel_layout "$exe" "$work/some" english kolvest nortask kelmo
rm "$work/some/english.zip" && : >"$work/some/english.zip"
start "$work/some"
f=$(shot rus-dark)
check "the rus lamp is dark, the others lit" [ "$(lamps "$f")" == "lit lit dark lit lit lit" ]
sel_move "$win" 30 168
f=$(shot rus-dark-hover)
check "the dark lamp stays dark under the mouse" [ "$(sel_lamp_state "$f" rus)" == dark ]
sel_click "$win" 30 168
sleep 1.5
f=$(shot rus-clicked)
check "clicking the dark lamp shows no gauge" eval '! sel_gauge_shown "$f"'
check "clicking the dark lamp shows no message" no_error_box
check "clicking the dark lamp creates no folder" [ ! -e "$g/data" ]
check "clicking the dark lamp records nothing" [ -z "$(sel_language)" ]
# Without fonts.zip, Kolvest unpacks and then fails: the error box, captioned with the
# program's name, and the window stays usable.
sel_click "$win" 30 127
box=$(sel_window korvane2-lang 20)
check "a failed install shows an error box captioned korvane2-lang" [ -n "$box" ]
check "Kolvest was unpacked before the fonts failed" [ -f "$g/data/text/Kolvest/strings.txt" ]
check "the failed install records nothing" [ -z "$(sel_language)" ]
if [[ -n $box ]]; then
  # Its OK button sits at the bottom in the middle.
  eval "$(xdotool getwindowgeometry --shell "$box" | grep -E '^(WIDTH|HEIGHT)=')"
  sel_press "$box" $((WIDTH / 2)) $((HEIGHT - 22))
fi
check "the error box closes with its OK button" wait_for no_error_box
# A zero-length archive reports no progress: the gauge stays at 0 after the install.
sel_click "$win" 30 86
check "English from an empty archive is recorded" wait_language English
sel_move "$win" 300 200
f=$(shot english-empty)
check "the gauge stays visible at 0 after an install that reported nothing" sel_gauge_shown "$f"
check "English: its folder is created with a capital E" [ -d "$g/data/text/English" ]
check "English: korvane2.cfg holds Language=English" config_has "$g" 'Language=English'
sel_click "$win" 30 290
check "the close lamp ends the program again" ended

# --- DestPath of the wrong type ---------------------------------------------------------
wine reg add 'HKLM\SOFTWARE\Ostrabel\Korvane2\1.0' /v DestPath /t REG_DWORD /d 7 /f </dev/null >/dev/null 2>&1
wine reg delete 'HKLM\SOFTWARE\Ostrabel\Korvane2\1.0' /v Language /f </dev/null >/dev/null 2>&1
close_box() { # clicks the OK button of the error box
  local box
  box=$(sel_window korvane2-lang 30) || return 1
  eval "$(xdotool getwindowgeometry --shell "$box" | grep -E '^(WIDTH|HEIGHT)=')"
  sel_press "$box" $((WIDTH / 2)) $((HEIGHT - 22))
  wait_for no_error_box
}
(cd "$work/elsewhere" && exec wine "$(sel_winpath "$work/all/korvane2-lang.exe")" </dev/null >>"$work/wine.log" 2>&1) &
prog_pid=$!
check "an unreadable DestPath is reported at start" close_box
win=$(sel_window "$sel_title" 30)
check "the window opens all the same" [ -n "$win" ]
sleep 1
sel_click "$win" 30 168
check "an install then shows an error instead of writing" close_box
check "nothing was written at the root of the drive" eval '[ ! -e /data/text/rus ] && [ ! -e /korvane2.cfg ]'
check "nothing was recorded" [ -z "$(sel_language)" ]
sel_click "$win" 30 290
check "the close lamp ends that program too" ended

# --- A program folder and a game folder named in Cyrillic ------------------------------
# The prefix's ANSI code page is Windows-1252, which has no Cyrillic letter.
g="$work/Игра Ё"
mkdir -p "$g"
sel_set_destpath "$g"
wine reg delete 'HKLM\SOFTWARE\Ostrabel\Korvane2\1.0' /v Language /f </dev/null >/dev/null 2>&1
sel_layout "$exe" "$work/Программа"
start "$work/Программа"
f=$(shot cyrillic)
check "Cyrillic folders: every lamp is lit" [ "$(lamps "$f")" == "lit lit lit lit lit lit" ]
sel_click "$win" 30 168
check "Cyrillic folders: rus is recorded" wait_language rus
sleep 0.5
check "Cyrillic folders: rus unpacked into the game folder" \
  same_file "$repo/demo/rus/strings.txt" "$g/data/text/rus/strings.txt"
check "Cyrillic folders: the font unpacked" same_file "$repo/demo/fonts/fonts/k2cyr.fnt" "$g/data/fonts/k2cyr.fnt"
check "Cyrillic folders: korvane2.cfg holds language=rus" config_has "$g" 'language=rus'
check "Cyrillic folders: no error box" no_error_box
sel_click "$win" 30 290
check "Cyrillic folders: the close lamp ends the program" ended

# --- The pictures for the README, framed by Wine's virtual desktop ----------------
docs=$work/shots
[[ ${KV_UPDATE_DOCS:-0} == 1 ]] && docs=$repo/docs
sel_set_destpath "$work/game3"
docshot() { # LAYOUT NAME
  (cd "$work/elsewhere" && exec wine explorer /desktop=k2docs,640x480 \
    "$(sel_winpath "$1/korvane2-lang.exe")" </dev/null >>"$work/wine.log" 2>&1) &
  local pid=$!
  local w
  w=$(sel_window "$sel_title" 60) || return 1
  sleep 1.5
  sel_move "$w" 400 300
  sleep 0.5
  local taken=0
  import -window "$w" -strip -define png:exclude-chunks=date,time "$docs/$2.png" || taken=1
  sel_click "$w" 30 290
  # Not a plain wait: should the click miss, the desktop would stay open for good.
  prog_pid=$pid
  if ! ended; then
    wineserver -k </dev/null >/dev/null 2>&1
    taken=1
  fi
  return $taken
}
check "${docs#"$repo"/}/selector-all-lit.png taken" docshot "$work/all" selector-all-lit
sel_layout "$exe" "$work/dark" english kolvest nortask kelmo fonts
check "${docs#"$repo"/}/selector-rus-dark.png taken" docshot "$work/dark" selector-rus-dark

echo "selector-e2e: $failures failed"
((failures == 0))
