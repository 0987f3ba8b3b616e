#!/usr/bin/env bash
# The programs in real windows on a virtual X server. In orvane a left click
# must show the drawing demo (yellow bird on white), a right click then the
# charts (black ground, yellow axes, red data). dosdemo must show its demo
# in a window until a key is pressed there. dosplay must stop a running
# script on a close request, a key in the window and a key in the terminal.
#   windows_xvfb.sh ORVANE DOSDEMO DOSPLAY CLOSE_REQUEST
. "$(dirname "$0")/lib.sh"
exe=$1
dosdemo=$2
dosplay=$3
close_request=${4:-}
[ -n "$close_request" ] || { echo "SKIP: close_request was not built (no X11 headers)"; exit 77; }
for tool in Xvfb xdotool import script; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
start_xvfb 60

timeout 60 "$exe" &
app_pid=$!
find_window() {  # find_window CAPTION
  win=$(timeout 15 xdotool search --sync --onlyvisible --name "^$1\$" | head -1)
  [ -n "$win" ] || { fail "no window captioned '$1'"; exit 1; }
}
find_window "Press Left or Right Mouse Button"
# The window is drawn from its canvas at most every 40 ms: wait for that.
settle() { sleep 0.5; }

shot() {  # shot NAME: the window's content
  import -window "$win" "$1" 2>/dev/null || fail "cannot take a screenshot"
}
share() {  # share PICTURE RRGGBB: per mille of the pixels in that colour
  local n total
  n=$(colour_count "$1" "$2")
  total=$(identify -format '%[fx:w*h]' "$1")
  echo $((n * 1000 / total))
}

settle
xdotool mousemove --window "$win" 300 200 click 1
settle
shot left.png
[ "$(share left.png FFFFFF)" -gt 400 ] || fail "after the left click the window is not mostly white"
[ "$(share left.png FFFF1E)" -gt 10 ] || fail "after the left click there is no yellow bird"

xdotool mousemove --window "$win" 300 200 click 3
settle
shot right.png
[ "$(share right.png 000000)" -gt 500 ] || fail "after the right click the window is not mostly black"
[ "$(share right.png FFFFFF)" -lt 50 ] || fail "after the right click the drawing demo still shows"
[ "$(share right.png FFFF1E)" -gt 5 ] || fail "after the right click there are no yellow axes"
[ "$(share right.png FF0000)" -gt 5 ] || fail "after the right click there is no red sine"

kill -0 "$app_pid" 2>/dev/null || fail "orvane ended by itself"
kill "$app_pid"
wait "$app_pid" 2>/dev/null
app_pid=

# No terminal: the only key source is the window.
setsid -w timeout 60 "$dosdemo" --save shown.png 1 </dev/null >/dev/null &
app_pid=$!
find_window "QUAVERNA.GRAPHICS demo - press a key"
settle
shot dos.png
[ "$(share dos.png FFFF55)" -gt 10 ] || fail "dosdemo's window does not show the bird"
kill -0 "$app_pid" 2>/dev/null || fail "dosdemo did not wait for a key"
xdotool windowfocus --sync "$win" key space
for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app_pid" 2>/dev/null; then
  fail "dosdemo did not end on a key in its window"
else
  wait "$app_pid" || fail "dosdemo ended with status $?"
  app_pid=
fi
[ -s shown.png ] || fail "dosdemo saved nothing"

# dosplay with a script that never ends, in a window.
printf '#top\nline(0, 0, 10, 10)\ngoto top\n' >forever.vec
caption="QUAVERNA script player: forever.vec"
ends() {  # ends PID: true once it has ended, within 20 s
  for _ in $(seq 200); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  return 1
}
wait_for_text() {  # wait_for_text FILE TEXT: true once FILE holds TEXT, within 20 s
  for _ in $(seq 200); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}
finish() {  # finish WHAT STATUS_WANTED OUTPUT
  if ends "$app_pid"; then
    wait "$app_pid"
    local rc=$?
    [ $rc -eq "$2" ] || fail "$1: dosplay ended with status $rc, not $2"
  else
    fail "$1: dosplay did not end"
  fi
  app_pid=
  grep -q "User break" "$3" || fail "$1: no \"User break\" in: $(cat "$3")"
}

# A close request stops the script and ends the program: no key wait follows.
setsid -w timeout 60 "$dosplay" forever.vec </dev/null >closed.txt 2>&1 &
app_pid=$!
find_window "$caption"
"$close_request" "$win" || fail "cannot send a close request"
finish "close request" 1 closed.txt

# A key in the window stops it; the window then waits for another key.
setsid -w timeout 60 "$dosplay" forever.vec </dev/null >keyed.txt 2>&1 &
app_pid=$!
find_window "$caption"
xdotool windowfocus --sync "$win" key q
wait_for_text keyed.txt "User break" || fail "a key in the window did not stop the script"
kill -0 "$app_pid" 2>/dev/null || fail "after a break dosplay did not wait for a key"
xdotool windowfocus --sync "$win" key x
finish "key in the window" 1 keyed.txt

# A key in the terminal stops it as well, while the window is open; so does
# the key of the wait that follows. The terminal is script's, fed from a FIFO.
mkfifo keys
exec 4<>keys
timeout 60 script -qfec "'$dosplay' forever.vec" tty.txt <keys >/dev/null 2>&1 &
app_pid=$!
find_window "$caption"
printf q >&4
wait_for_text tty.txt "User break" || fail "a key in the terminal did not stop the script: $(cat tty.txt)"
kill -0 "$app_pid" 2>/dev/null || fail "after a break in the terminal dosplay did not wait for a key"
printf x >&4
finish "key in the terminal" 1 tty.txt
exec 4>&-
exit $status
