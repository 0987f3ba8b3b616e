#!/usr/bin/env bash
# The script language against Lua 5.4 and two BASIC interpreters from Debian
# (yabasic, brandy) and against compiled code, all paired runs of one
# hyperfine session each, on the same programs; every program's output is
# checked equal first.
#
#   comments 100,000 rounds of one statement with 500 comment lines of about
#            40 characters in the body, against the same loop without them
#   loop     1,000,000 iterations of an assignment and an if
#   strings  1,000,000 appends of two characters (puttoken), 100 a string
#   calls    a 200,000-element array filled, a subroutine called per element
#   start    the player with a one-statement script against yabasic's start
#   poly     filled quadrilaterals by poly statements against the same
#            polygons drawn by compiled painter calls (poly_compiled)
#   splay    the memory of splay of a program of 1 MB and of 12 MB, beyond
#            the string that holds it, for 1 and 3 rounds of it
#   growth   loop, calls, strings, arrays and lines at 10, 100 and 1000 times
#            a base: the time of a round beyond start-up, and the peak memory
#
# The script side is played by `dosplay --headless`, as a user plays it; the
# interpreter alone (tools/slrun) is timed beside it. Each ratio is the
# peer's median time over ours (above 1: ours is faster), except poly, whose
# figure is ours over compiled code's beyond the start-up of each (below 1.3
# is the aim). The ratios and targets are printed as a table, appended with
# the commit and the date to bench/results.tsv, and drawn as a bar chart by
# dosplay itself from a chart script in docs/pictures/speed.png (or
# CHART=FILE).
#
#   bench/script/run.sh [BUILD_DIR]      (default: build)
#   RUNS=20 CHART=/tmp/speed.png bench/script/run.sh build
#   MONOPIX=0 bench/script/run.sh       (without monopix's benchmark)
#   SMOKE=1 bench/script/run.sh build   (each job once at its smallest size:
#                                        no timing, no record, no chart kept)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
smoke=${SMOKE:-0}
runs=${RUNS:-10}
[ "$smoke" = 1 ] && runs=1
results=${RESULTS:-$root/bench/results.tsv}
dosplay=$build/apps/dosplay/dosplay
slrun=$build/tools/slrun/slrun
compiled=$build/bench/script/poly_compiled
for p in "$dosplay" "$slrun" "$compiled"; do
  [ -x "$p" ] || { echo "no $p: build dosplay, slrun and poly_compiled first" >&2; exit 1; }
done
for tool in hyperfine yabasic brandy lua5.4 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ "$smoke" = 1 ] && chart=${CHART:-$work/speed.png} || chart=${CHART:-$root/docs/pictures/speed.png}
cp "$here"/*.vec "$here"/*.yab "$here"/*.bas "$here"/*.lua "$work/"
cd "$work"
unset DISPLAY WAYLAND_DISPLAY
# brandy opens its own text screen: SDL's dummy driver keeps it headless,
# and its programs write their result to brandy.out, as nothing else shows.
export SDL_VIDEODRIVER=dummy

# The jobs' programs at a hundredth of their counts for the smoke run.
if [ "$smoke" = 1 ]; then
  sed -i 's/\b1000000\b/10000/g' loop.vec loop.yab loop.bas loop.lua
  sed -i 's/\b200000\b/2000/g' calls.vec calls.yab calls.bas calls.lua
  sed -i 's/\b10000\b/100/g' strings.vec strings.yab strings.bas strings.lua
fi

# The output of each program, line ends and the heap report aside.
out_dosplay() { "$dosplay" --headless "$1.vec" 2>/dev/null | tr -d '\r'; }
out_slrun() { "$slrun" "$1.vec" | tr -d '\r'; }
out_yabasic() { yabasic "$1.yab" | tr -d '\r'; }
out_brandy() { rm -f brandy.out; brandy -quit "$1.bas" >/dev/null 2>&1; tr -d '\r' <brandy.out; }
out_lua() { lua5.4 "$1.lua" | tr -d '\r'; }

check() {  # check JOB SIDE...: all print what dosplay prints
  local job=$1 want got
  shift
  want=$(out_dosplay "$job")
  [ -n "$want" ] || { echo "$job: dosplay prints nothing" >&2; exit 1; }
  for side in "$@"; do
    got=$("out_$side" "$job")
    if [ "$got" != "$want" ]; then
      echo "$job: $side prints '${got:0:60}', dosplay '${want:0:60}'" >&2
      exit 1
    fi
  done
  echo "$job: all print '${want:0:40}'" >&2
}

# Times the commands in rounds, each round running every command once, so
# that a machine busy with other work slows all of a round alike; medians
# in seconds, one a line, in the order given. The first round only warms.
medians() {
  local r
  : >rounds.txt
  for ((r = 0; r <= runs; r++)); do
    [ "$smoke" = 1 ] && [ "$r" = 0 ] && continue
    hyperfine -N --runs 1 --export-csv times.csv "$@" >/dev/null 2>&1
    [ "$r" = 0 ] || awk -F, 'NR > 1 { print NR - 1, $2 }' times.csv >>rounds.txt
  done
  for ((r = 1; r <= $#; r++)); do
    awk -v k="$r" '$1 == k { print $2 }' rounds.txt | sort -g |
      awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'
  done
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
ms() { awk -v s="$1" 'BEGIN { printf "%.1f", s * 1000 }'; }
# at_least/at_most VALUE BOUND: "met" or "not met"
at_least() { awk -v v="$1" -v b="$2" 'BEGIN { print (v >= b) ? "met" : "not met" }'; }
at_most() { awk -v v="$1" -v b="$2" 'BEGIN { print (v <= b) ? "met" : "not met" }'; }

declare -A result    # job:peer -> ratio, for the chart and the record
targets=()           # "what|figure|target|met"
target() { targets+=("$1|$2|$3|$4"); }

printf 'median of %d rounds, each running every command of a job once; ratio = peer time / dosplay time (above 1: faster)\n\n' "$runs"

# ---- comments on the statement path
{
  echo "s = 0"
  echo "for i = 1 to 100000"
  for ((k = 0; k < 500; k++)); do printf "  ' comment line %03d of the body, 40 chars\n" "$k"; done
  echo "s = s + 1"
  echo "next"
  echo "print s;"
} >comments.vec
{
  echo "s = 0"
  echo "for i = 1 to 100000"
  echo "s = s + 1"
  echo "next"
  echo "print s;"
} >plain.vec
[ "$smoke" = 1 ] && sed -i 's/100000/1000/' comments.vec plain.vec
[ "$(out_dosplay comments)" = "$(out_dosplay plain)" ] || { echo "comments: the two loops differ" >&2; exit 1; }
mapfile -t t < <(medians "$dosplay --headless comments.vec" "$dosplay --headless plain.vec")
result[comments:plain]=$(ratio "${t[0]}" "${t[1]}")
printf '%-8s %10s ms with %s bytes of comments, %s ms without: %sx\n' comments "$(ms "${t[0]}")" \
  "$(stat -c %s comments.vec)" "$(ms "${t[1]}")" "${result[comments:plain]}"
target "100,000 rounds with 500 comment lines / without" "${result[comments:plain]}" "<= 1.2" \
  "$(at_most "${result[comments:plain]}" 1.2)"

# ---- the jobs against their peers
printf '\n%-8s %10s %10s %10s %10s %10s %9s %9s %9s\n' job "dosplay ms" "slrun ms" "lua ms" "yabasic ms" "brandy ms" \
  "x lua" "x yabasic" "x brandy"
for job in loop strings calls; do
  check "$job" slrun lua yabasic brandy
  mapfile -t t < <(medians "$dosplay --headless $job.vec" "$slrun $job.vec" "lua5.4 $job.lua" "yabasic $job.yab" \
                           "brandy -quit $job.bas")
  result[$job:lua]=$(ratio "${t[2]}" "${t[0]}")
  result[$job:yabasic]=$(ratio "${t[3]}" "${t[0]}")
  result[$job:brandy]=$(ratio "${t[4]}" "${t[0]}")
  result[$job:lua_over]=$(ratio "${t[0]}" "${t[2]}")
  printf '%-8s %10s %10s %10s %10s %10s %8sx %8sx %8sx\n' "$job" "$(ms "${t[0]}")" "$(ms "${t[1]}")" "$(ms "${t[2]}")" \
    "$(ms "${t[3]}")" "$(ms "${t[4]}")" "${result[$job:lua]}" "${result[$job:yabasic]}" "${result[$job:brandy]}"
done
target "1 M-round loop: our time / Lua's (globals)" "${result[loop:lua_over]}" "<= 1.5" "$(at_most "${result[loop:lua_over]}" 1.5)"
target "1 M-round loop: yabasic's time / ours" "${result[loop:yabasic]}" ">= 2" "$(at_least "${result[loop:yabasic]}" 2)"
target "1 M-round loop: brandy's time / ours" "${result[loop:brandy]}" ">= 2" "$(at_least "${result[loop:brandy]}" 2)"
target "200,000 calls: our time / Lua's function calls" "${result[calls:lua_over]}" "<= 2" "$(at_most "${result[calls:lua_over]}" 2)"
target "strings: brandy's time / ours" "${result[strings:brandy]}" ">= 1.5" "$(at_least "${result[strings:brandy]}" 1.5)"

# Start-up: a script of one statement against a yabasic program of one.
echo "end" >start.vec
echo "end" >start.yab
mapfile -t t < <(medians "$dosplay --headless start.vec" "yabasic start.yab")
result[start:yabasic]=$(ratio "${t[1]}" "${t[0]}")
printf '%-8s %10s %10s %10s %10s %10s %9s %8sx\n' start "$(ms "${t[0]}")" - - "$(ms "${t[1]}")" - - "${result[start:yabasic]}"
target "start-up of an empty script: yabasic's time / ours" "${result[start:yabasic]}" ">= 1" \
  "$(at_least "${result[start:yabasic]}" 1)"

# Polygons: the cost beyond start-up of each side, so that the player's own
# start (screen, window, fonts) does not count against the statement.
passes=200
[ "$smoke" = 1 ] && passes=2
"$compiled" "$passes" poly.vec >/dev/null 2>&1
"$dosplay" --headless --save script.pcx poly.vec >/dev/null 2>&1
mapfile -t t < <(medians "$dosplay --headless poly.vec" "$dosplay --headless start.vec" \
                         "$compiled $passes" "$compiled 0")
poly_ours=$(awk -v a="${t[0]}" -v b="${t[1]}" 'BEGIN { print a - b }')
poly_compiled=$(awk -v a="${t[2]}" -v b="${t[3]}" 'BEGIN { print a - b }')
result[poly:compiled]=$(ratio "$poly_ours" "$poly_compiled")
printf '\n%d filled quadrilaterals: poly statements %s ms, compiled %s ms beyond start-up: %sx the compiled cost\n' \
  "$((passes * 400))" "$(ms "$poly_ours")" "$(ms "$poly_compiled")" "${result[poly:compiled]}"

# ---- splay's memory: the peak of playing a program held in a string, less
# the peak of the same script that only reads the string; 1 and 3 rounds.
peak_kb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
program_of() {  # program_of BYTES ROUNDS: a one-line program of about BYTES
  awk -v n="$1" -v r="$2" 'BEGIN {
    printf "for r = 1 to %d : ", r
    for (i = 0; size < n; ++i) {
      s = sprintf("a = a + %d : b = b * 2 - a / 3 : if a > b then c = c + 1 : endif : ", i % 100000)
      printf "%s", s; size += length(s)
    }
    print "next : end"
  }'
}
printf 'open(h, "prog.txt", 32769)\nread(h, s, 16777216)\nclose(h)\na = 0 : b = 0 : c = 0\nsplay(s)\nprint c;\nend\n' >splay.vec
sed 's/^splay(s)$/x = 0/' splay.vec >splay_base.vec
printf '\nsplay of a program held in a string: peak memory beyond the string\n'
sizes="1 12"
[ "$smoke" = 1 ] && sizes="0.0625"
for mb in $sizes; do
  bytes=$(awk -v m="$mb" 'BEGIN { printf "%d", m * 1048576 }')
  line="  $mb MB:"
  for rounds in 1 3; do
    program_of "$bytes" "$rounds" >prog.txt
    n=$(stat -c %s prog.txt)
    base=$(peak_kb "$dosplay" --headless splay_base.vec)
    with=$(peak_kb "$dosplay" --headless splay.vec)
    per=$(awk -v w="$with" -v b="$base" -v n="$n" 'BEGIN { printf "%.2f", (w - b) * 1024 / n }')
    line+=" $rounds round(s) $((with - base)) KB ($per bytes a byte)"
    result[splay$mb:r$rounds]=$per
  done
  echo "$line"
  worst=$(awk -v a="${result[splay$mb:r1]}" -v b="${result[splay$mb:r3]}" 'BEGIN { print (a > b) ? a : b }')
  target "splay of $mb MB: bytes beyond the text, a byte of it" "$worst" "<= 8" "$(at_most "$worst" 8)"
done

# ---- growth: each workload at 10, 100 and 1000 times its base; the time
# of one base's worth beyond start-up, and the peak memory, at each size.
workload() {  # workload NAME COUNT: the script
  case $1 in
    loop) printf 's = 0 : c = 0\nfor i = 1 to %d\ns = s + i*2 - i/3\nif i%%2 = 0 then c = c + 1 : endif\nnext\nprint {"%%.1f"} s, " ", c;\n' "$2" ;;
    calls) printf 's = 0\nfor i = 1 to %d\ns = s + @twice(i %% 7)\nnext\nprint s;\nend\n@twice(v)\nreturn v * 2 + 1\n' "$2" ;;
    strings) printf 'for i = 1 to %d\ns = ""\nfor j = 1 to 100\nputtoken(s, "ab")\nnext\nnext\nprint s;\n' "$2" ;;
    arrays) printf 'a[1000];\nfor r = 1 to %d\nfor i = 1 to 1000\na[i] = a[i] + i\nnext\nnext\nprint a[1000];\n' "$2" ;;
    lines) printf 'for i = 1 to %d\nline(i %% 640, 0, 639 - i %% 640, 479)\nnext\nprint i;\n' "$2" ;;
  esac
}
declare -A base=([loop]=1000 [calls]=200 [strings]=10 [arrays]=1 [lines]=100)
declare -A unit=([loop]=rounds [calls]=calls [strings]="strings of 100 appends" [arrays]="passes over 1000 elements" [lines]=lines)
scales="10 100 1000"
[ "$smoke" = 1 ] && scales="10"
printf '\ngrowth: ms for one base of work beyond start-up, and peak KB, at 10 x, 100 x and 1000 x the base\n'
printf '(start-up is the empty script, timed in the same session)\n'
for w in loop calls strings arrays lines; do
  cmds=("$dosplay --headless start.vec")
  for s in $scales; do
    workload "$w" $((base[$w] * s)) >"grow_${w}_$s.vec"
    cmds+=("$dosplay --headless grow_${w}_$s.vec")
  done
  mapfile -t t < <(medians "${cmds[@]}")
  start=${t[0]}
  t=("${t[@]:1}")
  line=$(printf '  %-8s (base %s %s):' "$w" "${base[$w]}" "${unit[$w]}")
  i=0
  for s in $scales; do
    per=$(awk -v t="${t[$i]}" -v s0="$start" -v k="$s" 'BEGIN { v = (t - s0) / k * 1000; printf "%.3f", v < 0 ? 0 : v }')
    kb=$(peak_kb "$dosplay" --headless "grow_${w}_$s.vec")
    line+=" ${s}x $per ms $kb KB;"
    result[grow_$w:$s]=$per
    result[grow_$w:${s}kb]=$kb
    i=$((i + 1))
  done
  echo "$line"
  if [ "$smoke" != 1 ]; then
    lin=$(ratio "${result[grow_$w:1000]}" "${result[grow_$w:100]}")
    flat=$(ratio "${result[grow_$w:1000kb]}" "${result[grow_$w:10kb]}")
    result[grow_$w:linear]=$lin
    result[grow_$w:flat]=$flat
    target "$w: time a base at 1000 x / at 100 x" "$lin" "0.8 to 1.25" \
      "$(awk -v v="$lin" 'BEGIN { print (v >= 0.8 && v <= 1.25) ? "met" : "not met" }')"
    target "$w: peak memory at 1000 x / at 10 x" "$flat" "<= 1.1" "$(at_most "$flat" 1.1)"
  fi
done

# ---- monopix's ratios, when its benchmark is there to give them. Its
# netpbm line ends in "R x monopix": netpbm takes R times as long.
mono_x=""
if [ "${MONOPIX:-1}" != 0 ] && [ -x "$root/bench/monopix/run.sh" ]; then
  mono_out=$("$root/bench/monopix/run.sh" "$build" 2>/dev/null || true)
  mono_x=$(awk '/^netpbm pipeline  / { for (i = 2; i <= NF; ++i) if ($(i + 1) == "x") { print $i; exit } }' <<<"$mono_out")
  printf '\nmonopix (bench/monopix/run.sh):\n%s\n' "$mono_out"
fi

# ---- the targets (not at the smoke run's sizes, too small to tell)
[ "$smoke" = 1 ] && targets=()
[ ${#targets[@]} -gt 0 ] && printf '\n%-58s %8s %12s  %s\n' target figure aim ""
for t in "${targets[@]}"; do
  IFS='|' read -r what fig aim met <<<"$t"
  printf '%-58s %8s %12s  %s\n' "$what" "$fig" "$aim" "$met"
done

# ---- the record: one row a figure, with the commit and the date
if [ "$smoke" != 1 ]; then
  commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
  day=$(date -u +%Y-%m-%d)
  [ -s "$results" ] || printf 'date\tcommit\tbenchmark\tfigure\tvalue\n' >"$results"
  for k in $(printf '%s\n' "${!result[@]}" | sort); do
    printf '%s\t%s\tscript\t%s\t%s\n' "$day" "$commit" "$k" "${result[$k]}" >>"$results"
  done
  echo "record: $results"
fi

# ---- the chart: the ratios as bars, three a job, drawn by the toolkit
bar() { awk -v r="$1" 'BEGIN { printf "%.2f", r }'; }
{
  echo "' speed.vec - the ratios of bench/script/run.sh as bars (written by it)."
  echo "style(1, 15)"
  echo "fill(1)"
  echo "rectangle(0, 0, 639, 479)"
  echo "x[4];"
  echo "yl[4];"
  echo "ya[4];"
  echo "yb[4];"
  echo "cnt[8];"
  echo "x[1] = 1 : x[2] = 2 : x[3] = 3 : x[4] = 4"
  echo "yl[1] = $(bar "${result[loop:lua]}") : yl[2] = $(bar "${result[strings:lua]}")"
  echo "yl[3] = $(bar "${result[calls:lua]}") : yl[4] = 0"
  echo "ya[1] = $(bar "${result[loop:yabasic]}") : ya[2] = $(bar "${result[strings:yabasic]}")"
  echo "ya[3] = $(bar "${result[calls:yabasic]}") : ya[4] = $(bar "${result[start:yabasic]}")"
  echo "yb[1] = $(bar "${result[loop:brandy]}") : yb[2] = $(bar "${result[strings:brandy]}")"
  echo "yb[3] = $(bar "${result[calls:brandy]}") : yb[4] = 0"
  cat "$here/speed-chart.vec"
  echo "text(610, 470, \"poly statement: ${result[poly:compiled]} x the time of compiled code\")"
  echo "text(610, 455, \"commented loop: ${result[comments:plain]} x the time of the bare one\")"
  if [ -n "$mono_x" ]; then echo "text(610, 440, \"monopix: ${mono_x} x faster than the netpbm pipeline\")"; fi
  echo "end"
} >speed.vec
mkdir -p "$(dirname "$chart")"
"$dosplay" --headless --save "$chart" speed.vec >/dev/null 2>&1 ||
  { echo "the chart script does not play:" >&2; cat speed.vec >&2; exit 1; }
echo "chart: $chart"
