#!/usr/bin/env bash
# dosplay on a virtual X server while its script waits: for an input line
# (standard input a FIFO nobody writes), for the writer of a FIFO it opens,
# for the rest of a line from it. A close request, the window destroyed
# from outside (xdotool windowclose) and a key in the window each stop the
# script at once with "User break"; under --watch, a save of the script
# plays it again. The waits are planted (FIFOs), never timed.
#   wait_break_xvfb.sh DOSPLAY CLOSE_REQUEST
. "$(dirname "$0")/lib.sh"
dosplay=$1
close_request=${2:-}
[ -n "$close_request" ] || { echo "SKIP: close_request was not built (no X11 headers)"; exit 77; }
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
start_xvfb 120

# Standard input: a FIFO held open here and never written, so input waits.
mkfifo stdin.fifo data.fifo
exec 5<>stdin.fifo
printf 'x = 0\ninput x\nprint "got"; x;\n' >ask.vec
printf 'open(f, "data.fifo", 32769)\nprint "opened";\nread(f, s)\nprint s;\n' >fifo.vec

ends() {  # ends PID: true once it has ended, within 20 s
  for _ in $(seq 200); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  return 1
}
wait_for_text() {  # wait_for_text FILE TEXT [COUNT]: true once FILE holds TEXT COUNT times, within 20 s
  for _ in $(seq 200); do [ "$(grep -c -- "$2" "$1" 2>/dev/null)" -ge "${3:-1}" ] && return 0; sleep 0.1; done
  return 1
}
start() {  # start SCRIPT [OPTION]...: dosplay in a window; sets app_pid and win
  local script=$1; shift
  setsid -w timeout 60 "$dosplay" "$@" "$script" <stdin.fifo >out.txt 2>&1 &
  app_pid=$!
  win=$(timeout 15 xdotool search --sync --onlyvisible --name "^QUAVERNA script player: $script\$" | head -1)
  [ -n "$win" ] || { fail "$script: no window"; return 1; }
}
stopped() {  # stopped WHAT: ended with status 1 and "User break"
  if ends "$app_pid"; then
    wait "$app_pid"
    local rc=$?
    [ $rc -eq 1 ] || fail "$1: dosplay ended with status $rc, not 1"
  else
    fail "$1: dosplay did not stop"
    kill "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
  fi
  app_pid=
  grep -q "User break" out.txt || fail "$1: no \"User break\" in: $(cat out.txt)"
  grep -q "got\|opened" out.txt && fail "$1: the script went on: $(cat out.txt)"
}

# Waiting for an input line, and waiting for the writer of a FIFO.
for script in ask.vec fifo.vec; do
  what="$script waiting"
  start "$script" || continue
  [ "$script" = ask.vec ] && { wait_for_text out.txt "?" || fail "$what: no prompt"; }
  "$close_request" "$win" || fail "cannot send a close request"
  stopped "$what, a close request"

  start "$script" || continue
  xdotool windowclose "$win" 2>/dev/null
  stopped "$what, the window destroyed"
  grep -q "X Error" out.txt && fail "$what, the window destroyed: an X error: $(cat out.txt)"

  start "$script" || continue
  xdotool windowfocus --sync "$win" key q
  wait_for_text out.txt "User break" || fail "$what: a key in the window did not stop the script"
  xdotool key --window "$win" x 2>/dev/null  # the key wait after the picture
  stopped "$what, a key in the window"
done

# Waiting inside a read: the writer gave half a line and waits.
exec 6<>data.fifo
printf 'half a line' >&6
start fifo.vec && {
  wait_for_text out.txt "opened" || fail "the FIFO did not open"
  "$close_request" "$win" || fail "cannot send a close request"
  if ends "$app_pid"; then
    wait "$app_pid" || true
  else
    fail "a read waiting for the rest of a line: dosplay did not stop"
  fi
  app_pid=
  grep -q "User break" out.txt || fail "a read waiting for the rest of a line: no \"User break\": $(cat out.txt)"
}
exec 6>&-

# --watch plays the script waiting for input again when it is saved.
start ask.vec --watch && {
  wait_for_text out.txt "?" || fail "--watch: no prompt"
  printf 'x = 0\ninput "again", x\n' >ask.vec
  wait_for_text out.txt "again" || fail "--watch: the saved script was not played while the old one waited: $(cat out.txt)"
  "$close_request" "$win" 2>/dev/null || true
  ends "$app_pid" || fail "--watch: no end after the close"
  wait "$app_pid" 2>/dev/null
  app_pid=
}
exec 5>&-
exit $status
