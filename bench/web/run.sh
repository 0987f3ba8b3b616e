#!/usr/bin/env bash
# The playground page against the native player on the script benchmarks:
# each of bench/script's loop, strings and calls scripts played by the page
# (in headless Chromium, the time the player takes in its worker) and by
# `dosplay --headless` (its time less its start-up, measured with a script
# of one `end`), RUNS times each, every run of the page paired with one of
# dosplay just before it; the medians side by side and the median of the
# pairs' ratios page / native (1.3 is the aim). The same for the first run
# in a fresh page, which the browser has not optimised yet but for the
# worker's warm-up, with the time from the page's start to the player's
# ready. Then how late a 10 ms timer of the page fires while an endless
# print loop runs (the page must stay responsive).
#
#   bench/web/run.sh [BUILD_DIR]       (default: build; builds the page into BUILD_DIR/playground)
#   RUNS=9 QV_WEB_EH=js bench/web/run.sh build    (the page with JavaScript exceptions)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
page=${PAGE:-$build/playground}
"$root/web/build.sh" "$page" >/dev/null
NODE_PATH="$page-obj/npm/node_modules" \
  node "$here/page_bench.js" "$page" "$build/apps/dosplay/dosplay" "$root/bench/script" "${RUNS:-5}"
