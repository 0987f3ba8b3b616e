#!/usr/bin/env bash
# Plays each demo script with dosplay and draws the same scene compiled with
# dosdemo, side by side in one run, both headless: prints the times, the
# ratio script / compiled (the target is at most 3), and the share of equal
# pixels between the two pictures.
#   bench/dosplay/run.sh [BUILD_DIR]        (default: build)
#   RUNS=7 LOOPS=20 bench/dosplay/run.sh build
#
# Each figure is the CPU time of one program run: the best of RUNS timings
# of LOOPS runs in a row.
# "beyond start-up" subtracts, from both, the time dosplay takes for an
# empty script: both programs start alike (screen, headless window), so the
# remainder is the time spent drawing the scene.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${RUNS:-7}
loops=${LOOPS:-20}
dosplay=$build/apps/dosplay/dosplay
dosdemo=$build/apps/dosdemo/dosdemo
for p in "$dosplay" "$dosdemo"; do
  [ -x "$p" ] || { echo "no $p: build the dosplay and dosdemo targets first" >&2; exit 1; }
done
command -v compare >/dev/null || { echo "compare (ImageMagick) is missing" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
: > empty.vec
# No terminal: key waits return at once and the heap report goes to stderr.
quiet() { setsid -w "$@" </dev/null >/dev/null 2>&1 || true; }

# best CPU-SECONDS (user + system, a run) of $runs timings of $loops runs
# of the command: steadier than wall time on a busy machine
best() {
  local b="" t
  for ((r = 0; r < runs; r++)); do
    t=$( { TIMEFORMAT='%3U %3S'; time (for ((i = 0; i < loops; i++)); do quiet "$@"; done); } 2>&1 |
         awk -v l="$loops" '{ printf "%.6f", ($1 + $2) / l }')
    if [ -z "$b" ] || awk -v t="$t" -v b="$b" 'BEGIN { exit !(t < b) }'; then b=$t; fi
  done
  echo "$b"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
beyond() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; if (d < 0.00001) d = 0.00001; printf "%.5f", d }'; }

# share of equal pixels of two pictures of the same size, in per cent
equal_share() {
  local diff total
  diff=$(compare -metric AE "$1" "$2" null: 2>&1 || true)
  total=$(identify -format '%[fx:w*h]' "$1")
  awk -v d="$diff" -v t="$total" 'BEGIN { printf "%.2f", 100 * (t - d) / t }'
}

t_empty=$(best "$dosplay" --headless empty.vec)
printf 'start-up (dosplay, empty script): %s s a run; best of %d x %d runs\n\n' "$t_empty" "$runs" "$loops"
printf '%-14s %10s %10s %8s %18s %14s\n' scene "script s" "compiled s" ratio "beyond start-up" "equal pixels"
for scene in 1:calendar.vec 2:graf.vec; do
  n=${scene%%:*}
  script=${scene#*:}
  t_script=$(best "$dosplay" --headless "$script")
  t_demo=$(best "$dosdemo" --headless "$n")
  quiet "$dosplay" --headless --save "script$n.png" "$script"
  quiet "$dosdemo" --headless --save "demo$n.png" "$n"
  printf '%-14s %10s %10s %8s %18s %13s%%\n' "$script" "$t_script" "$t_demo" \
    "$(ratio "$t_script" "$t_demo")" \
    "$(ratio "$(beyond "$t_script" "$t_empty")" "$(beyond "$t_demo" "$t_empty")")" \
    "$(equal_share "script$n.png" "demo$n.png")"
done
