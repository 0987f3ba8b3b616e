#!/usr/bin/env bash
# Converts one large 16-colour picture with monopix, with the nearest netpbm
# pipeline (PCX -> PGM -> ordered-dithered PBM -> PCX), with ImageMagick, and
# copies it to /dev/null with cat as the I/O floor, side by side in one run.
# Prints the times as ratios to monopix and the peak memory of monopix for a
# 1000-line and a 16000-line picture.
#   bench/monopix/run.sh [BUILD_DIR]     (default: build)
#   SIZE=4000 RUNS=3 bench/monopix/run.sh build
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
size=${SIZE:-4000}
runs=${RUNS:-3}
monopix=$build/monopix/monopix
[ -x "$monopix" ] || { echo "no $monopix: build the monopix target first" >&2; exit 1; }
for tool in pcxtoppm ppmtopgm pgmtopbm ppmtopcx /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (netpbm, time)" >&2; exit 1; }
done
# The ImageMagick program itself, not a wrapper that may stand before it in PATH.
magick=$(command -v convert-im6.q16 || command -v convert || true)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
${CXX:-c++} -O2 -Wall -Wextra -o "$work/make_picture" "$here/make_picture.cpp"
"$work/make_picture" "$size" "$size" "$work/in.pcx"
"$work/make_picture" "$size" 1000 "$work/h1000.pcx"
"$work/make_picture" "$size" 16000 "$work/h16000.pcx"

# best WALL-SECONDS of $runs runs of the command
best() {
  local b="" t0 t1 t
  for ((i = 0; i < runs; i++)); do
    t0=$(date +%s%N); "$@"; t1=$(date +%s%N)
    t=$(( t1 - t0 ))
    if [ -z "$b" ] || [ "$t" -lt "$b" ]; then b=$t; fi
  done
  awk -v n="$b" 'BEGIN { printf "%.4f", n / 1e9 }'
}
peak_kb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }

run_monopix() { "$monopix" "$work/in.pcx" "$work/mono.pcx" >/dev/null; }
run_netpbm() { pcxtoppm "$work/in.pcx" 2>/dev/null | ppmtopgm | pgmtopbm -dither8 | ppmtopcx >"$work/netpbm.pcx" 2>/dev/null; }
run_magick() { "$magick" "$work/in.pcx" -ordered-dither o8x8 -monochrome -set colorspace sRGB "$work/magick.pcx"; }
run_cat() { cat "$work/in.pcx" >/dev/null; }

echo "picture: ${size} x ${size}, $(stat -c %s "$work/in.pcx") bytes; best of $runs runs"
t_mono=$(best run_monopix)
t_netpbm=$(best run_netpbm)
t_cat=$(best run_cat)
t_magick=""
[ -n "$magick" ] && t_magick=$(best run_magick)

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }
printf '%-28s %9s s\n' "monopix" "$t_mono"
printf '%-28s %9s s   %s x monopix\n' "netpbm pipeline" "$t_netpbm" "$(ratio "$t_netpbm" "$t_mono")"
if [ -n "$t_magick" ]; then
  printf '%-28s %9s s   %s x monopix\n' "ImageMagick" "$t_magick" "$(ratio "$t_magick" "$t_mono")"
else
  echo "ImageMagick: not installed, not compared"
fi
printf '%-28s %9s s   monopix takes %s x cat\n' "cat (I/O floor)" "$t_cat" "$(ratio "$t_mono" "$t_cat")"

m1=$(peak_kb "$monopix" "$work/h1000.pcx" "$work/m1000.pcx")
m16=$(peak_kb "$monopix" "$work/h16000.pcx" "$work/m16000.pcx")
printf 'peak memory: %s KB for 1000 lines, %s KB for 16000 lines (%s x)\n' "$m1" "$m16" \
  "$(awk -v a="$m16" -v b="$m1" 'BEGIN { printf "%.3f", a / b }')"
