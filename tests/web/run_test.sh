#!/usr/bin/env bash
# Builds the browser playground and drives it in headless Chromium against
# dosplay's pictures. Where the compiler or the browser is missing it says
# so and ends with 77, which ctest shows as skipped. The screenshots of the
# page at four window sizes are left in BUILD_DIR/playground-shots.
#   run_test.sh SOURCE_DIR BUILD_DIR DOSPLAY
set -uo pipefail
src=$1 build=$2 dosplay=$3

for tool in em++ node npm python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (build.sh installs emscripten and chromium-headless-shell)"
    exit 77
  fi
done
if ! command -v chromium-headless-shell >/dev/null && ! command -v chromium >/dev/null; then
  echo "skipped: neither chromium-headless-shell nor chromium is installed"
  exit 77
fi

# Few jobs: the other tests run beside this one.
log="$build/playground-build.log"
if ! QV_WEB_JOBS=2 "$src/web/build.sh" "$build/playground" >"$log" 2>&1; then
  cat "$log"
  echo "the page did not build"
  exit 1
fi

work=$(mktemp -d "$build/playground-test.XXXXXX")
NODE_PATH="$build/playground-obj/npm/node_modules" \
  node "$src/tests/web/playground_test.js" "$build/playground" "$dosplay" "$work" "$build/playground-shots"
status=$?
[ $status -eq 0 ] && rm -rf "$work"
exit $status
