#!/usr/bin/env bash
# The window and vector libraries are opened when a run first needs them: a
# headless play that saves only the screen loads neither, and a run whose
# cairo cannot be loaded says so for each file that needed it and still
# writes the others.
#   run_time_libraries.sh DOSPLAY DOSDEMO BUILD_DIR
set -u
dosplay=$1
dosdemo=$2
build=$3
status=0
fail() { echo "FAIL: $*" >&2; status=1; }
run() { setsid -w timeout 30 "$@"; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER LD_LIBRARY_PATH
command -v readelf >/dev/null || { echo "SKIP: readelf is missing"; exit 77; }
: >empty.vec

for exe in "$dosplay" "$dosdemo"; do
  linked=$(readelf -d "$exe" | grep -oE 'lib(cairo|SDL2)[^]]*' | tr '\n' ' ')
  [ -z "$linked" ] || fail "$(basename "$exe") links $linked"
done

# The libraries the dynamic loader looked for in one run.
loaded() { LD_DEBUG=libs run "$@" 2>&1 >/dev/null | grep -oE 'find library=[^ ;]*' | sort -u; }
#   saves | libraries the run loads | libraries it must not load
cases=(
  "|            |libcairo libSDL2"
  "--save s.png --save s.pcx --save s.txt||libcairo libSDL2"
  "--save s.svg|libcairo    |libSDL2"
  "--save s2.png --scale 2|libcairo|libSDL2"
)
for c in "${cases[@]}"; do
  IFS='|' read -r saves want refuse <<<"$c"
  # shellcheck disable=SC2086
  libs=$(loaded "$dosplay" --headless $saves empty.vec)
  # (libpng is linked, so the loader's report is known to reach us.)
  grep -q "=libpng" <<<"$libs" || { fail "LD_DEBUG showed no libpng for: dosplay --headless $saves"; continue; }
  for l in $want; do
    grep -q "=$l" <<<"$libs" || fail "dosplay --headless $saves did not load $l"
  done
  for l in $refuse; do
    grep -q "=$l" <<<"$libs" && fail "dosplay --headless $saves loaded $l"
  done
done

# A libcairo.so.2 that is no library, and one without cairo's functions.
mkdir broken missing
: >broken/libcairo.so.2
cp -L "$build/lib/libquaverna_fileio.so" missing/libcairo.so.2 ||
  fail "no shared library in $build/lib to stand in for cairo"
reason="the vector library libcairo.so.2 could not be loaded"
for dir in broken missing; do
  rm -f s.*
  LD_LIBRARY_PATH=$PWD/$dir run "$dosdemo" --headless --save s.svg --save s.pdf --save s.png 1 >/dev/null 2>err.txt
  rc=$?
  [ $rc -eq 1 ] || fail "$dir cairo: dosdemo's status is $rc, expected 1"
  for f in s.svg s.pdf; do
    grep -qF "$f: $reason" err.txt || fail "$dir cairo: no '$f: $reason' in '$(cat err.txt)'"
    [ -e "$f" ] && fail "$dir cairo: $f was written"
  done
  [ "$(head -c 4 s.png | tail -c 3)" = PNG ] || fail "$dir cairo: the screen's PNG was not written"
  LD_LIBRARY_PATH=$PWD/$dir run "$dosplay" --headless --save s2.png --scale 2 empty.vec >/dev/null 2>err.txt
  grep -qF "s2.png: $reason" err.txt || fail "$dir cairo: no '$reason' for a scaled PNG in '$(cat err.txt)'"
  # canvas_ready names the missing library, not a shortage of memory.
  if [ -x "$build/examples/hello/hello" ]; then
    mkdir -p hello-out
    LD_LIBRARY_PATH=$PWD/$dir run "$build/examples/hello/hello" hello-out >/dev/null 2>err.txt
    grep -qxF "hello: $reason" err.txt || fail "$dir cairo: canvas_ready did not say '$reason': $(cat err.txt)"
    grep -q "memory" err.txt && fail "$dir cairo: canvas_ready blamed memory: $(cat err.txt)"
  fi
done
exit $status
