#!/usr/bin/env bash
# Draws the application icon (a 3 × 3 test grid burning from dim to bright,
# as on a marked power/speed test plate) at every size the program ships.
# The PNGs are committed; run this only to change the drawing (needs ImageMagick).
set -euo pipefail
cd "$(dirname "$0")"

colours=(
  '#4a3422' '#7a4420' '#a8521a'
  '#7a4420' '#d0661a' '#ee8a2a'
  '#a8521a' '#ee8a2a' '#ffd36b'
)

draw() {
  local size=$1
  local margin=$(( size * 16 / 100 )) gap=$(( size / 16 ))
  (( margin < 2 )) && margin=2
  (( gap < 1 )) && gap=1
  local cell=$(( (size - 2 * margin - 2 * gap) / 3 ))
  local start=$(( (size - 3 * cell - 2 * gap) / 2 ))
  local radius=$(( size * 18 / 100 ))
  local args=(-size "${size}x${size}" xc:none -fill '#1d2733' -stroke none
    -draw "roundrectangle 0,0 $((size - 1)),$((size - 1)) $radius,$radius")
  local row col x y
  for row in 0 1 2; do
    for col in 0 1 2; do
      x=$(( start + col * (cell + gap) ))
      y=$(( start + row * (cell + gap) ))
      args+=(-fill "${colours[row * 3 + col]}" -draw "rectangle $x,$y $((x + cell - 1)),$((y + cell - 1))")
    done
  done
  convert "${args[@]}" -strip "PNG32:lab-nemra-ezcad2-${size}.png"
}

for size in 16 24 32 48 64 256; do draw "$size"; done
