#!/usr/bin/env bash
# Installs the build into a temporary prefix, moves the prefix elsewhere, and
# then uses it from an unrelated folder the way its users do:
# - every installed library defines public names only inside the toolkit's
#   namespace or with its prefixes;
# - every installed header compiles on its own after the X11, SDL2 and cairo
#   headers, at the compiler's default language level and at C++17, and
#   uses no name that those headers define as a macro;
# - every program of examples/ builds as an outside project with
#   find_package and with pkg-config, at the compiler's default level, runs
#   with no QUAVERNA_DATA_DIR from a folder that holds no data, and writes
#   the same pictures as the build tree's copy;
# - the installed dosplay plays calendar.vec as the build tree's does.
#   install_test.sh BUILD_DIR SOURCE_DIR CXX SANITIZED [DOSPLAY]
set -u
build=$1 source=$2 cxx=$3 sanitized=$4 dosplay_in_tree=${5:-}
status=0
fail() { echo "FAIL: $*" >&2; status=1; }
# No controlling terminal, so no program can wait for a key; a time limit.
run() { setsid -w timeout 120 "$@"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER QUAVERNA_DATA_DIR CPATH CPLUS_INCLUDE_PATH LIBRARY_PATH LD_LIBRARY_PATH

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
examples=(first hello chart legend engine window rgb memory plot)

expected=(
  "$bin/orvane" "$bin/dosdemo" "$bin/monopix"
  "$data/fonts/litt.chr" "$data/fonts/trip.chr" "$data/fonts/lcom.chr"
  "$data/scripts/calendar.vec" "$data/scripts/graf.vec" "$data/scripts/examples/hello.vec"
  "$man/man1/orvane.1" "$man/man1/dosdemo.1" "$man/man1/dosplay.1" "$man/man1/monopix.1"
  "$inc/drawing/bgipaint.h" "$inc/platform/recorder.h" "$inc/gfxscript/engine.h" "$inc/platform/plotter.h"
  "$lib/cmake/quaverna/quavernaConfig.cmake" "$lib/pkgconfig/quaverna.pc"
)
for l in fileio platform drawing charts script gfxscript demo; do
  expected+=("$lib/libquaverna_$l.a" "$lib/libquaverna_$l.so")
done
[ -n "$dosplay_in_tree" ] && expected+=("$bin/dosplay")
for f in "${expected[@]}"; do
  [ -e "$prefix/$f" ] || fail "the install has no $f"
done
for so in "$prefix/$lib"/libquaverna_*.so; do
  soname=$(readelf -d "$so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [ -n "$soname" ] && [ -e "$prefix/$lib/$soname" ] || fail "$(basename "$so") has no SONAME link ($soname)"
done
[ -e "$prefix/$lib/libquaverna_platform_heap.a" ] || [ -e "$prefix/$inc/platform/heap.h" ] &&
  fail "the heap tracker is installed for programmers"
# SDL2 and cairo are opened at run time: no installed library links them and
# no installed header needs their headers, so programmers need neither.
[ -e "$prefix/$inc/platform/cairolib.h" ] && fail "the platform's table of cairo's functions is installed"
for so in "$prefix/$lib"/libquaverna_*.so; do
  needed=$(readelf -d "$so" | grep -oE 'lib(cairo|SDL2)[^]]*' | tr '\n' ' ')
  [ -z "$needed" ] || fail "$(basename "$so") links $needed"
done
graphics_includes=$(grep -rlE '#include *[<"](cairo|SDL)' "$prefix/$inc" | sed "s|^$prefix/||")
[ -z "$graphics_includes" ] || fail "installed headers include cairo's or SDL2's: $graphics_includes"

# The manual pages format without a warning (when groff is there to say).
if command -v groff >/dev/null; then
  for page in "$prefix/$man"/man1/*.1; do
    warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
    [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
  done
fi

# Defined names outside the namespace: only qv_/QUAVERNA_ names, what the
# compiler makes for the namespace's classes, weak template copies, and the
# address sanitizer's markers of our globals.
for l in "$prefix/$lib"/libquaverna_*.so "$prefix/$lib"/libquaverna_*.a; do
  stray=$(nm -C --defined-only "$l" 2>/dev/null | awk '$2 ~ /^[TDBRGSC]$/ { $1 = ""; $2 = ""; sub(/^  /, ""); print }' |
    grep -Ev '^((typeinfo( name)? for |vtable for |VTT for |guard variable for |(non-)?virtual thunk to )?quaverna::|qv_|QUAVERNA_)|^(_init|_fini|_end|_edata|__bss_start)$|^__odr_asan\._ZN8quaverna' | head -5)
  [ -z "$stray" ] || fail "$(basename "$l") defines names outside namespace quaverna: $stray"
done

# The sanitized libraries need the sanitizer run-time in every program.
flags=()
[ "$sanitized" = 1 ] && flags=(-fsanitize=address,undefined)

mkdir "$work/elsewhere"
cd "$work/elsewhere"

# Every installed header on its own after the system's graphics headers.
hdr_flags="-I$prefix/${QV_INCLUDEDIR:-include} $(pkg-config --cflags sdl2 cairo 2>/dev/null)"
export cxx hdr_flags
(cd "$prefix/${QV_INCLUDEDIR:-include}" && find quaverna -name '*.h' | sort) >headers.txt
[ -s headers.txt ] || fail "no installed headers"
check_header() {
  printf '#include <X11/Xlib.h>\n#include <SDL2/SDL.h>\n#include <cairo.h>\n#include <%s>\n#include <%s>\n' "$1" "$1" |
    "$cxx" -Wall -Werror -fsyntax-only $hdr_flags -x c++ - 2>&1 | head -3 | sed "s|^|$1: |"
}
export -f check_header
header_errors=$(xargs -P 4 -I{} bash -c 'check_header "$@"' _ {} <headers.txt)
[ -z "$header_errors" ] || fail "installed headers do not compile alone at the compiler's default level:
$header_errors"
# Strict C++17, all of them in one go.
header_errors=$( (printf '#include <X11/Xlib.h>\n'; sed 's|.*|#include <&>|' headers.txt) |
  "$cxx" -std=c++17 -Wall -Werror -fsyntax-only $hdr_flags -x c++ - 2>&1 | head -5)
[ -z "$header_errors" ] || fail "installed headers do not compile as C++17:
$header_errors"

# Below C++17 the compiler says that C++17 is needed, and stops there.
old_level=$(printf '#include <quaverna/gfxscript/engine.h>\n' |
  "$cxx" -std=c++14 -fsyntax-only $hdr_flags -x c++ - 2>&1 | grep -E ': (fatal )?error:')
grep -q 'need C++17 or later' <<<"$old_level" && [ "$(wc -l <<<"$old_level")" -le 2 ] ||
  fail "a C++14 compile of the headers does not stop at one line that C++17 is needed:
$old_level"

# No name in the headers is a macro of those headers (a namespace does not
# shield from a macro): every identifier against every macro they define
# beyond the C and C++ libraries' own.
macros() { "$cxx" -dM -E $hdr_flags -x c++ - 2>/dev/null | awk '{ sub(/\(.*/, "", $2); print $2 }' | sort -u; }
printf '#include <cstdint>\n#include <climits>\n#include <cstdio>\n#include <cstdlib>\n#include <string>\n' | macros >std-macros.txt
printf '#include <X11/Xlib.h>\n#include <X11/Xutil.h>\n#include <SDL2/SDL.h>\n#include <cairo.h>\n' | macros |
  comm -23 - std-macros.txt >system-macros.txt
(cd "$prefix/${QV_INCLUDEDIR:-include}" && cat $(cat "$work/elsewhere/headers.txt")) |
  sed -e 's://.*$::' -e '/^#/d' | grep -oE '[A-Za-z_][A-Za-z0-9_]*' | sort -u >identifiers.txt
clashes=$(comm -12 identifiers.txt system-macros.txt | tr '\n' ' ')
[ -z "$clashes" ] || fail "names in the installed headers that the system headers define as macros: $clashes"

# The examples as outside projects: find_package ...
export PKG_CONFIG_PATH="$prefix/$lib/pkgconfig"
for e in "${examples[@]}"; do
  ( cmake -S "$source/examples/$e" -B "$work/cmake-$e" -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="${flags[*]}" >"$work/cmake-$e.log" 2>&1 &&
    cmake --build "$work/cmake-$e" >>"$work/cmake-$e.log" 2>&1 ) &
done
# ... and pkg-config, at the compiler's default language level.
for e in "${examples[@]}"; do
  mkdir -p "$work/pc-$e"
  "$cxx" "${flags[@]}" "$source/examples/$e/$e.cpp" -o "$work/pc-$e/$e" \
    $(pkg-config --cflags --libs quaverna) >"$work/pc-$e.log" 2>&1 &
done
wait
for e in "${examples[@]}"; do
  [ -x "$work/cmake-$e/$e" ] || { cat "$work/cmake-$e.log" >&2; fail "examples/$e does not build with find_package"; }
  [ -x "$work/pc-$e/$e" ] || { cat "$work/pc-$e.log" >&2; fail "examples/$e does not build with pkg-config"; }
done
[ "$(pkg-config --variable=datadir quaverna)" -ef "$prefix/$data" ] ||
  fail "pkg-config's datadir is not the installed data folder"

# Same pictures as the build tree's examples, byte for byte (a PDF's
# creation time aside), and no complaint about a missing font.
same_picture() {
  case $1 in
    *.pdf) cmp -s <(sed 's|/CreationDate ([^)]*)||' "$1") <(sed 's|/CreationDate ([^)]*)||' "$2") ;;
    *) cmp -s "$1" "$2" ;;
  esac
}
for e in "${examples[@]}"; do
  mkdir -p "tree-$e"
  run "$build/examples/$e/$e" "tree-$e" >/dev/null 2>"tree-$e.err" || fail "the build tree's $e failed: $(cat "tree-$e.err")"
  for how in cmake pc; do
    out="$how-$e"
    mkdir -p "$out"
    [ -x "$work/$how-$e/$e" ] || continue
    run "$work/$how-$e/$e" "$out" >"$out.out" 2>"$out.err" || fail "$e ($how) failed: $(cat "$out.err")"
    [ -s "$out.err" ] && fail "$e ($how) complained: $(cat "$out.err")"
    for picture in "tree-$e"/*; do
      name=$(basename "$picture")
      same_picture "$picture" "$out/$name" || fail "$e ($how) wrote another $name than the build tree's"
    done
    [ -n "$(ls "$out")" ] || fail "$e ($how) wrote no pictures"
  done
done
grep -q '^lineto' cmake-hello/hello.txt 2>/dev/null || fail "the outside hello drew no lines"
grep -q 'no display' cmake-window.out || fail "the window example did not say that there is no display"

# find_package with components; the shared libraries need no libpng
# development files (hidden here), the static archives say that they do.
comp_project() {  # DIR COMPONENTS...
  local dir=$1
  shift
  mkdir -p "$work/$dir"
  cat >"$work/$dir/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.20)
project(comp LANGUAGES CXX)
find_package(quaverna REQUIRED COMPONENTS $*)
add_executable(chart "$source/examples/chart/chart.cpp")
target_link_libraries(chart PRIVATE quaverna::$1)
EOF
  cmake -S "$work/$dir" -B "$work/$dir/build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_CXX_FLAGS="${flags[*]}" -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON >"$work/$dir.log" 2>&1 &&
    cmake --build "$work/$dir/build" >>"$work/$dir.log" 2>&1
}
comp_project comp-shared charts gfxscript ||
  { cat "$work/comp-shared.log" >&2; fail "find_package(quaverna COMPONENTS charts gfxscript) without libpng's headers"; }
comp_project comp-static charts_static && fail "quaverna::charts_static was found without libpng"
grep -q "charts_static needs libpng" "$work/comp-static.log" || fail "no word that the static archives need libpng"
comp_project comp-none nosuch && fail "find_package accepted the component nosuch"

# A program linked to the static archives, run away from the install with
# no QUAVERNA_DATA_DIR, cannot find its fonts, and is told so; pointed at
# the data folder it draws what the shared build draws.
mkdir -p "$work/static-chart" static-none static-told
if "$cxx" "${flags[@]}" "$source/examples/chart/chart.cpp" -o "$work/static-chart/chart" -I"$prefix/${QV_INCLUDEDIR:-include}" \
     "$prefix/$lib/libquaverna_charts.a" "$prefix/$lib/libquaverna_drawing.a" "$prefix/$lib/libquaverna_platform.a" \
     "$prefix/$lib/libquaverna_fileio.a" $(pkg-config --libs libpng) -ldl >"$work/static-chart.log" 2>&1; then
  run "$work/static-chart/chart" static-none >/dev/null 2>static-none.err && fail "the static chart without its fonts reported success"
  grep -q 'litt.chr: the axis labels.* font did not load: font not found; looked in' static-none.err ||
    fail "the static chart without its fonts did not say why: $(cat static-none.err)"
  QUAVERNA_DATA_DIR=$prefix/$data run "$work/static-chart/chart" static-told >/dev/null 2>static-told.err ||
    fail "the static chart told where its data is failed: $(cat static-told.err)"
  cmp -s static-told/chart.png tree-chart/chart.png || fail "the static chart drew another chart.png"
else
  cat "$work/static-chart.log" >&2
  fail "examples/chart does not link to the static archives"
fi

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
