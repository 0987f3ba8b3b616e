#!/usr/bin/env bash
# include_arrows.sh on a small tree of two layers: the tree as it should be
# passes, and each wrong arrow, link or row is named. A check that let
# everything pass would otherwise look the same as a tree that follows it.
#   include_arrows_test.sh SCRIPT
set -euo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The tree: quaverna/high builds on quaverna/low; a program in apps/ with a
# header of its own family, a page in web/, a fuzzer and a test helper.
make_tree() {  # make_tree DIR
  local t=$1
  mkdir -p "$t"/docs "$t"/quaverna/low "$t"/quaverna/high "$t"/apps/common "$t"/apps/p "$t"/web "$t"/fuzz "$t"/tests
  cat >"$t"/docs/architecture.md <<'EOF'
# The map

## Layers

| folder | builds on |
|---|---|
| `quaverna/low` | nothing |
| `quaverna/high` | `quaverna/low` |

## The next part
EOF
  printf 'add_library(low STATIC a.cpp)\n' >"$t"/quaverna/low/CMakeLists.txt
  printf 'add_library(high STATIC b.cpp)\ntarget_link_libraries(high\n  PUBLIC low)  # the layer under it\n' \
    >"$t"/quaverna/high/CMakeLists.txt
  printf '#pragma once\n#include <string>\n' >"$t"/quaverna/low/a.h
  printf '#include "quaverna/low/a.h"\n#include "a.h"\n' >"$t"/quaverna/low/a.cpp
  printf '#pragma once\n#include "quaverna/low/a.h"\n' >"$t"/quaverna/high/b.h
  printf '#include "quaverna/high/b.h"\n#include <quaverna/low/a.h>\n' >"$t"/quaverna/high/b.cpp
  printf '#pragma once\n' >"$t"/apps/common/c.h
  printf '#include "apps/common/c.h"\n#include "../common/c.h"\n#include "quaverna/high/b.h"\n' >"$t"/apps/p/main.cpp
  printf '#include "quaverna/high/b.h"\n' >"$t"/web/w.cpp
  printf '#pragma once\n' >"$t"/fuzz/x.h
  printf '#pragma once\n' >"$t"/tests/t.h
}

# description @@ a change to the tree (run in it) @@ a line the check must print
cases=(
  "a layer includes the one above it@@echo '#include \"quaverna/high/b.h\"' >>quaverna/low/a.cpp@@quaverna/low/a.cpp:3: includes quaverna/high/b.h, a layer above"
  "a library includes a fuzzer's header@@echo '#include \"fuzz/x.h\"' >>quaverna/high/b.cpp@@quaverna/high/b.cpp:3: includes fuzz/x.h, outside the libraries"
  "the same in angle brackets@@echo '#include <fuzz/x.h>' >>quaverna/low/a.h@@quaverna/low/a.h:3: includes fuzz/x.h, outside the libraries"
  "a library reaches a test's helper by a relative path@@echo '#include \"../../tests/t.h\"' >>quaverna/low/a.cpp@@quaverna/low/a.cpp:3: includes tests/t.h, outside the libraries"
  "a library includes a program's header@@echo '#include \"apps/common/c.h\"' >>quaverna/high/b.h@@quaverna/high/b.h:3: includes apps/common/c.h, outside the libraries"
  "the page includes a program's header@@echo '#include \"apps/common/c.h\"' >>web/w.cpp@@web/w.cpp:2: includes apps/common/c.h; a program folder"
  "the build links a layer the map does not give@@sed -i 's/^add_library(low STATIC a.cpp)/&\ntarget_link_libraries(low PRIVATE high)/' quaverna/low/CMakeLists.txt@@quaverna/low/CMakeLists.txt: links quaverna/high, a layer the map does not put under quaverna/low"
  "the map gives a layer the build does not link@@sed -i 's/PUBLIC low)/)/' quaverna/high/CMakeLists.txt@@quaverna/high/CMakeLists.txt: does not link quaverna/low, which the map puts under quaverna/high"
  "a library folder has no row@@mkdir quaverna/new && touch quaverna/new/n.h@@quaverna/new: a library folder the layers do not place"
  "a row names a folder that is not there@@sed -i 's/^| .quaverna.high. .*/&\n| \`quaverna\/gone\` | nothing |/' docs/architecture.md@@the layers name quaverna/gone, which is not in the tree"
  "a row builds on a row below it@@sed -i 's/^| .quaverna.low. | nothing |/| \`quaverna\/low\` | \`quaverna\/high\` |/' docs/architecture.md@@quaverna/low builds on quaverna/high, which is not a row above it"
  "a library folder has no target@@rm quaverna/low/CMakeLists.txt@@quaverna/low: no CMakeLists.txt"
)

fail=0
make_tree "$work/good"
# Both ways of listing the files: the index of a checkout, and a plain tree.
for kind in plain git; do
  tree=$work/good-$kind
  cp -r "$work/good" "$tree"
  [[ $kind == git ]] && (cd "$tree" && git init -q && git add -A)
  if ! out=$(bash "$script" "$tree" 2>&1); then
    echo "FAIL: the good tree ($kind) is refused:"
    echo "$out"
    fail=1
  fi
done

for c in "${cases[@]}"; do
  what=${c%%@@*}
  rest=${c#*@@}
  change=${rest%%@@*}
  expected=${rest#*@@}
  tree=$work/case
  rm -rf "$tree"
  cp -r "$work/good" "$tree"
  (cd "$tree" && eval "$change")
  status=0
  out=$(bash "$script" "$tree" 2>&1) || status=$?
  if [[ $status -eq 0 ]]; then
    echo "FAIL: $what: passed"
    fail=1
  elif ! grep -qF -- "$expected" <<<"$out"; then
    echo "FAIL: $what: expected a line with \"$expected\", got:"
    echo "$out"
    fail=1
  fi
done
exit $fail
