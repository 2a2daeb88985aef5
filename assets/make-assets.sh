#!/usr/bin/env bash
# Makes the selector's pictures with ImageMagick: the 509 x 380 background with
# one label plate per button row, the lit and dark lamps (24-bit BMPs, white is
# the transparent colour) and the window icon. The outputs are committed, so a
# build needs no ImageMagick; run this again after changing a picture.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
font=DejaVu-Sans
bold=DejaVu-Sans-Bold
serif=DejaVu-Serif-Bold

# Button tops of the six rows, left edge 18, size 24 x 25.
rows=(74 115 156 196 238 278)
labels=(English Kolvest Rus Nortask Kelmo Exit)

# --- Background ----------------------------------------------------------------
draw=()
for i in "${!rows[@]}"; do
  y=${rows[$i]}
  cy=$((y + 12))
  # Socket behind the lamp, so a lamp sits in a recess rather than on the sky.
  draw+=(-fill '#0b0d14' -stroke '#6b5630' -strokewidth 1.5 -draw "circle 30,$cy 30,$((cy - 14))")
  # Label plate.
  draw+=(-fill '#22304acc' -stroke '#c9a45c' -strokewidth 1 -draw "roundrectangle 52,$((y - 1)) 214,$((y + 26)) 7,7")
done
text=()
for i in "${!rows[@]}"; do
  y=${rows[$i]}
  text+=(-annotate "+66+$((y + 18))" "${labels[$i]}")
done

convert -size 509x380 gradient:'#24375a'-'#0a0d18' \
  \( -size 509x380 xc:black -fill '#5c4c2c' -draw 'circle 404,92 404,10' -blur 0x28 \) -compose screen -composite \
  -compose over \
  -fill '#e9d7a8' -draw 'circle 404,92 404,52' \
  -fill '#d9c48f' -draw 'circle 392,80 392,74' -draw 'circle 420,104 420,96' -draw 'circle 410,70 410,67' \
  -fill '#141b2b' -draw 'polygon 230,352 300,250 340,290 392,214 450,300 509,236 509,352' \
  -fill '#0d1220' -draw 'polygon 180,352 260,300 330,330 420,270 509,320 509,352' \
  -fill '#070910' -draw 'rectangle 0,352 509,380' \
  -fill '#3a2f1a' -draw 'line 0,352 509,352' \
  "${draw[@]}" \
  -stroke none -font "$bold" -pointsize 15 -fill '#f3e7c6' "${text[@]}" \
  -font "$serif" -pointsize 34 -fill '#0008' -annotate +22+50 'Korvane 2' \
  -fill '#e8c16d' -annotate +20+48 'Korvane 2' \
  -font "$font" -pointsize 13 -fill '#c7cfe0' -annotate +238+44 $'\u0412\u044b\u0431\u043e\u0440 \u043f\u0435\u0440\u0435\u0432\u043e\u0434\u0430' \
  -pointsize 12 -fill '#9aa6c0' -annotate +238+332 'Choose the language of the game' \
  -strip -interlace none -sampling-factor 2x2 -quality 90 "$here/background.jpg"

# --- Lamps -------------------------------------------------------------------------
# lamp OUT HEIGHT CENTRE_Y INNER OUTER RIM: a ball with a soft highlight on a rim
# colour, cut by a hard disc so that no pixel outside it is anything but pure white
# (antialiasing there would leave a light halo once white is made transparent).
lamp() {
  local out=$1 h=$2 cy=$3 inner=$4 outer=$5 rim=$6
  convert -size 24x"$h" xc:"$rim" \
    \( -size 20x20 radial-gradient:"$inner"-"$outer" \
       \( -size 20x20 xc:black -fill white -draw 'circle 10,10 10,0.8' \) \
       -alpha off -compose copy-opacity -composite \) \
    -geometry +2+$((cy - 10)) -compose over -composite \
    -fill '#fff4dcc0' -stroke none -draw "ellipse 9,$((cy - 4)) 3.5,2.2 0,360" \
    \( -size 24x"$h" xc:white +antialias -fill black -stroke none -draw "circle 12,$cy 12,$((cy - 11))" \) \
    -compose lighten -composite \
    -alpha off -type TrueColor BMP3:"$out"
}
lamp "$here/lamp-lit.bmp" 27 13 '#ffdc7a' '#d24a00' '#3a1c04'
lamp "$here/lamp-dark.bmp" 28 14 '#a2a2a2' '#3e3e3e' '#1c1c1c'

# --- Icon --------------------------------------------------------------------------
# Drawn at 96 pixels and scaled; icon.py packs the palette images into one .ico.
convert -size 96x96 xc:none \
  -fill '#1d2c48' -stroke '#c9a45c' -strokewidth 4 -draw 'roundrectangle 4,4 91,91 18,18' \
  \( -size 56x56 radial-gradient:'#ffdc7a'-'#d24a00' \
     \( -size 56x56 xc:black -fill white -draw 'circle 28,28 28,1' \) \
     -alpha off -compose copy-opacity -composite \) \
  -geometry +20+20 -compose over -composite \
  -fill '#fff4dc' -stroke none -draw 'ellipse 38,36 8,5 0,360' \
  "$work/icon96.png"
for size in 16 32 48; do
  convert "$work/icon96.png" -resize ${size}x${size} "$work/icon$size.png"
  convert "$work/icon$size.png" -alpha extract -threshold 50% -depth 8 gray:"$work/alpha$size.raw"
done
convert "$work/icon16.png" -background black -flatten -dither None -colors 16 -depth 8 rgb:"$work/c16x16.raw"
convert "$work/icon32.png" -background black -flatten -dither None -colors 16 -depth 8 rgb:"$work/c32x16.raw"
convert "$work/icon16.png" -background black -flatten -colors 256 -depth 8 rgb:"$work/c16x256.raw"
convert "$work/icon32.png" -background black -flatten -colors 256 -depth 8 rgb:"$work/c32x256.raw"
convert "$work/icon48.png" -background black -flatten -colors 256 -depth 8 rgb:"$work/c48x256.raw"
python3 "$here/icon.py" "$here/korvane2-lang.ico" \
  16:4:"$work/c16x16.raw":"$work/alpha16.raw" \
  32:4:"$work/c32x16.raw":"$work/alpha32.raw" \
  16:8:"$work/c16x256.raw":"$work/alpha16.raw" \
  32:8:"$work/c32x256.raw":"$work/alpha32.raw" \
  48:8:"$work/c48x256.raw":"$work/alpha48.raw"
echo "made: $here/background.jpg lamp-lit.bmp lamp-dark.bmp korvane2-lang.ico"
