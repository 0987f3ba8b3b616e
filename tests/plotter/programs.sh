#!/usr/bin/env bash
# The three programs write a pen plotter's files: HPGL, G-code, plotter SVG
# and the preview, with the page, pen and G-code options; each names them in
# --help; bad values are usage errors.
#   programs.sh DOSDEMO DOSPLAY ORVANE
set -u
dosdemo=$1 dosplay=$2 orvane=$3
status=0
fail() { echo "FAIL: $*" >&2; status=1; }
run() { setsid -w timeout 60 "$@"; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
unset DISPLAY WAYLAND_DISPLAY

is_hpgl() { head -c 8 "$1" | grep -q '^IN;' && tail -c 9 "$1" | grep -q 'SP0;' && grep -q '^SP1;$' "$1"; }
is_gcode() { grep -q '^G21' "$1" && grep -q '^G90' "$1" && grep -q '^M2$' "$1"; }
is_plot_svg() { grep -q 'inkscape:groupmode="layer"' "$1" && grep -q '<path d="M' "$1" && ! grep -q 'fill="[^n]' "$1"; }
is_png() { [ "$(head -c 4 "$1" | tail -c 3)" = PNG ]; }

for demo in 1 2; do
  run "$dosdemo" --headless --save d$demo.hpgl --save d$demo.plt --save d$demo.gcode --save d$demo.nc \
    --save d$demo-plot.svg --save d$demo-plot.png --travel $demo >/dev/null 2>err.txt ||
    fail "dosdemo $demo did not write its plotter files: $(cat err.txt)"
  for f in d$demo.hpgl d$demo.plt; do is_hpgl $f || fail "dosdemo $demo: $f is no HPGL"; done
  for f in d$demo.gcode d$demo.nc; do is_gcode $f || fail "dosdemo $demo: $f is no G-code"; done
  is_plot_svg d$demo-plot.svg || fail "dosdemo $demo: d$demo-plot.svg is no plotter SVG"
  is_png d$demo-plot.png || fail "dosdemo $demo: d$demo-plot.png is no PNG"
  cmp -s d$demo.hpgl d$demo.plt || fail "dosdemo $demo: .hpgl and .plt differ"
done
# The drawing demo: the white page draws nothing, black text on it does.
grep -q '(pen 1: black' d1.gcode || fail "the drawing demo has no black pen first"
grep -q 'white' d1.gcode && fail "the drawing demo's white page was drawn"

# A script, on letter paper upright, with a servo's commands.
run "$dosplay" --headless --page letter --portrait --margin 5 --pen-width 0.5 --feed 1200 \
  --pen-up 'M3 S50\nG4 P0.2' --pen-down 'M3 S30' --pen-change 'M6 T%n' \
  --save cal.gcode --save cal.hpgl --save cal-plot.svg calendar.vec >/dev/null 2>err.txt ||
  fail "dosplay did not write its plotter files: $(cat err.txt)"
grep -q '^(QUAVERNA pen plot: letter portrait 215.9 x 279.4 mm, pen 0.5 mm' cal.gcode || fail "dosplay: not a letter page: $(head -1 cal.gcode)"
grep -q '^F1200$' cal.gcode || fail "dosplay: no feed of 1200"
grep -q '^M3 S50$' cal.gcode && grep -q '^G4 P0.2$' cal.gcode && grep -q '^M3 S30$' cal.gcode ||
  fail "dosplay: the pen commands were not used"
grep -q 'Z' cal.gcode && fail "dosplay: the default Z moves are still there"
grep -q '^M6 T2$' cal.gcode || fail "dosplay: no pen change M6 T2"
grep -q 'width="215.9mm" height="279.4mm"' cal-plot.svg || fail "dosplay: the SVG is not of letter size"
is_hpgl cal.hpgl || fail "dosplay: cal.hpgl is no HPGL"

# The window program, on its canvas.
run "$orvane" --headless --click right --save o.hpgl --save o-plot.svg --save o-plot.png >/dev/null 2>err.txt ||
  fail "orvane did not write its plotter files: $(cat err.txt)"
is_hpgl o.hpgl || fail "orvane: o.hpgl is no HPGL"
is_plot_svg o-plot.svg || fail "orvane: o-plot.svg is no plotter SVG"
is_png o-plot.png || fail "orvane: o-plot.png is no PNG"

# Each names the options in --help.
for p in "$dosdemo" "$dosplay" "$orvane"; do
  help=$("$p" --help)
  for o in --page --portrait --margin --pen-width --feed --pen-up --pen-down --pen-change --travel .hpgl .gcode -plot.svg -plot.png; do
    grep -q -- "$o" <<<"$help" || fail "$(basename "$p") --help does not name $o"
  done
done

# Bad values: status 2 and one line that says which.
check_usage() {  # check_usage EXPECTED_TEXT PROGRAM ARGS...
  local want=$1; shift
  local out code
  out=$(run "$@" 2>&1 >/dev/null); code=$?
  [ $code -eq 2 ] || fail "$(basename "$1") ${*:2}: status $code, not 2"
  grep -qF -- "$want" <<<"$out" || fail "$(basename "$1") ${*:2}: '$out' does not say '$want'"
}
check_usage "--page takes a4 or letter, not 'a5'" "$dosdemo" --headless --page a5 --save x.hpgl 1
check_usage "--pen-width takes a number from 0.05 to 10, not '0'" "$dosplay" --headless --pen-width 0 --save x.hpgl calendar.vec
check_usage "--feed takes a number from 1 to 100000, not 'fast'" "$orvane" --headless --feed fast --click left --save x.nc
check_usage "--margin needs a value" "$dosdemo" --margin
[ -e x.hpgl ] || [ -e x.nc ] && fail "a usage error wrote a file"

# A file that cannot be written is named, and the others are written.
run "$dosdemo" --headless --save nowhere/x.hpgl --save ok.gcode 2 >/dev/null 2>err.txt && fail "a failed save gave status 0"
grep -q 'nowhere/x.hpgl' err.txt || fail "the failed save was not named: $(cat err.txt)"
is_gcode ok.gcode || fail "the other file was not written"
exit $status
