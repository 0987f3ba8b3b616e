#!/usr/bin/env bash
# monopix on the 4000 x 4000 picture of make_picture.cpp against its peers,
# as paired runs: every round times each job once, in a new random order,
# and the ratios are the medians of the rounds' own ratios, so a machine
# busy with other work shifts all jobs of a round alike.
#   - monopix writing to /dev/null, where nothing is flushed to the disk;
#   - the netpbm pipeline (PCX -> PGM -> ordered-dithered PBM -> PCX), and
#     with its result flushed to the disk as monopix flushes its own;
#   - cat to /dev/null, the floor of reading the file;
#   - cp, the floor of reading and writing it, and cp with a flush;
#   - floor (floor.cpp): the source read and a result of monopix's size
#     written and put in place as monopix does, with nothing converted.
# Then the rows: pictures of 160, 1600 and 16000 lines (10, 100 and 1000
# times a base of 16) of the same width, the time of a line beyond start-up
# and the peak memory at each (flat: the same for all). Targets: at least
# 30 x faster than netpbm, at most 1.5 x the time of cp. The figures are
# appended with the commit and the date to bench/results.tsv.
#   bench/monopix/run.sh [BUILD_DIR]       (default: build)
#   SIZE=4000 RUNS=15 bench/monopix/run.sh build
#   SMOKE=1 bench/monopix/run.sh build     (a small picture, one round, no record)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
smoke=${SMOKE:-0}
size=${SIZE:-4000}
runs=${RUNS:-15}
rows="160 1600 16000"
if [ "$smoke" = 1 ]; then size=64; runs=1; rows="160"; fi
results=${RESULTS:-$root/bench/results.tsv}
monopix=$build/apps/monopix/monopix
[ -x "$monopix" ] || { echo "no $monopix: build the monopix target first" >&2; exit 1; }
for tool in pcxtoppm ppmtopgm pgmtopbm ppmtopcx pnmfile /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (netpbm, time)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
${CXX:-c++} -O2 -Wall -Wextra -o "$work/make_picture" "$here/make_picture.cpp"
${CXX:-c++} -O2 -Wall -Wextra -o "$work/floor" "$here/floor.cpp"
"$work/make_picture" "$size" "$size" "$work/in.pcx"
for h in 1 $rows; do "$work/make_picture" "$size" "$h" "$work/h$h.pcx"; done
"$monopix" "$work/in.pcx" "$work/mono.pcx" >/dev/null

# Each job is one command line, started without a shell where it is one
# program, so that only the job is timed.
declare -A job=(
  [monopix]="$monopix $work/in.pcx $work/mono.pcx"
  [monopix_stream]="$monopix $work/in.pcx /dev/null"
  [netpbm]="sh -c 'pcxtoppm $work/in.pcx 2>/dev/null | ppmtopgm | pgmtopbm -dither8 | ppmtopcx >$work/netpbm.pcx 2>/dev/null'"
  [netpbm_flushed]="sh -c 'pcxtoppm $work/in.pcx 2>/dev/null | ppmtopgm | pgmtopbm -dither8 | ppmtopcx >$work/netpbm.pcx 2>/dev/null && sync $work/netpbm.pcx'"
  [cat]="cat $work/in.pcx"
  [cp]="cp $work/in.pcx $work/copy.pcx"
  [cp_flushed]="sh -c 'cp $work/in.pcx $work/copy.pcx && sync $work/copy.pcx'"
  [floor]="$work/floor $work/in.pcx $work/floor.pcx $(stat -c %s "$work/mono.pcx")"
)
# Nanoseconds that the command takes, its output and its messages discarded
# (monopix writing its picture to /dev/null puts its closing lines on
# standard error, which must not mix with the figure).
time_ns() {
  eval "set -- ${job[$1]}"
  perl -MTime::HiRes=time -e 'open(my $figure, ">&", \*STDOUT) or die; open(STDOUT, ">", "/dev/null"); open(STDERR, ">", "/dev/null");
    my $t = time; system(@ARGV) == 0 or exit 1; printf $figure "%d\n", (time - $t) * 1e9' "$@"
}
jobs=(monopix monopix_stream netpbm netpbm_flushed cat cp cp_flushed floor)
for h in 1 $rows; do job[rows$h]="$monopix $work/h$h.pcx $work/m$h.pcx"; jobs+=("rows$h"); done

# Every result is a picture of the source's size before anything is timed.
for j in "${jobs[@]}"; do time_ns "$j" >/dev/null || { echo "$j failed" >&2; exit 1; }; done
for f in mono.pcx netpbm.pcx; do
  dims=$( (pcxtoppm "$work/$f" 2>/dev/null || true) | pnmfile)   # pnmfile reads only the header
  case $dims in *"$size by $size"*) ;; *) echo "$f is not a $size x $size picture: $dims" >&2; exit 1 ;; esac
done
cmp -s "$work/in.pcx" "$work/copy.pcx" || { echo "cp did not copy" >&2; exit 1; }

declare -A times
for ((r = 0; r < runs; r++)); do
  for j in $(printf '%s\n' "${jobs[@]}" | shuf); do
    times[$j]+="$(time_ns "$j") "
  done
done

median() { tr ' ' '\n' | grep . | sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
# The median over the rounds of a's time divided by b's.
paired() {
  paste -d' ' <(tr ' ' '\n' <<<"${times[$1]}" | grep .) <(tr ' ' '\n' <<<"${times[$2]}" | grep .) |
    awk '{ print $1 / $2 }' | median
}
ms() { median <<<"${times[$1]}" | awk '{ printf "%8.2f ms", $1 / 1e6 }'; }

echo "picture: $size x $size, $(stat -c %s "$work/in.pcx") bytes; $runs paired rounds, medians"
printf '%-34s %s\n' "monopix (flushes its result)" "$(ms monopix)"
printf '%-34s %s   %5.2f x monopix\n' "monopix to /dev/null (no flush)" "$(ms monopix_stream)" "$(paired monopix_stream monopix)"
x_netpbm=$(paired netpbm monopix)
printf '%-34s %s   %5.1f x monopix   (target >= 30); %5.1f x to /dev/null\n' "netpbm pipeline" "$(ms netpbm)" \
  "$x_netpbm" "$(paired netpbm monopix_stream)"
printf '%-34s %s   %5.1f x monopix\n' "netpbm pipeline, flushed" "$(ms netpbm_flushed)" "$(paired netpbm_flushed monopix)"
printf '%-34s %s   monopix takes %5.2f x\n' "cat to /dev/null" "$(ms cat)" "$(paired monopix cat)"
x_cp=$(paired monopix cp)
printf '%-34s %s   monopix takes %5.2f x   (target <= 1.5); to /dev/null %5.2f x\n' "cp" "$(ms cp)" \
  "$x_cp" "$(paired monopix_stream cp)"
printf '%-34s %s   monopix takes %5.2f x\n' "cp, flushed" "$(ms cp_flushed)" "$(paired monopix cp_flushed)"
x_floor=$(paired monopix floor)
printf '%-34s %s   monopix takes %5.2f x\n' "floor (read, write, put in place)" "$(ms floor)" "$x_floor"

# The rows: the time of one line beyond the start-up (a picture of one
# line), and the peak memory.
peak_kb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
declare -A row_us row_kb
line="rows of $size pixels: us a line beyond start-up, peak KB:"
for h in $rows; do
  row_us[$h]=$(awk -v a="$(median <<<"${times[rows$h]}")" -v b="$(median <<<"${times[rows1]}")" -v h="$h" \
    'BEGIN { v = (a - b) / (h - 1) / 1e3; printf "%.2f", v < 0 ? 0 : v }')
  row_kb[$h]=$(peak_kb "$monopix" "$work/h$h.pcx" "$work/m$h.pcx")
  line+=" $h lines ${row_us[$h]} us ${row_kb[$h]} KB;"
done
echo "$line"
if [ "$smoke" != 1 ]; then
  lin=$(awk -v a="${row_us[16000]}" -v b="${row_us[1600]}" 'BEGIN { printf "%.2f", a / b }')
  flat=$(awk -v a="${row_kb[16000]}" -v b="${row_kb[160]}" 'BEGIN { printf "%.3f", a / b }')
  printf 'a line at 16000 lines / at 1600: %s (linear is 1); peak memory at 16000 / at 160: %s (flat is 1)\n' "$lin" "$flat"
  commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
  day=$(date -u +%Y-%m-%d)
  [ -s "$results" ] || printf 'date\tcommit\tbenchmark\tfigure\tvalue\n' >"$results"
  {
    printf '%s\t%s\tmonopix\t%s\t%s\n' "$day" "$commit" netpbm_over_monopix "$x_netpbm"
    printf '%s\t%s\tmonopix\t%s\t%s\n' "$day" "$commit" monopix_over_cp "$x_cp"
    printf '%s\t%s\tmonopix\t%s\t%s\n' "$day" "$commit" monopix_over_floor "$x_floor"
    printf '%s\t%s\tmonopix\t%s\t%s\n' "$day" "$commit" line_time_16000_over_1600 "$lin"
    printf '%s\t%s\tmonopix\t%s\t%s\n' "$day" "$commit" peak_16000_over_160 "$flat"
  } >>"$results"
  echo "record: $results"
fi
