#!/usr/bin/env bash
# The script language against two BASIC interpreters from Debian (yabasic,
# brandy) and against compiled code, all paired runs of one hyperfine session
# each, on the same programs; every program's output is checked equal first.
#
#   loop     1,000,000 iterations of an assignment and an if
#   strings  1,000,000 appends of two characters (puttoken), 100 a string
#   calls    a 200,000-element array filled, a subroutine called per element
#   poly     filled quadrilaterals by poly statements against the same
#            polygons drawn by compiled painter calls (poly_compiled)
#   start    the player with a one-statement script against yabasic's start
#
# The script side is played by `dosplay --headless`, as a user plays it; the
# interpreter alone (tools/slrun) is timed beside it. Each ratio is the
# peer's median time over ours (above 1: ours is faster), except poly, whose
# figure is ours over compiled code's beyond the start-up of each (below 1.3
# is the aim). At the end the ratios become a bar chart, drawn by dosplay
# itself from a chart script, in docs/pictures/speed.png (or CHART=FILE).
#
#   bench/script/run.sh [BUILD_DIR]      (default: build)
#   RUNS=20 CHART=/tmp/speed.png bench/script/run.sh build
#   MONOPIX=0 bench/script/run.sh       (without monopix's benchmark)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${RUNS:-10}
chart=${CHART:-$root/docs/pictures/speed.png}
dosplay=$build/apps/dosplay/dosplay
slrun=$build/tools/slrun/slrun
compiled=$build/bench/script/poly_compiled
for p in "$dosplay" "$slrun" "$compiled"; do
  [ -x "$p" ] || { echo "no $p: build dosplay, slrun and poly_compiled first" >&2; exit 1; }
done
for tool in hyperfine yabasic brandy; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here"/*.vec "$here"/*.yab "$here"/*.bas "$work/"
cd "$work"
unset DISPLAY WAYLAND_DISPLAY
# brandy opens its own text screen: SDL's dummy driver keeps it headless,
# and its programs write their result to brandy.out, as nothing else shows.
export SDL_VIDEODRIVER=dummy

# The output of each program, line ends and the heap report aside.
out_dosplay() { "$dosplay" --headless "$1.vec" 2>/dev/null | tr -d '\r'; }
out_slrun() { "$slrun" "$1.vec" | tr -d '\r'; }
out_yabasic() { yabasic "$1.yab" | tr -d '\r'; }
out_brandy() { rm -f brandy.out; brandy -quit "$1.bas" >/dev/null 2>&1; tr -d '\r' <brandy.out; }

check() {  # check JOB: all four print the same
  local want got
  want=$(out_dosplay "$1")
  for side in slrun yabasic brandy; do
    got=$("out_$side" "$1")
    if [ "$got" != "$want" ]; then
      echo "$1: $side prints '${got:0:60}', dosplay '${want:0:60}'" >&2
      exit 1
    fi
  done
  echo "$1: all print '${want:0:40}'"
}

# Times the commands in one hyperfine session; medians in seconds, one a
# line, in the order given.
medians() {
  hyperfine -N --warmup 2 --runs "$runs" --export-csv times.csv "$@" >/dev/null 2>&1
  awk -F, 'NR > 1 { print $4 }' times.csv
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
ms() { awk -v s="$1" 'BEGIN { printf "%.1f", s * 1000 }'; }

declare -A result  # job:peer -> ratio, for the chart
printf 'median of %d runs each; ratio = peer time / dosplay time (above 1: faster)\n\n' "$runs"
printf '%-8s %10s %10s %10s %10s %10s %10s\n' job "dosplay ms" "slrun ms" "yabasic ms" "brandy ms" "x yabasic" "x brandy"
for job in loop strings calls; do
  check "$job" >&2
  mapfile -t t < <(medians "$dosplay --headless $job.vec" "$slrun $job.vec" "yabasic $job.yab" "brandy -quit $job.bas")
  result[$job:yabasic]=$(ratio "${t[2]}" "${t[0]}")
  result[$job:brandy]=$(ratio "${t[3]}" "${t[0]}")
  printf '%-8s %10s %10s %10s %10s %9sx %9sx\n' "$job" "$(ms "${t[0]}")" "$(ms "${t[1]}")" "$(ms "${t[2]}")" \
    "$(ms "${t[3]}")" "${result[$job:yabasic]}" "${result[$job:brandy]}"
done

# Start-up: a script of one statement against a yabasic program of one.
echo "end" >start.vec
echo "end" >start.yab
mapfile -t t < <(medians "$dosplay --headless start.vec" "yabasic start.yab")
result[start:yabasic]=$(ratio "${t[1]}" "${t[0]}")
printf '%-8s %10s %10s %10s %10s %9sx\n' start "$(ms "${t[0]}")" - "$(ms "${t[1]}")" - "${result[start:yabasic]}"

# Polygons: the cost beyond start-up of each side, so that the player's own
# start (screen, window, fonts) does not count against the statement.
passes=200
"$compiled" "$passes" poly.vec >/dev/null 2>&1
"$dosplay" --headless --save script.pcx poly.vec >/dev/null 2>&1
mapfile -t t < <(medians "$dosplay --headless poly.vec" "$dosplay --headless start.vec" \
                         "$compiled $passes" "$compiled 0")
poly_ours=$(awk -v a="${t[0]}" -v b="${t[1]}" 'BEGIN { print a - b }')
poly_compiled=$(awk -v a="${t[2]}" -v b="${t[3]}" 'BEGIN { print a - b }')
result[poly:compiled]=$(ratio "$poly_ours" "$poly_compiled")
printf '\n%d filled quadrilaterals: poly statements %s ms, compiled %s ms beyond start-up: %sx the compiled cost\n' \
  "$((passes * 400))" "$(ms "$poly_ours")" "$(ms "$poly_compiled")" "${result[poly:compiled]}"

# monopix's ratios, when its benchmark is there to give them.
# Its netpbm line ends in "R x monopix": netpbm takes R times as long.
mono_x=""
if [ "${MONOPIX:-1}" != 0 ] && [ -x "$root/bench/monopix/run.sh" ]; then
  mono_x=$("$root/bench/monopix/run.sh" "$build" 2>/dev/null |
           awk '/^netpbm/ && / x monopix/ { for (i = 2; i <= NF; ++i) if ($(i + 1) == "x") { print $i; exit } }' || true)
  [ -n "$mono_x" ] && printf 'monopix: %sx faster than the netpbm pipeline (bench/monopix/run.sh)\n' "$mono_x"
fi

# ---- the chart: the ratios as bars, one pair a job, drawn by the toolkit
bar() { awk -v r="$1" 'BEGIN { printf "%.2f", r }'; }
{
  echo "' speed.vec - the ratios of bench/script/run.sh as bars (written by it)."
  echo "style(1, 15)"
  echo "fill(1)"
  echo "rectangle(0, 0, 639, 479)"
  echo "x[4];"
  echo "ya[4];"
  echo "yb[4];"
  echo "cnt[8];"
  echo "x[1] = 1 : x[2] = 2 : x[3] = 3 : x[4] = 4"
  echo "ya[1] = $(bar "${result[loop:yabasic]}") : ya[2] = $(bar "${result[strings:yabasic]}")"
  echo "ya[3] = $(bar "${result[calls:yabasic]}") : ya[4] = $(bar "${result[start:yabasic]}")"
  echo "yb[1] = $(bar "${result[loop:brandy]}") : yb[2] = $(bar "${result[strings:brandy]}")"
  echo "yb[3] = $(bar "${result[calls:brandy]}") : yb[4] = 0"
  cat "$here/speed-chart.vec"
  echo "text(610, 470, \"poly statement: ${result[poly:compiled]} x the time of compiled code\")"
  if [ -n "$mono_x" ]; then echo "text(610, 455, \"monopix: ${mono_x} x faster than the netpbm pipeline\")"; fi
  echo "end"
} >speed.vec
mkdir -p "$(dirname "$chart")"
"$dosplay" --headless --save "$chart" speed.vec >/dev/null 2>&1 ||
  { echo "the chart script does not play:" >&2; cat speed.vec >&2; exit 1; }
echo "chart: $chart"
