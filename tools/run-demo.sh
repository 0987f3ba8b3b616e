#!/usr/bin/env bash
# The toolkit's main job from a build folder: plays the demo script
# "calendar.vec" with the script player, in a window when there is a display
# (a key pressed in it, or closing it, ends the play), else headless into
# out/calendar.png, with the two compiled demo scenes beside it
# (out/demo.png, out/charts.png).
#   tools/run-demo.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
player="$build/apps/dosplay/dosplay"
demo="$build/apps/dosdemo/dosdemo"
for exe in "$player" "$demo"; do
  if [ ! -x "$exe" ]; then
    echo "run-demo: $exe is not built; run ./build.sh demo" >&2
    exit 1
  fi
done
mkdir -p out
out=$(cd out && pwd)
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "run-demo: calendar.vec plays in its window; press a key there to end it"
  "$player" --save "$out/calendar.png" calendar.vec
  echo "run-demo: the picture is also in $out/calendar.png"
else
  "$player" --headless --save "$out/calendar.png" calendar.vec
  "$demo" --headless --save "$out/demo.png" 1
  "$demo" --headless --save "$out/charts.png" 2
  echo "run-demo: no display; calendar.vec played into $out/calendar.png;" \
       "the compiled drawing demo is in $out/demo.png, the chart demo in $out/charts.png"
fi
