#!/usr/bin/env bash
# Installs the build into a temporary prefix, moves the prefix elsewhere, and
# then uses it from an unrelated folder the way its users do: examples/hello
# built as an outside project with find_package, a tiny program compiled with
# pkg-config, and calendar.vec played by the installed dosplay. Each result is
# compared with what the build tree's own program makes.
#   install_test.sh BUILD_DIR SOURCE_DIR CXX SANITIZED HELLO [DOSPLAY]
set -u
build=$1 source=$2 cxx=$3 sanitized=$4 hello_in_tree=$5 dosplay_in_tree=${6:-}
status=0
fail() { echo "FAIL: $*" >&2; status=1; }
# No controlling terminal, so no program can wait for a key; a time limit.
run() { setsid -w timeout 120 "$@"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER QUAVERNA_DATA_DIR

if ! cmake --install "$build" --prefix "$work/staged" >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  echo "FAIL: cmake --install" >&2
  exit 1
fi
# Whatever prefix the files were put under, they must work where they end up.
mv "$work/staged" "$work/prefix"
prefix=$work/prefix
# The install's folders, as the build configured them.
bin=${QV_BINDIR:-bin} lib=${QV_LIBDIR:-lib} man=${QV_MANDIR:-share/man}
data=${QV_DATADIR:-share}/quaverna inc=${QV_INCLUDEDIR:-include}/quaverna

expected=(
  "$bin/orvane" "$bin/dosdemo" "$bin/monopix"
  "$data/fonts/litt.chr" "$data/fonts/trip.chr" "$data/fonts/lcom.chr"
  "$data/scripts/calendar.vec" "$data/scripts/graf.vec" "$data/scripts/examples/hello.vec"
  "$man/man1/orvane.1" "$man/man1/dosdemo.1" "$man/man1/dosplay.1" "$man/man1/monopix.1"
  "$inc/drawing/bgipaint.h" "$inc/platform/recorder.h"
  "$lib/cmake/quaverna/quavernaConfig.cmake" "$lib/pkgconfig/quaverna.pc"
)
for l in platform drawing charts script gfxscript demo; do expected+=("$lib/libquaverna_$l.a"); done
[ -n "$dosplay_in_tree" ] && expected+=("$bin/dosplay")
for f in "${expected[@]}"; do
  [ -e "$prefix/$f" ] || fail "the install has no $f"
done

# The manual pages format without a warning (when groff is there to say).
if command -v groff >/dev/null; then
  for page in "$prefix/$man"/man1/*.1; do
    warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
    [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
  done
fi

# The sanitized libraries need the sanitizer run-time in every program.
flags=()
[ "$sanitized" = 1 ] && flags=(-fsanitize=address,undefined)

mkdir "$work/elsewhere"
cd "$work/elsewhere"

# examples/hello, built against the installed package. A program outside the
# prefix is told the data folder; the drawing calls then match the build
# tree's hello call for call, the stroke-font text included.
if cmake -S "$source/examples/hello" -B "$work/hello" -DCMAKE_PREFIX_PATH="$prefix" \
     -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="${flags[*]}" >"$work/hello.log" 2>&1 &&
   cmake --build "$work/hello" >>"$work/hello.log" 2>&1; then
  mkdir outside tree
  QUAVERNA_DATA_DIR="$prefix/$data" run "$work/hello/hello" outside >/dev/null 2>outside.err ||
    fail "the outside hello failed: $(cat outside.err)"
  [ -s outside.err ] && fail "the outside hello complained: $(cat outside.err)"
  run "$hello_in_tree" tree >/dev/null 2>&1 || fail "the build tree's hello failed"
  grep -q '^lineto' outside/hello.txt 2>/dev/null || fail "the outside hello drew no lines"
  cmp -s outside/hello.txt tree/hello.txt || fail "the outside hello drew other calls than the build tree's"
  cmp -s outside/hello-screen.png tree/hello-screen.png || fail "the outside hello's screen differs"
else
  cat "$work/hello.log" >&2
  fail "examples/hello does not build against the installed package"
fi

# pkg-config: the flags alone compile and link a program of one file.
cat >tiny.cpp <<'CPP'
#include <cstdio>
#include "quaverna/drawing/bgipaint.h"
#include "quaverna/platform/recorder.h"
using namespace quaverna;
int main() {
    Recorder calls;
    QV_Paint painter(&calls);
    painter.zoom = loc(200, 200);  // per cent
    painter.rectangle(1, 2, 30, 40);
    std::fputs(calls.text().c_str(), stdout);
    return 0;
}
CPP
export PKG_CONFIG_PATH="$prefix/$lib/pkgconfig"
if "$cxx" -std=c++20 "${flags[@]}" tiny.cpp -o tiny $(pkg-config --cflags --libs quaverna) 2>tiny.err; then
  run ./tiny >tiny.out 2>&1 || fail "the pkg-config program failed: $(cat tiny.out)"
  grep -qx 'drawpoly 5 2,4 60,4 60,80 2,80 2,4 .*' tiny.out || fail "the pkg-config program did not zoom: $(cat tiny.out)"
else
  cat tiny.err >&2
  fail "a program does not build with pkg-config --cflags --libs quaverna"
fi
[ "$(pkg-config --variable=datadir quaverna)" -ef "$prefix/$data" ] ||
  fail "pkg-config's datadir is not the installed data folder"

# The installed dosplay finds calendar.vec and its fonts from a folder that
# holds neither, and draws what the build tree's dosplay draws.
if [ -z "$dosplay_in_tree" ]; then
  echo "SKIP: dosplay is not built; its installed run is not checked"
  [ $status -eq 0 ] && exit 77
  exit $status
fi
run "$prefix/$bin/dosplay" --headless --save installed.pcx calendar.vec >dosplay.out 2>&1 ||
  fail "the installed dosplay did not play calendar.vec: $(cat dosplay.out)"
(cd "$work" && run "$dosplay_in_tree" --headless --save "$work/elsewhere/tree.pcx" calendar.vec >/dev/null 2>&1) ||
  fail "the build tree's dosplay did not play calendar.vec"
cmp -s installed.pcx tree.pcx || fail "the installed dosplay drew calendar.vec differently"
grep -q 'heapcheck:' dosplay.out || fail "the installed dosplay wrote no heap report"
exit $status
