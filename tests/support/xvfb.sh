# shellcheck shell=sh
# The one way the tests start a virtual X server for real windows; sourced
# by tests/apps/lib.sh and tests/window/xvfb_test.sh.
#
# xvfb_start DIR SIZE SECONDS: a server with one screen of SIZE (WxHxDEPTH)
# that lives at most SECONDS, its log in DIR/xvfb.log. Sets xvfb_pid,
# exports DISPLAY and unsets the other window systems' variables. Returns 1
# when no server has come up within 15 s (DIR/xvfb.log says why).
xvfb_start() {
  rm -f "$1/display"
  # The server picks a free display number and writes it to descriptor 3.
  timeout "$3" Xvfb -displayfd 3 -screen 0 "$2" -nolisten tcp 3>"$1/display" >"$1/xvfb.log" 2>&1 &
  xvfb_pid=$!
  xvfb_tries=0
  until grep -q '^[0-9][0-9]*$' "$1/display" 2>/dev/null; do
    xvfb_tries=$((xvfb_tries + 1))
    if [ "$xvfb_tries" -gt 150 ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then return 1; fi
    sleep 0.1
  done
  DISPLAY=:$(cat "$1/display")
  export DISPLAY
  unset WAYLAND_DISPLAY SDL_VIDEODRIVER
}
