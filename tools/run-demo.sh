#!/usr/bin/env bash
# Plays the drawing demo from a build folder: in a window when there is a
# display (a key pressed in it, or closing it, ends the demo), else drawn
# headless into pictures under out/, the chart demo beside it.
#   tools/run-demo.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
exe="$build/apps/dosdemo/dosdemo"
if [ ! -x "$exe" ]; then
  echo "run-demo: $exe is not built; run ./build.sh demo" >&2
  exit 1
fi
mkdir -p out
out=$(cd out && pwd)
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "run-demo: the drawing demo is in its window; press a key there to end it"
  "$exe" --save "$out/demo.png" 1
  echo "run-demo: the picture is also in $out/demo.png"
else
  "$exe" --headless --save "$out/demo.png" 1
  "$exe" --headless --save "$out/charts.png" 2
  echo "run-demo: no display; the drawing demo is in $out/demo.png, the chart demo in $out/charts.png"
fi
