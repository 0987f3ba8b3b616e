# shellcheck shell=bash
# Shared by the program tests: failure reporting and picture reading.
# Every program run goes through `run`, which has no controlling terminal
# (key waits return at once) and a time limit, so no test can hang.
set -u
status=0
# shellcheck disable=SC2034  # status is read by the scripts that source this file
fail() { echo "FAIL: $*" >&2; status=1; }
run() { setsid -w timeout 30 "$@"; }
# Needs ImageMagick to read pictures.
command -v convert >/dev/null || { echo "SKIP: ImageMagick's convert is missing"; exit 77; }
# Pixels of the colour #RRGGBB in the picture.
colour_count() {
  convert "$1" -format %c histogram:info:- | awk -v c="#$2" '$3 == c { n = $1 + 0 } END { print n + 0 }'
}
# srgb(R,G,B) of one pixel.
pixel() { convert "$1" -format "%[pixel:p{$2,$3}]" info:; }
size_of() { identify -format '%wx%h' "$1"; }
# shellcheck source=../support/xvfb.sh
. "$(dirname "$0")/../support/xvfb.sh"
# A virtual X server of 800 x 600, in a new folder that becomes the current
# one: work and xvfb_pid are set, DISPLAY names the server, and at exit the
# program in app_pid, the server and the folder go. Skips (77) when the
# server does not start. start_xvfb [SECONDS]: how long the server may live.
start_xvfb() {
  work=$(mktemp -d)
  xvfb_pid='' app_pid=''
  trap stop_xvfb EXIT
  cd "$work" || exit 1
  xvfb_start "$work" 800x600x24 "${1:-60}" || { echo "SKIP: Xvfb did not start: $(head -3 xvfb.log)"; exit 77; }
}
stop_xvfb() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
