#!/usr/bin/env bash
# docs/architecture.md against the tree: every file of a library, program,
# tool, example, web or fuzz folder is named in its tables, every path the
# tables name exists, and every folder of tests/ and bench/ has its row.
#   map_test.sh SOURCE_DIR
set -euo pipefail
src=$1
map=$src/docs/architecture.md
folders=(quaverna apps tools examples web fuzz)

# The first cell of every table row, as paths: "`a/b.h`, `b.cpp`" names
# a/b.h and a/b.cpp; a name ending in / is a whole folder.
named=$(sed -n '/^## Every folder and file/,/^## The class tower/p' "$map" | grep '^| `' |
  cut -d'|' -f2 | awk -F', ' '{
    dir = ""
    for (i = 1; i <= NF; ++i) {
      n = $i; gsub(/^ *`|` *$/, "", n)
      if (n ~ /\//) { print n; d = n; sub(/\/$/, "", d); dir = d; sub(/\/[^\/]*$/, "", dir); if (dir == d) dir = "" }
      else print (dir == "" ? n : dir "/" n)
    }
  }')

fail=0
while IFS= read -r p; do
  [[ -e $src/$p ]] || { echo "named in the map but not in the tree: $p"; fail=1; }
done <<<"$named"

covered() {
  local f=$1 n
  while IFS= read -r n; do
    [[ $n == "$f" ]] && return 0
    [[ $n == */ && $f == "$n"* ]] && return 0
  done <<<"$named"
  return 1
}

if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  files=$(git -C "$src" ls-files -- "${folders[@]}")
else
  files=$(cd "$src" && find "${folders[@]}" -type f -not -path '*/build*/*' -not -path 'fuzz/work/*')
fi
while IFS= read -r f; do
  [[ $(basename "$f") == .gitignore ]] && continue
  covered "$f" || { echo "in the tree but not in the map: $f"; fail=1; }
done <<<"$files"

for d in "$src"/tests/*/ "$src"/bench/*/; do
  rel=${d#"$src"/}
  covered "$rel" || grep -qF "\`$rel\`" <<<"$named" || { echo "folder without a row: $rel"; fail=1; }
done
exit $fail
