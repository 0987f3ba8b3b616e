#!/usr/bin/env bash
# The same picture in every format: for the shipped demo scripts, the two
# demos of dosdemo and a script with every fill style, line style and a line
# 1000 wide, the SVG and the PDF rendered at the screen's size without
# smoothing (librsvg's rsvg-convert, poppler's pdftoppm) and the PNG of
# --scale 3 each have at least 99 % of their pixels equal to the screen's
# PNG (enlarged three times for the last). And the SVG writer's joined
# paths: the chart demo's SVG at least 5 times smaller than cairo's one
# path a segment was, the same drawing as the canvas's PNG.
#   same_picture.sh DOSPLAY DOSDEMO ORVANE SOURCE_DIR
here=$(dirname "$0")
. "$here/lib.sh"
dosplay=$1 dosdemo=$2 orvane=$3 source=$4
for tool in rsvg-convert pdftoppm compare; do
  command -v $tool >/dev/null || { echo "SKIP: $tool is missing (librsvg2-bin, poppler-utils, imagemagick)"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# librsvg smooths unless the shapes ask for crisp edges.
echo '* { shape-rendering: crispEdges; }' >"$work/crisp.css"

# Differing pixels of two pictures of one size.
differ() { compare -metric AE "$1" "$2" null: 2>&1 | awk '{ print int($1) }'; }
# at_most NAME FOUND LIMIT
at_most() { [ "$2" -le "$3" ] || fail "$1: $2 pixels differ, more than $3"; }

# check NAME PROGRAM ARGS...: the program's pictures against its screen.
check() {
  local name=$1 d=$work/$1
  shift
  mkdir -p "$d"
  if ! (cd "$d" && run "$@" --save s.png --save s.svg --save s.pdf >out.txt 2>&1 &&
        run "$@" --scale 3 --save s3.png >>out.txt 2>&1); then
    fail "$name: the program failed: $(cat "$d/out.txt")"
    return
  fi
  rsvg-convert -s "$work/crisp.css" -w 640 -h 480 "$d/s.svg" -o "$d/svg.png" || { fail "$name: rsvg-convert"; return; }
  pdftoppm -aa no -aaVector no -r 72 -png -singlefile "$d/s.pdf" "$d/pdf" || { fail "$name: pdftoppm"; return; }
  convert "$d/s.png" -scale 300% "$d/big.png"
  [ "$(size_of "$d/svg.png")" = 640x480 ] && [ "$(size_of "$d/pdf.png")" = 640x480 ] &&
    [ "$(size_of "$d/s3.png")" = 1920x1440 ] || { fail "$name: sizes $(size_of "$d/svg.png") $(size_of "$d/pdf.png") $(size_of "$d/s3.png")"; return; }
  # 1 % of the screen's 307,200 pixels; of 2,764,800 at scale 3.
  local svg pdf big
  svg=$(differ "$d/s.png" "$d/svg.png") pdf=$(differ "$d/s.png" "$d/pdf.png") big=$(differ "$d/big.png" "$d/s3.png")
  echo "$name: pixels unlike the screen's: SVG $svg, PDF $pdf, scale 3 $big"
  at_most "$name SVG" "$svg" 3072
  at_most "$name PDF" "$pdf" 3072
  at_most "$name scale 3" "$big" 27648
}

check drawing-demo "$dosdemo" --headless 1
check chart-demo "$dosdemo" --headless 2
check every-style "$dosplay" --headless "$source/tests/apps/every_style.vec"
for script in "$source"/scripts/*.vec "$source"/scripts/examples/*.vec; do
  check "script-$(basename "$script" .vec)" "$dosplay" --headless "$script"
done

# The chart demo's SVG before the writer joined segments: dosdemo's
# 827,465 bytes, orvane's 773,989 (cairo's SVG, one <path> a segment).
size=$(stat -c %s "$work/chart-demo/s.svg")
at_most "dosdemo's chart SVG in bytes" "$size" $((827465 / 5))
mkdir -p "$work/orvane"
if (cd "$work/orvane" && run "$orvane" --headless --click right --save o.svg --save o.png); then
  at_most "orvane's chart SVG in bytes" "$(stat -c %s "$work/orvane/o.svg")" $((773989 / 5))
  rsvg-convert -s "$work/crisp.css" "$work/orvane/o.svg" -o "$work/orvane/svg.png"
  at_most "orvane's chart SVG against its PNG" "$(differ "$work/orvane/o.png" "$work/orvane/svg.png")" 3072
else
  fail "orvane --save o.svg"
fi
exit $status
