#!/usr/bin/env bash
# Builds the browser playground into one folder, to be served by any web
# server:
#   web/build.sh [FOLDER]        (default: build/playground)
#   cd FOLDER && python3 -m http.server   then open http://localhost:8000/
#
# Needs em++ (Debian's emscripten), node and npm (the editor library and the
# bundler, web/package.json, installed by `npm ci` beside the objects); the
# rest of the toolkit builds without them. The page is the toolkit's own
# CMake build under emcmake (web/CMakeLists.txt, flags in cmake/web.cmake),
# configured in FOLDER-obj with the page in FOLDER; this script only sets
# it up, as `cmake --build build --target web` and the web test do.
#
# Every file has a gzip copy beside it (FILE.gz) for a server that serves
# precompressed files; the player is about a third of its size so. A server
# that sends `Cross-Origin-Opener-Policy: same-origin` and
# `Cross-Origin-Embedder-Policy: require-corp` itself spares the page the
# reload its service worker (sw.js) needs on a first visit to get them.
#
# QV_WEB_JOBS compiles that many files at once (default 2); QV_WEB_OPT
# replaces the optimisation flags (default -O2); QV_WEB_EH=js builds the
# older JavaScript exceptions instead of WebAssembly's.
set -euo pipefail
SRC=$(cd "$(dirname "$0")/.." && pwd)
OUT=$(mkdir -p "${1:-$SRC/build/playground}" && cd "${1:-$SRC/build/playground}" && pwd)
JOBS=${QV_WEB_JOBS:-2}
# Objects stay beside the page, not in what is served.
OBJ="$OUT-obj"

for tool in em++ emcmake npm node; do
  if ! command -v $tool >/dev/null; then
    echo "web/build.sh: $tool is not installed (Debian packages emscripten, npm)" >&2
    exit 1
  fi
done
# Debian's em++ finds its JavaScript tools only through this.
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"

case "${QV_WEB_EH:-wasm}" in
  wasm | js) ;;
  *) echo "web/build.sh: QV_WEB_EH is wasm or js" >&2; exit 1 ;;
esac

emcmake cmake -S "$SRC" -B "$OBJ" -DQV_WEB_OUT="$OUT" \
  -DQV_WEB_EH="${QV_WEB_EH:-wasm}" -DQV_WEB_OPT="${QV_WEB_OPT:--O2}" >/dev/null
cmake --build "$OBJ" -j "$JOBS"
echo "web/build.sh: the page is in $OUT (serve it, then open index.html)"
