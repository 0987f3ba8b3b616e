#!/usr/bin/env bash
# Builds the browser playground into one folder, to be served by any web
# server:
#   web/build.sh [FOLDER]        (default: build/playground)
#   cd FOLDER && python3 -m http.server   then open http://localhost:8000/
#
# Needs em++ (Debian's emscripten) and npm (the editor library and the
# bundler, web/package.json, installed by `npm ci` beside the objects); the
# rest of the toolkit builds without them. The interpreter, the graphics
# statements, the painter, the fonts and the 16-colour screen are compiled
# from their folders as they stand, with no window, canvas or picture files
# (no SDL2, cairo or libpng here).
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
mkdir -p "$OBJ"

for tool in em++ npm node; do
  if ! command -v $tool >/dev/null; then
    echo "web/build.sh: $tool is not installed (Debian packages emscripten, npm)" >&2
    exit 1
  fi
done
# Debian's em++ finds its JavaScript tools only through this.
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"


version=$(sed -n 's/^project(quaverna VERSION \([0-9.]*\).*/\1/p' "$SRC/CMakeLists.txt")

# Whole folders, whatever their files are called; of the platform stand-ins
# every one but the heap tracker and those that need a window or cairo.
sources=()
for dir in fileio drawing charts script gfxscript; do
  dir=quaverna/$dir
  while IFS= read -r f; do sources+=("$f"); done < <(find "$SRC/$dir" -name '*.cpp' | sort)
done
while IFS= read -r f; do
  case "$(basename "$f")" in heap*) continue ;; esac
  grep -qE '#include *[<"](SDL|cairo|png)' "$f" && continue
  sources+=("$f")
done < <(find "$SRC/quaverna/platform" -maxdepth 1 -name '*.cpp' | sort)
sources+=("$SRC/web/playground.cpp")

# Exceptions as WebAssembly's own (QV_WEB_EH=js for the older JavaScript
# ones, which every browser runs but which make each call that may throw
# slower).
case "${QV_WEB_EH:-wasm}" in
  wasm) EH=-fwasm-exceptions ;;
  js) EH=-fexceptions ;;
  *) echo "web/build.sh: QV_WEB_EH is wasm or js" >&2; exit 1 ;;
esac
read -ra OPT <<<"${QV_WEB_OPT:--O2}"
# The string members that libc++ builds into its library are used from
# there unless this is set; Debian's copy of that library is built without
# inlining, which made every append a dozen calls (strings ran 17 % slower).
# The interpreter's small header functions (the token reader above all)
# are inlined natively by GCC but left as calls by clang's usual limit
# (225): each call of the wasm costs more than the function's work, and
# the benchmarks ran 15-25 % slower for it. 1000 inlines them; the player
# grows by 40 % (150 KB, 30 KB gzipped).
CXXFLAGS=(-std=c++20 "${OPT[@]}" "$EH" -mllvm -inline-threshold=1000
          -D_LIBCPP_DISABLE_EXTERN_TEMPLATE -Wall -Wextra -I"$SRC"
          -DQV_SOURCE_DATA_DIR='"/data"' -DQV_VERSION="\"$version\"")

# An object is rebuilt when it is missing or older than a file it was built from.
stale() {  # stale OBJECT DEPFILE
  [ -f "$1" ] && [ -f "$2" ] || return 0
  local f
  # shellcheck disable=SC2013  # a dependency file lists names split by spaces
  for f in $(sed -e 's/^[^:]*://' -e 's/\\$//' "$2"); do
    [ "$f" -nt "$1" ] && return 0
  done
  return 1
}

# Objects of other flags are all built again.
if [ "$(cat "$OBJ/flags" 2>/dev/null)" != "${CXXFLAGS[*]}" ]; then
  rm -f "$OBJ"/*.o "$OBJ"/*.d
  printf '%s' "${CXXFLAGS[*]}" >"$OBJ/flags"
fi

objects=()
todo=()
for f in "${sources[@]}"; do
  rel=${f#"$SRC/"}
  o="$OBJ/${rel//\//_}.o"
  objects+=("$o")
  stale "$o" "${o%.o}.d" && todo+=("$f" "$o")
done
# Objects of files that are gone must not be linked in by a later glob.
for o in "$OBJ"/*.o; do
  [ -e "$o" ] || continue
  [[ " ${objects[*]} " == *" $o "* ]] || rm -f "$o" "${o%.o}.d"
done

# A failed compile leaves no object behind, which is how it is noticed.
for ((i = 0; i < ${#todo[@]}; i += 2)); do
  while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do wait -n || true; done
  f=${todo[i]} o=${todo[i + 1]}
  rm -f "$o"
  echo "em++ ${f#"$SRC/"}"
  em++ "${CXXFLAGS[@]}" -MMD -c "$f" -o "$o" &
done
wait
for o in "${objects[@]}"; do
  [ -f "$o" ] || { echo "web/build.sh: the compile of ${o##*/} failed" >&2; exit 1; }
done

embed=(--embed-file "$SRC/fonts@/data/fonts"
       --embed-file "$SRC/scripts/calendar.vec@/play/calendar.vec"
       --embed-file "$SRC/scripts/graf.vec@/play/graf.vec")
for f in "$SRC"/scripts/examples/*.vec; do
  embed+=(--embed-file "$f@/play/$(basename "$f")")
done

exports=_main,_qv_play,_qv_pixels,_qv_width,_qv_height,_qv_palette,_qv_take_output,_qv_messages,_qv_error_line,_qv_error_file,_qv_calls,_qv_svg
em++ "${objects[@]}" -o "$OUT/player.js" "${OPT[@]}" "$EH" \
  -sENVIRONMENT=worker -sALLOW_MEMORY_GROWTH=1 \
  -sEXPORTED_FUNCTIONS="$exports" -sEXPORTED_RUNTIME_METHODS=FS,UTF8ToString,ccall \
  "${embed[@]}"

# The npm packages, again only when the lock file changed.
NPM="$OBJ/npm"
mkdir -p "$NPM"
if ! cmp -s "$SRC/web/package-lock.json" "$NPM/package-lock.json" || [ ! -d "$NPM/node_modules" ]; then
  echo "npm ci"
  cp "$SRC/web/package.json" "$SRC/web/package-lock.json" "$NPM/"
  (cd "$NPM" && npm ci --no-audit --no-fund --loglevel=error </dev/null) || {
    rm -f "$NPM/package-lock.json"
    echo "web/build.sh: npm ci failed" >&2
    exit 1
  }
fi
node "$SRC/web/bundle.js" "$SRC" "$OUT" "$OBJ/page" "$NPM/node_modules"
echo "web/build.sh: the page is in $OUT (serve it, then open index.html)"
