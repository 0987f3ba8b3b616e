#!/usr/bin/env bash
# dosplay --trace in a real window on a virtual X server: a click on the
# picture prints the FILE:LINE of the last call that drew at that pixel.
#   trace_xvfb.sh DOSPLAY
. "$(dirname "$0")/lib.sh"
dosplay=$1
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
start_xvfb 60

# The left half filled by line 3, the right half by the subroutine's line 9;
# then a small square over the left half's middle, drawn in the background
# colour by line 4 (it drew there last, so it is named, though it shows
# nothing); the bottom band is never drawn.
cat >two.vec <<'EOF'
fill(1)
style(1, 12)
rectangle(0, 0, 319, 400)
style(1, 0) : rectangle(140, 180, 180, 220)
@right(9)
end
@right(c)
style(1, c)
rectangle(320, 0, 639, 400)
return
EOF
setsid -w timeout 60 "$dosplay" --trace two.vec </dev/null >out.txt 2>err.txt &
app_pid=$!
win=$(timeout 15 xdotool search --sync --onlyvisible --name "^QUAVERNA script player: two.vec\$" | head -1)
[ -n "$win" ] || { fail "no window for two.vec: $(cat out.txt err.txt)"; exit 1; }
# The window shows the picture at its own size: window pixels are picture pixels.
sleep 0.5
click() {  # click X Y: one left click at that pixel of the window
  xdotool mousemove --window "$win" "$1" "$2" click 1
}
wait_for() {  # wait_for TEXT: true once err.txt holds TEXT, within 10 s
  for _ in $(seq 100); do grep -qF -- "$1" err.txt 2>/dev/null && return 0; sleep 0.1; done
  return 1
}
click 100 100
wait_for "click 100,100: two.vec:3" || fail "a click on the left half did not name line 3: $(cat err.txt)"
click 500 100
wait_for "click 500,100: two.vec:9" || fail "a click on the right half did not name line 9: $(cat err.txt)"
click 160 200
wait_for "click 160,200: two.vec:4" || fail "a click on the square did not name line 4: $(cat err.txt)"
click 300 450
wait_for "click 300,450: nothing drawn there" || fail "a click where nothing was drawn: $(cat err.txt)"
# The statements' lines came first, then the answers; a key ends the wait.
head -1 err.txt | grep -qx "two.vec:1" || fail "the trace does not start with two.vec:1: $(head -3 err.txt)"
kill -0 "$app_pid" 2>/dev/null || fail "dosplay did not wait for a key"
xdotool windowfocus --sync "$win" key space
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app_pid" 2>/dev/null; then
  fail "dosplay did not end on a key after the clicks"
else
  wait "$app_pid" || fail "dosplay ended with status $?"
  app_pid=
fi

# Without --trace a click says nothing.
setsid -w timeout 60 "$dosplay" two.vec </dev/null >out2.txt 2>err2.txt &
app_pid=$!
win=$(timeout 15 xdotool search --sync --onlyvisible --name "^QUAVERNA script player: two.vec\$" | head -1)
[ -n "$win" ] || { fail "no window for the untraced run"; exit 1; }
sleep 0.5
click 100 100
sleep 0.5
xdotool windowfocus --sync "$win" key space
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
wait "$app_pid" 2>/dev/null
app_pid=
grep -q "click" err2.txt && fail "a click without --trace printed: $(cat err2.txt)"
echo "trace in a window: done"
exit $status
