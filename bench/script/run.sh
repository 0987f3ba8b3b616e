#!/usr/bin/env bash
# The same 1,000,000-iteration loop (an assignment s = s + i*2 - i/3 and one
# if) in the script language and in three BASIC interpreters from Debian,
# timed side by side in one run. Statements per second count three per
# iteration (the assignment, the if and the loop step), the same for all.
#   bench/script/run.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../../build"}
rounds=${2:-5}
slrun="$build/tools/slrun/slrun"
[ -x "$slrun" ] || { echo "no $slrun: build the slrun target first" >&2; exit 1; }
iterations=1000000
per_iteration=3

best() {  # best of $rounds wall-clock seconds for the command
  local b= n=${ROUNDS_OVERRIDE:-$rounds}
  for ((r = 0; r < n; r++)); do
    local t0 t1 t
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1 </dev/null || true
    t1=$(date +%s.%N)
    t=$(echo "$t1 - $t0" | bc -l)
    if [ -z "$b" ] || [ "$(echo "$t < $b" | bc -l)" = 1 ]; then b=$t; fi
  done
  echo "$b"
}

declare -A secs
names=(slrun)
secs[slrun]=$(best "$slrun" "$here/loop.vec")
if command -v yabasic >/dev/null; then names+=(yabasic); secs[yabasic]=$(best yabasic "$here/loop.yab"); fi
if command -v bwbasic >/dev/null; then names+=(bwbasic); secs[bwbasic]=$(ROUNDS_OVERRIDE=1 best bwbasic "$here/loop.bas"); fi  # some 25 s a run
# brandy opens its own text screen; SDL's dummy driver keeps it headless.
if command -v brandy >/dev/null; then names+=(brandy); secs[brandy]=$(SDL_VIDEODRIVER=dummy best brandy -quit "$here/loop.bas"); fi

echo "loop of $iterations iterations, best of $rounds runs (bwbasic: one run)"
printf "%-10s %10s %16s %14s\n" interpreter seconds statements/s "slrun faster"
for n in "${names[@]}"; do
  t=${secs[$n]}
  sps=$(echo "$iterations * $per_iteration / $t" | bc -l)
  ratio=$(echo "$t / ${secs[slrun]}" | bc -l)
  printf "%-10s %10.3f %16.0f %13.2fx\n" "$n" "$t" "$sps" "$ratio"
done
echo "(output check: $("$slrun" "$here/loop.vec"))"
