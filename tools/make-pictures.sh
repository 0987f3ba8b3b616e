#!/usr/bin/env bash
# Regenerates the README's pictures in docs/pictures with the programs of a
# build folder: the drawing demo and the chart demo as dosdemo saves its
# screen, monopix's black-and-white conversion of the drawing demo, and the
# README's first script (taken from the README itself) played by dosplay;
# the chart furniture as examples/legend draws it on a canvas and as
# scripts/examples/legend.vec plays it; the chart demo's pen plot drawn back
# with its pen-up moves; last the speed chart of bench/script/run.sh, when
# its peers are installed.
#   tools/make-pictures.sh [BUILD_DIR]     (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
dosdemo=$build/apps/dosdemo/dosdemo
monopix=$build/apps/monopix/monopix
dosplay=$build/apps/dosplay/dosplay
legend=$build/examples/legend/legend
for exe in "$dosdemo" "$monopix" "$dosplay" "$legend"; do
  [ -x "$exe" ] || { echo "make-pictures: $exe is not built" >&2; exit 1; }
done
for tool in pcxtoppm convert; do
  command -v "$tool" >/dev/null || { echo "make-pictures: needs $tool (netpbm, ImageMagick)" >&2; exit 1; }
done

out=$root/docs/pictures
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# An empty folder: the fonts come from the programs' own data lookup.
cd "$work"
unset DISPLAY WAYLAND_DISPLAY

"$dosdemo" --headless --save drawing-demo.png 1
"$dosdemo" --headless --save chart-demo.png 2
"$dosdemo" --headless --save drawing-demo.pcx 1
"$dosdemo" --headless --travel --save chart-plot.png 2
"$monopix" drawing-demo.pcx mono.pcx >/dev/null
# The result keeps the source's 16-colour header palette, in which dot value 0
# shows as its first colour (black) and 1 as its second (dark blue); monopix
# means 1 as white. No date chunks, so an unchanged picture stays unchanged.
pcxtoppm mono.pcx | convert ppm:- -fill white +opaque black -strip \
  -define png:exclude-chunks=date,time monopix.png

# The fenced block of the README that starts with the comment "' first.vec".
awk '/^```/ { if (take) exit; inside = !inside; next }
     inside && /^'"'"' first\.vec/ { take = 1 }
     take' "$root/README.md" >first.vec
grep -q '^end$' first.vec || { echo "make-pictures: no first.vec in README.md" >&2; exit 1; }
"$dosplay" --headless --save first-script.png first.vec >/dev/null 2>&1 ||
  { echo "make-pictures: first.vec does not play" >&2; exit 1; }

"$legend" . >/dev/null || { echo "make-pictures: examples/legend failed" >&2; exit 1; }
mv legend.png legend-chart.png
"$dosplay" --headless --save legend-script.png "$root/scripts/examples/legend.vec" >/dev/null 2>&1 ||
  { echo "make-pictures: legend.vec does not play" >&2; exit 1; }

mv drawing-demo.png chart-demo.png monopix.png first-script.png legend-chart.png legend-script.png chart-plot.png "$out/"
echo "make-pictures: drawing-demo.png, chart-demo.png, monopix.png, first-script.png, legend-chart.png, legend-script.png and chart-plot.png are in $out"

# The speed chart: the script benchmark times its peers and draws the
# ratios with dosplay. It needs them, and takes a minute or two.
if command -v yabasic >/dev/null && command -v brandy >/dev/null && command -v hyperfine >/dev/null &&
   [ -x "$build/bench/script/poly_compiled" ]; then
  CHART="$out/speed.png" "$root/bench/script/run.sh" "$build" >/dev/null
  echo "make-pictures: speed.png is in $out"
else
  echo "make-pictures: speed.png left as it is (needs yabasic, brandy, hyperfine and the bench build)" >&2
fi
