#!/bin/sh
# Shows the probe's pictures in real windows on a virtual display, takes
# screenshots and checks colours at known places, then clicks and types into
# the window and checks what the program received. Also hides and shows the
# window again, which the program must answer by drawing its picture anew.
# Exits 77 (skipped) when a tool is missing.
set -u
probe=$1
for tool in Xvfb xdotool import pamcut pnmtoplainpnm timeout; do
    command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d) || exit 1
xvfb_pid=""
probe_pid=""
cleanup() {
    [ -n "$probe_pid" ] && kill "$probe_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() {
    echo "FAIL: $*"
    [ -f "$work/out" ] && sed 's/^/  probe: /' "$work/out"
    exit 1
}

# shellcheck source=../support/xvfb.sh
. "$(dirname "$0")/../support/xvfb.sh"
xvfb_start "$work" 1024x768x24 120 || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }

# colour_at FILE X Y -> RRGGBB
colour_at() {
    pamcut -left "$2" -top "$3" -width 1 -height 1 "$1" 2>/dev/null | pnmtoplainpnm 2>/dev/null |
        awk 'NR > 3 || (NR == 3 && NF == 3) { for (i = 1; i <= NF; i++) v[n++] = $i }
             END { if (n == 3) printf "%02X%02X%02X", v[0], v[1], v[2] }'
}

# expect_colours WINDOW "X Y RRGGBB" ...: retried for up to 5 s, as the
# picture may need a moment to reach the screen.
expect_colours() {
    wid=$1
    shift
    printf '%s\n' "$@" >"$work/spots"
    tries=0
    while :; do
        bad=""
        # ImageMagick's import; netpbm's xwdtopnm mixes up this server's
        # 24-bit colours.
        if import -window "$wid" -depth 8 "ppm:$work/shot.ppm" 2>/dev/null; then
            while read -r x y want; do
                got=$(colour_at "$work/shot.ppm" "$x" "$y")
                [ "$got" = "$want" ] || bad="$bad ($x,$y): '$got', not $want;"
            done <"$work/spots"
        else
            bad="no screenshot"
        fi
        [ -z "$bad" ] && return 0
        tries=$((tries + 1))
        [ $tries -gt 25 ] && fail "$bad"
        sleep 0.2
    done
}

# check_window MODE CAPTION "LEFT_X LEFT_Y" "RIGHT_X RIGHT_Y" LINES SPOT...:
# LINES are what the probe must print after "shown", each SPOT is
# "X Y RRGGBB" in window coordinates.
check_window() {
    mode=$1 caption=$2 left=$3 right=$4 lines=$5
    shift 5
    : >"$work/out"
    "$probe" "$mode" >"$work/out" 2>&1 &
    probe_pid=$!
    tries=0
    until grep -q '^shown$' "$work/out"; do
        tries=$((tries + 1))
        [ $tries -gt 100 ] && fail "$mode: the window did not open in 10 s"
        kill -0 "$probe_pid" 2>/dev/null || fail "$mode: the probe ended early"
        sleep 0.1
    done
    wid=$(timeout 10 xdotool search --sync --name "$caption" | head -n 1)
    [ -n "$wid" ] || fail "$mode: no window called '$caption'"
    expect_colours "$wid" "$@"

    # shellcheck disable=SC2015  # the failure is meant when either command fails
    xdotool windowunmap --sync "$wid" && xdotool windowmap --sync "$wid" || fail "$mode: cannot hide the window"
    expect_colours "$wid" "$@"

    # shellcheck disable=SC2086  # the point's two numbers, split into $1 and $2
    set -- $left
    xdotool mousemove --window "$wid" "$1" "$2" click 1
    # shellcheck disable=SC2086  # the point's two numbers, split into $1 and $2
    set -- $right
    xdotool mousemove --window "$wid" "$1" "$2" click 3
    # Giving the window the keyboard is the window manager's work; there is
    # none here.
    xdotool windowfocus --sync "$wid"
    xdotool key q
    tries=0
    while kill -0 "$probe_pid" 2>/dev/null; do
        tries=$((tries + 1))
        [ $tries -gt 100 ] && fail "$mode: the probe did not end on a key"
        sleep 0.1
    done
    wait "$probe_pid"
    status=$?
    probe_pid=""
    [ $status -eq 0 ] || fail "$mode: the probe ended with status $status"
    printf 'shown\n%s\n' "$lines" | cmp -s - "$work/out" || fail "$mode: unexpected events"
    echo "$mode: ok"
}

check_window screen "Quaverna screen probe" "100 50" "600 400" "left 100 50
right 600 400
key 113" \
    "160 120 FF5555" "480 120 55FF55" "160 360 5555FF" "480 360 FFFF55" "320 240 FFFFFF" "299 219 FF5555"

# The 320 x 200 canvas doubled: window (x, y) shows canvas (x / 2, y / 2).
check_window canvas "Quaverna canvas probe" "100 50" "601 399" "left 50 25
right 300 199
key 113" \
    "10 10 FF0000" "318 390 FF0000" "322 10 0000FF" "630 390 0000FF"
