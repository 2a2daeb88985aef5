# Shared by the demo (demo.sh) and the selector's end-to-end test: laying out the
# program beside its archives, a Wine prefix whose registry knows the game folder,
# a virtual display, and looking at the window.
#   source scripts/run.d/selector-lib.sh

sel_repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
sel_title=$'Korvane 2 - \u0412\u044b\u0431\u043e\u0440 \u043f\u0435\u0440\u0435\u0432\u043e\u0434\u0430'
# Client coordinates of the lamps, top to bottom: English, Kolvest, rus, nortask,
# kelmo, close. A lamp's centre is 12 pixels right of and below the button's corner.
sel_rows=(english kolvest rus nortask kelmo close)
declare -A sel_lamp_y=([english]=74 [kolvest]=115 [rus]=156 [nortask]=196 [kelmo]=238 [close]=278)

sel_winpath() { # POSIX path -> the Z: path Wine shows for it
  local p
  p=$(realpath -m "$1")
  echo "Z:${p//\//\\}"
}

# sel_layout EXE DIR [ARCHIVE...]: the program and the archives made from demo/ with
# Info-ZIP zip (deflated); without ARCHIVE names, all six.
sel_layout() {
  local exe=$1 dir=$2
  shift 2
  local names=("$@")
  ((${#names[@]})) || names=(english kolvest rus nortask kelmo fonts)
  rm -rf "$dir"
  mkdir -p "$dir"
  cp "$exe" "$dir/"
  local n
  for n in "${names[@]}"; do
    (cd "$sel_repo/demo/$n" && zip -q -r -9 "$dir/$n.zip" .)
  done
}

# sel_prefix PREFIX GAMEDIR: a 32-bit prefix of its own whose registry holds DestPath.
sel_prefix() {
  export WINEPREFIX=$1 WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  # Wine takes the ANSI code page from the locale: Windows-1252 for this one, and
  # UTF-8 for the names it passes between Linux and Windows.
  export LC_ALL=C.UTF-8
  mkdir -p "$2"
  if [[ ! -f $WINEPREFIX/system.reg ]]; then
    wineboot -i </dev/null >/dev/null 2>&1 || true
  fi
  sel_fonts
  wineserver -p </dev/null >/dev/null 2>&1 || true
  sel_set_destpath "$2"
}

# Wine draws the title bar's buttons with the Marlett font (the letters "0 1 r" without
# it). Debian's Wine 8 does not find the fonts of fonts-wine in their folder, but it does
# read the prefix's Fonts folder.
sel_fonts() {
  local font fonts=$WINEPREFIX/drive_c/windows/Fonts
  [[ -d $fonts ]] || return 0
  for font in /usr/share/wine/fonts/marlett.ttf; do
    [[ -f $font && ! -e $fonts/${font##*/} ]] && cp "$font" "$fonts/"
  done
  return 0
}

sel_set_destpath() {
  wine reg add 'HKLM\SOFTWARE\Ostrabel\Korvane2\1.0' /v DestPath /t REG_SZ /d "$(sel_winpath "$1")" /f \
    </dev/null >/dev/null 2>&1
}

sel_language() { # the Language value as wine reg prints it, or nothing
  wine reg query 'HKLM\SOFTWARE\Ostrabel\Korvane2\1.0' /v Language </dev/null 2>/dev/null | tr -d '\r' |
    awk '$1 == "Language" { print $3 }'
}

# Starts Xvfb when there is no display; sets DISPLAY and sel_xvfb_pid. Xvfb picks the
# display number itself: a server in another root or container shares the abstract
# socket names, so a number whose lock file is missing here may still be taken, and a
# client would then talk to that other server.
sel_display() {
  sel_xvfb_pid=
  [[ -n ${DISPLAY:-} ]] && return 0
  local out n= i
  out=$(mktemp) || return 1
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$out" </dev/null >/dev/null 2>&1 &
  sel_xvfb_pid=$!
  for i in $(seq 100); do
    n=$(cat "$out")
    [[ -n $n ]] && break
    kill -0 "$sel_xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$out"
  if [[ -n $n ]]; then
    export DISPLAY=":$n"
    for i in $(seq 50); do
      xdotool getmouselocation >/dev/null 2>&1 && return 0
      sleep 0.1
    done
  fi
  echo "selector: the virtual display did not start" >&2
  return 1
}

sel_display_down() {
  [[ -n ${sel_xvfb_pid:-} ]] && kill "$sel_xvfb_pid" 2>/dev/null && wait "$sel_xvfb_pid" 2>/dev/null
  sel_xvfb_pid=
}

# sel_window NAME [SECONDS]: the id of the first visible window called NAME.
sel_window() {
  local i id
  for i in $(seq $((${2:-30} * 10))); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
    [[ -n $id ]] && echo "$id" && return 0
    sleep 0.1
  done
  return 1
}

# sel_client_offset WINDOW -> "DX DY": where the client area starts in the X window
# (0 0 without a frame; Wine's virtual desktop draws one around it).
sel_client_offset() {
  local w h
  eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(WIDTH|HEIGHT)=')"
  w=$WIDTH h=$HEIGHT
  local dx=$(((w - 509) / 2))
  echo "$dx $((h - 380 - dx))"
}

sel_move() { # WINDOW X Y in client coordinates
  local dx dy
  read -r dx dy < <(sel_client_offset "$1")
  xdotool mousemove --window "$1" $(($2 + dx)) $(($3 + dy))
}

sel_press() { # WINDOW X Y in the X window's own coordinates: move there, press, release
  xdotool mousemove --window "$1" "$2" "$3"
  sleep 0.3
  xdotool mousedown 1
  sleep 0.1
  xdotool mouseup 1
}

sel_click() { # WINDOW X Y in client coordinates: a click as a person makes it
  local dx dy
  read -r dx dy < <(sel_client_offset "$1")
  sel_press "$1" $(($2 + dx)) $(($3 + dy))
}

sel_shot() { import -window "$1" "$2"; }

sel_pixel() { # FILE X Y -> "R G B"
  convert "$1[1x1+$2+$3]" -format '%[fx:int(255*r+0.5)] %[fx:int(255*g+0.5)] %[fx:int(255*b+0.5)]' info:
}

sel_lamp_state() { # FILE ROW -> lit | dark | other
  local r g b
  read -r r g b < <(sel_pixel "$1" 30 $((${sel_lamp_y[$2]} + 12)))
  if ((r > 170 && r - b > 100 && g > 60)); then
    echo lit
  elif ((r < 200 && (r > g ? r - g : g - r) < 16 && (g > b ? g - b : b - g) < 16 && r > 40)); then
    echo dark
  else
    echo "other($r,$g,$b)"
  fi
}

sel_gauge_shown() { # FILE: true when the gauge's white background shows at its right end
  local r g b
  read -r r g b < <(sel_pixel "$1" 480 368)
  ((r > 245 && g > 245 && b > 245))
}
