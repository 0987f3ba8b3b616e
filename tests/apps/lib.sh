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
