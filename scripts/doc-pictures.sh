#!/usr/bin/env bash
# Draws the manual's pictures from the door's own screens:
#   bash scripts/doc-pictures.sh [BUILD-DIR [OUT-DIR]]     (defaults: build, docs)
# doc_screens (built with the tests) plays the door on a pseudo-terminal and saves each
# screen as 80 x 25 character/attribute cells; ansilove draws each as a 640 x 400 PNG.
# Blinking text is drawn as the text it is (ansilove without -i: the screens use no bright
# backgrounds). Fails when a screen or a picture cannot be made, a picture is not 640 x 400,
# or blinking text comes out as a solid block.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
out="${2:-$root/docs}"
command -v ansilove >/dev/null || { echo "doc-pictures: ansilove is missing (apt-get install ansilove)" >&2; exit 1; }
[ -x "$build/doc_screens" ] || { echo "doc-pictures: $build/doc_screens is not built" >&2; exit 1; }
screens="$(mktemp -d)"
trap 'rm -rf "$screens"' EXIT
"$build/doc_screens" "$build/klune" "$root/samples" "$screens"
mkdir -p "$out"
for pair in title:title-screen play:play-screen top-players:top-players hall-of-fame:hall-of-fame; do
  screen="${pair%%:*}" picture="$out/${pair#*:}.png"
  [ "$(stat -c %s "$screens/$screen.bin")" -eq 4000 ] || { echo "doc-pictures: $screen.bin is not 80 x 25 cells" >&2; exit 1; }
  ansilove -q -t bin -c 80 -o "$picture" "$screens/$screen.bin" >/dev/null
  # PNG: the width and height are the big-endian words at bytes 16 and 20.
  size="$(od -An -tu1 -j16 -N8 "$picture" | awk '{print $3*256+$4 "x" $7*256+$8}')"
  [ "$size" = "640x400" ] || { echo "doc-pictures: $picture is $size, not 640x400" >&2; exit 1; }
  # An empty screen would make a picture of nothing: each screen has at least 40 characters.
  shown="$(od -An -v -tu1 -w2 "$screens/$screen.bin" | awk '$1 != 32 && $1 != 0 {n++} END {print n+0}')"
  [ "$shown" -ge 40 ] || { echo "doc-pictures: $screen shows only $shown characters" >&2; exit 1; }
  [ -s "$picture" ] || { echo "doc-pictures: $picture is empty" >&2; exit 1; }
  blinking="$(python3 "$root/scripts/check-picture-cells.py" "$screens/$screen.bin" "$picture")" ||
    { echo "doc-pictures: $picture draws blinking text as a block" >&2; exit 1; }
  # The title's "y/n" blinks: that picture must have blinking cells to check.
  if [ "$screen" = title ] && [[ "$blinking" == *": 0 blinking"* ]]; then
    echo "doc-pictures: the title screen has no blinking text to check" >&2
    exit 1
  fi
  echo "$picture"
done
