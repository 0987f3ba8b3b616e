#!/usr/bin/env bash
# monopix on the 4000 x 4000 picture of make_picture.cpp against its peers,
# as paired runs: every round times each job once, in a new random order,
# and the ratios are the medians of the rounds' own ratios, so a machine
# busy with other work shifts all jobs of a round alike.
#   - monopix writing to /dev/null, where nothing is flushed to the disk;
#   - the netpbm pipeline (PCX -> PGM -> ordered-dithered PBM -> PCX), and
#     with its result flushed to the disk as monopix flushes its own;
#   - cat to /dev/null, the floor of reading the file;
#   - cp, the floor of reading and writing it, and cp with a flush.
# Then the peak memory of monopix for a 1000-line and a 16000-line picture
# (flat: the same for both). Targets: at least 30 x faster than netpbm, at
# most 2.5 x the time of cp.
#   bench/monopix/run.sh [BUILD_DIR]       (default: build)
#   SIZE=4000 RUNS=15 bench/monopix/run.sh build
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
size=${SIZE:-4000}
runs=${RUNS:-15}
monopix=$build/monopix/monopix
[ -x "$monopix" ] || { echo "no $monopix: build the monopix target first" >&2; exit 1; }
for tool in pcxtoppm ppmtopgm pgmtopbm ppmtopcx pnmfile /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (netpbm, time)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
${CXX:-c++} -O2 -Wall -Wextra -o "$work/make_picture" "$here/make_picture.cpp"
"$work/make_picture" "$size" "$size" "$work/in.pcx"
"$work/make_picture" "$size" 1000 "$work/h1000.pcx"
"$work/make_picture" "$size" 16000 "$work/h16000.pcx"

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
)
# Nanoseconds that the command takes, its output discarded.
time_ns() {
  eval "set -- ${job[$1]}"
  perl -MTime::HiRes=time -e 'open(STDOUT, ">", "/dev/null"); my $t = time; system(@ARGV) == 0 or exit 1;
    printf STDERR "%d\n", (time - $t) * 1e9' "$@" 2>&1
}
jobs=(monopix monopix_stream netpbm netpbm_flushed cat cp cp_flushed)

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
printf '%-34s %s   %5.1f x monopix   (target >= 30); %5.1f x to /dev/null\n' "netpbm pipeline" "$(ms netpbm)" \
  "$(paired netpbm monopix)" "$(paired netpbm monopix_stream)"
printf '%-34s %s   %5.1f x monopix\n' "netpbm pipeline, flushed" "$(ms netpbm_flushed)" "$(paired netpbm_flushed monopix)"
printf '%-34s %s   monopix takes %5.2f x\n' "cat to /dev/null" "$(ms cat)" "$(paired monopix cat)"
printf '%-34s %s   monopix takes %5.2f x   (target <= 2.5); to /dev/null %5.2f x\n' "cp" "$(ms cp)" \
  "$(paired monopix cp)" "$(paired monopix_stream cp)"
printf '%-34s %s   monopix takes %5.2f x\n' "cp, flushed" "$(ms cp_flushed)" "$(paired monopix cp_flushed)"

peak_kb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
m1=$(peak_kb "$monopix" "$work/h1000.pcx" "$work/m1000.pcx")
m16=$(peak_kb "$monopix" "$work/h16000.pcx" "$work/m16000.pcx")
printf 'peak memory: %s KB for 1000 lines, %s KB for 16000 lines (%s x; flat is 1)\n' "$m1" "$m16" \
  "$(awk -v a="$m16" -v b="$m1" 'BEGIN { printf "%.3f", a / b }')"
