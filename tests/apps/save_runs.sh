#!/usr/bin/env bash
# Both programs without a display: what --save writes for each file kind,
# what the clicks of orvane leave on its canvas, and the refused arguments.
#   save_runs.sh ORVANE DOSDEMO RUN_DEMO BUILD_DIR
. "$(dirname "$0")/lib.sh"
orvane=$1
dosdemo=$2
run_demo=$3
build=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER

click() {  # click OUT BUTTON...
  local out=$1; shift
  local args=()
  for b in "$@"; do args+=(--click "$b"); done
  run "$orvane" --headless "${args[@]}" --save "$out" || fail "orvane ${args[*]} --save $out"
}

click left.png left
click right.png right
click right-left.png right left
[ "$(size_of left.png)" = 640x501 ] || fail "orvane's canvas is $(size_of left.png), not 640x501"
# The drawing demo: white background, yellow bird; beside it, the canvas
# stays as it was.
[ "$(pixel left.png 5 5)" = "srgb(255,255,255)" ] || fail "no white background in the drawing demo"
[ "$(colour_count left.png FFFF1E)" -gt 5000 ] || fail "no yellow bird in the drawing demo"
[ "$(pixel left.png 620 490)" = "srgb(255,255,255)" ] || fail "the drawing demo drew outside its square"
# The chart demo clears the window to black; a later left click draws over
# it and leaves the charts beside the white square.
[ "$(pixel right.png 620 490)" = "srgb(0,0,0)" ] || fail "the chart demo did not clear to black"
[ "$(colour_count right.png FFFF1E)" -gt 3000 ] || fail "no yellow axes in the chart demo"
[ "$(pixel right-left.png 620 490)" = "srgb(0,0,0)" ] || fail "a click erased what the one before drew"
[ "$(pixel right-left.png 5 5)" = "srgb(255,255,255)" ] || fail "the second click did not draw"

click left.svg left
click left.pdf left
click left.txt left
head -c 100 left.svg | grep -q '<svg' || fail "left.svg is no SVG"
[ "$(head -c 5 left.pdf)" = "%PDF-" ] || fail "left.pdf is no PDF"
head -1 left.txt | grep -q '^fillpoly 5 0,0 500,0 500,500 0,500 0,0 ' || fail "left.txt does not start with the background"

# The scenes know no device: both programs send the very same calls.
for d in 1 2; do
  run "$dosdemo" --headless --save "d$d.txt" "$d" || fail "dosdemo --save d$d.txt $d"
done
click r.txt right
cmp -s left.txt d1.txt || fail "the drawing demo's calls differ between orvane and dosdemo"
cmp -s r.txt d2.txt || fail "the chart demo's calls differ between orvane and dosdemo"
# The painter keeps its colours between clicks: the chart demo's first call
# is drawn in the pen colour the drawing demo left.
click lr.txt left right
n=$(wc -l <left.txt)
left_pen=$(tail -1 left.txt | grep -o 'colour=[^ ]*')
next_pen=$(sed -n "$((n + 1))p" lr.txt | grep -o 'colour=[^ ]*')
# shellcheck disable=SC2015  # the failure is meant when either check fails
[ -n "$left_pen" ] && [ "$left_pen" = "$next_pen" ] ||
  fail "the second click starts with $next_pen, not the $left_pen the first left"
head -n "$n" lr.txt | cmp -s - left.txt || fail "the first of two clicks differs from one click"

# The screen as PNG and PCX: one picture.
run "$dosdemo" --headless --save d1.png 1 || fail "dosdemo --save d1.png 1"
run "$dosdemo" --headless --save d1.pcx 1 || fail "dosdemo --save d1.pcx 1"
[ "$(size_of d1.png)" = 640x480 ] || fail "dosdemo's screen is $(size_of d1.png)"
[ "$(compare -metric AE d1.png d1.pcx null: 2>&1)" = 0 ] || fail "the PCX and the PNG of demo 1 differ"
[ "$(colour_count d1.png FFFF55)" -gt 5000 ] || fail "no yellow bird on the screen"
# Several files of one run, vectors and a larger PNG from the same calls.
run "$dosdemo" --headless --save d1.svg --save=d1.pdf --save d1x2.png --scale 2 1 || fail "dosdemo vectors and --scale"
head -c 200 d1.svg | grep -q '<svg' || fail "d1.svg is no SVG"
[ "$(head -c 5 d1.pdf)" = "%PDF-" ] || fail "d1.pdf is no PDF"
[ "$(size_of d1x2.png)" = 1280x960 ] || fail "--scale 2 gives $(size_of d1x2.png), not 1280x960"
big=$(colour_count d1x2.png FFFF55)
small=$(colour_count d1.png FFFF55)
# Four times the pixels of each colour, give or take the edges.
# shellcheck disable=SC2015  # the failure is meant when either check fails
[ "$big" -gt $((small * 3)) ] && [ "$big" -lt $((small * 5)) ] ||
  fail "the scaled picture has $big yellow pixels, the screen $small"

# Refused arguments: status, a word of the message, and no file written.
#   program | arguments | status | message
cases=(
  "$orvane|--save x.bmp --click left|2|.png, .svg, .pdf or .txt"
  "$orvane|--click middle|2|left or right"
  "$orvane|--click|2|needs a value"
  "$orvane|--frobnicate|2|unknown argument"
  "$orvane||1|no display"
  "$orvane|--headless --click left --save nodir/x.png|1|cannot write"
  "$orvane|--headless --click left --save nodir/x.txt|1|cannot write"
  "$dosdemo|--save x.bmp 1|2|.png, .pcx, .svg, .pdf or .txt"
  "$dosdemo|--headless 3|2|unknown argument"
  "$dosdemo|--headless 1 2|2|unknown argument"
  "$dosdemo|--save|2|needs a value"
  "$dosdemo|--headless --save nodir/x.pcx 2|1|cannot write"
  "$dosdemo|--headless --save nodir/x.svg 2|1|nodir/x.svg: No such file or directory"
  "$dosdemo|--scale 17 1|2|--scale takes a whole number from 1 to 16"
  "$dosdemo|--save=x.bmp 1|2|cannot tell how to write 'x.bmp'"
  "$orvane|--click=middle|2|--click takes left or right, not 'middle'"
  "$orvane|--scale 2|2|unknown argument '--scale'"
  "$orvane|--headless --click left --save nodir/x.svg|1|nodir/x.svg: No such file or directory"
)
for c in "${cases[@]}"; do
  IFS='|' read -r exe args want msg <<<"$c"
  # shellcheck disable=SC2086
  run "$exe" $args </dev/null >/dev/null 2>err.txt
  rc=$?
  what="$(basename "$exe") $args"
  [ $rc -eq "$want" ] || fail "$what: status $rc, expected $want"
  grep -qF -- "$msg" err.txt || fail "$what: message '$(cat err.txt)' lacks '$msg'"
  [ "$want" -ne 2 ] || [ "$(wc -l <err.txt)" -eq 1 ] || fail "$what: a usage error of more than one line"
done
ls x.* nodir 2>/dev/null && fail "a refused run left a file"

for exe in "$orvane" "$dosdemo"; do
  run "$exe" --help | grep -q '^usage:' || fail "$(basename "$exe") --help"
  run "$exe" --version | grep -Eq '^[a-z]+ [0-9]+\.[0-9]+' || fail "$(basename "$exe") --version"
done
# The README's demo command without a display: the played script and both
# compiled scenes, and where they went.
run "$run_demo" "$build" >said.txt || fail "run-demo.sh failed"
for p in calendar demo charts; do
  [ "$(size_of "out/$p.png")" = 640x480 ] || fail "run-demo.sh made no out/$p.png"
  grep -q "out/$p.png" said.txt || fail "run-demo.sh does not say where $p.png went"
done
cmp -s out/demo.png d1.png || fail "run-demo.sh's demo.png is not the drawing demo"
exit $status
