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

expected=(
  bin/orvane bin/dosdemo bin/monopix
  share/quaverna/fonts/litt.chr share/quaverna/fonts/trip.chr share/quaverna/fonts/lcom.chr
  share/quaverna/scripts/calendar.vec share/quaverna/scripts/graf.vec
  share/quaverna/scripts/examples/hello.vec
  share/man/man1/orvane.1 share/man/man1/dosdemo.1 share/man/man1/dosplay.1 share/man/man1/monopix.1
  include/quaverna/drawing/bgipaint.h include/quaverna/platform/recorder.h
  lib/cmake/quaverna/quavernaConfig.cmake lib/pkgconfig/quaverna.pc
)
for lib in platform drawing charts script gfxscript demo; do expected+=("lib/libquaverna_$lib.a"); done
[ -n "$dosplay_in_tree" ] && expected+=(bin/dosplay)
for f in "${expected[@]}"; do
  [ -e "$prefix/$f" ] || fail "the install has no $f"
done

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
  QUAVERNA_DATA_DIR="$prefix/share/quaverna" run "$work/hello/hello" outside >/dev/null 2>outside.err ||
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
#include "drawing/bgipaint.h"
#include "platform/recorder.h"
int main() {
    Recorder calls;
    QV_Paint painter(&calls);
    painter.zoom = loc(200, 200);  // per cent
    painter.rectangle(1, 2, 30, 40);
    std::fputs(calls.text().c_str(), stdout);
    return 0;
}
CPP
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
if "$cxx" -std=c++20 "${flags[@]}" tiny.cpp -o tiny $(pkg-config --cflags --libs quaverna) 2>tiny.err; then
  run ./tiny >tiny.out 2>&1 || fail "the pkg-config program failed: $(cat tiny.out)"
  grep -qx 'drawpoly 5 2,4 60,4 60,80 2,80 2,4 .*' tiny.out || fail "the pkg-config program did not zoom: $(cat tiny.out)"
else
  cat tiny.err >&2
  fail "a program does not build with pkg-config --cflags --libs quaverna"
fi
[ "$(pkg-config --variable=datadir quaverna)" -ef "$prefix/share/quaverna" ] ||
  fail "pkg-config's datadir is not the installed data folder"

# The installed dosplay finds calendar.vec and its fonts from a folder that
# holds neither, and draws what the build tree's dosplay draws.
if [ -z "$dosplay_in_tree" ]; then
  echo "SKIP: dosplay is not built; its installed run is not checked"
  [ $status -eq 0 ] && exit 77
  exit $status
fi
run "$prefix/bin/dosplay" --headless --save installed.pcx calendar.vec >dosplay.out 2>&1 ||
  fail "the installed dosplay did not play calendar.vec: $(cat dosplay.out)"
(cd "$work" && run "$dosplay_in_tree" --headless --save "$work/elsewhere/tree.pcx" calendar.vec >/dev/null 2>&1) ||
  fail "the build tree's dosplay did not play calendar.vec"
cmp -s installed.pcx tree.pcx || fail "the installed dosplay drew calendar.vec differently"
grep -q 'heapcheck:' dosplay.out || fail "the installed dosplay wrote no heap report"
exit $status
