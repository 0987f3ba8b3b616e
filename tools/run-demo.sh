#!/usr/bin/env bash
# Plays the toolkit's demo from a build folder: in a window when there is a
# display, else into picture files under out/.
set -euo pipefail
build=${1:-build}
mkdir -p out
exe="$build/examples/hello/hello"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$exe" --window out
else
  exec "$exe" out
fi
