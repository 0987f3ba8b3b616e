#!/usr/bin/env bash
# The include arrows of the tree against the layers docs/architecture.md
# draws. The table under "## Layers" gives each library folder the folders
# it builds on, each row building only on rows above it; the build must link
# the same layers (target_link_libraries of each folder's CMakeLists.txt, as
# a whole graph), and every #include must follow them:
#   - a file of quaverna/X includes only quaverna/X and the layers under it,
#     nothing of fuzz/, tests/, bench/, apps/ or any other folder;
#   - a file of a program folder (apps/, web/, tools/, examples/) includes
#     the libraries and its own folder only.
# Every finding is one line; the exit status is 1 when there is any.
#   include_arrows.sh SOURCE_DIR
set -euo pipefail
src=$1
map=$src/docs/architecture.md
fail=0

# ---- the layers the map draws

declare -A builds_on=()  # folder -> the folders of its row, space-separated
declare -A below=()      # folder -> every folder under it, space-separated
rows=()
bt=$'\x60'  # the backtick around a name
while IFS= read -r row; do
  folder=$(cut -d'|' -f2 <<<"$row" | tr -d ' `')
  deps=$(cut -d'|' -f3 <<<"$row" | grep -o "${bt}[^${bt}]*${bt}" | tr -d "$bt" | tr '\n' ' ' || true)
  builds_on[$folder]=$deps
  closure=""
  for d in $deps; do
    if [[ -z ${builds_on[$d]+set} ]]; then
      echo "docs/architecture.md: $folder builds on $d, which is not a row above it in the layers"
      fail=1
      continue
    fi
    closure+=" $d ${below[$d]}"
  done
  below[$folder]=$(tr ' ' '\n' <<<"$closure" | sed '/^$/d' | sort -u | tr '\n' ' ')
  rows+=("$folder")
done < <(awk '/^## /{on = ($0 == "## Layers")} on' "$map" | grep '^| `quaverna/')

if [[ ${#rows[@]} -eq 0 ]]; then
  echo "docs/architecture.md: no table of layers under \"## Layers\""
  exit 1
fi
for dir in "$src"/quaverna/*/; do
  folder=quaverna/$(basename "$dir")
  [[ -n ${builds_on[$folder]+set} ]] || { echo "$folder: a library folder the layers do not place"; fail=1; }
done
for folder in "${rows[@]}"; do
  [[ -d $src/$folder ]] || { echo "docs/architecture.md: the layers name $folder, which is not in the tree"; fail=1; }
done

# ---- the layers the build links

# The targets each folder's CMakeLists.txt defines, and what each links.
declare -A folder_of=()  # target -> folder
declare -A links=()      # folder -> the targets it links, space-separated
for folder in "${rows[@]}"; do
  lists=$src/$folder/CMakeLists.txt
  [[ -f $lists ]] || { echo "$folder: no CMakeLists.txt, so no target of its own"; fail=1; continue; }
  # Each command on one line, comments gone.
  commands=$(sed 's/#.*//' "$lists" | tr '\n' ' ' | sed 's/)/)\n/g')
  while IFS= read -r t; do
    [[ -n $t ]] && folder_of[$t]=$folder
  done < <(sed -n 's/.*add_library( *\([A-Za-z0-9_:.-]*\).*/\1/p' <<<"$commands")
  links[$folder]=$(sed -n 's/.*target_link_libraries( *[A-Za-z0-9_.-]* \([^)]*\)).*/\1/p' <<<"$commands" |
    tr ' ' '\n' | sed 's/^\$<[A-Z_]*://; s/>$//' | sed '/^$/d' | tr '\n' ' ')
done

declare -A linked_below=()  # folder -> every library folder the build puts under it
linked_closure() {  # linked_closure FOLDER: prints the folders under it
  local f=$1 t d
  [[ -n ${linked_below[$f]+set} ]] && { echo "${linked_below[$f]}"; return; }
  linked_below[$f]=""  # a cycle ends here
  local all=""
  for t in ${links[$f]:-}; do
    d=${folder_of[$t]:-}
    [[ -n $d && $d != "$f" ]] || continue
    all+=" $d $(linked_closure "$d")"
  done
  linked_below[$f]=$(tr ' ' '\n' <<<"$all" | sed '/^$/d' | sort -u | tr '\n' ' ')
  echo "${linked_below[$f]}"
}
for folder in "${rows[@]}"; do
  [[ -f $src/$folder/CMakeLists.txt ]] || continue
  linked=$(linked_closure "$folder")
  # linked_closure ran in a subshell: keep its answer here too.
  linked_below[$folder]=$linked
  for d in $linked; do
    [[ " ${below[$folder]} " == *" $d "* ]] ||
      { echo "$folder/CMakeLists.txt: links $d, a layer the map does not put under $folder"; fail=1; }
  done
  for d in ${below[$folder]}; do
    [[ " $linked " == *" $d "* ]] ||
      { echo "$folder/CMakeLists.txt: does not link $d, which the map puts under $folder"; fail=1; }
  done
done

# ---- the arrows of the includes

# The tree's file an include names, or nothing for a system header: a
# quoted name is looked for beside the including file first, then, as every
# name in angle brackets, from the include root (the source root).
resolve() {  # resolve FILE QUOTE NAME
  local file=$1 quote=$2 name=$3 p
  if [[ $quote == '"' ]]; then
    p=$(normal "${file%/*}/$name")
    [[ -f $src/$p ]] && { echo "$p"; return; }
  fi
  p=$(normal "$name")
  [[ -f $src/$p && $p != ../* ]] && echo "$p"
  return 0
}
normal() {  # normal PATH: the path relative to the source root, without . and ..
  case /$1/ in
    */./* | */../*) realpath -m --relative-to="$src" "$src/$1" ;;
    *) echo "$1" ;;
  esac
}

# What a file of this folder may include: a space-separated list of path
# prefixes.
allowed_for() {  # allowed_for FILE
  local f=$1 top=${1%%/*} d out
  if [[ $top == quaverna ]]; then
    local rest=${f#quaverna/}
    local folder=quaverna/${rest%%/*}
    out="$folder/"
    for d in ${below[$folder]:-}; do out+=" $d/"; done
    echo "$out"
  else
    echo "quaverna/ $top/"
  fi
}

program_folders=()
for d in quaverna apps web tools examples; do
  [[ -d $src/$d ]] && program_folders+=("$d")
done
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  files=$(git -C "$src" ls-files -- "${program_folders[@]}")
else
  files=$(cd "$src" && find "${program_folders[@]}" -type f -not -path '*/build*/*' -not -path '*/node_modules/*')
fi
while IFS= read -r f; do
  [[ $f =~ \.(h|hpp|hh|c|cc|cpp|cxx|inc|ipp)$ ]] || continue
  allowed=$(allowed_for "$f")
  while IFS=: read -r line text; do
    [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\"\<])([^\"\>]+) ]] || continue
    target=$(resolve "$f" "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}")
    [[ -n $target ]] || continue
    ok=0
    for a in $allowed; do [[ $target == "$a"* ]] && ok=1; done
    [[ $ok -eq 1 ]] && continue
    fail=1
    if [[ $f == quaverna/* && $target == quaverna/* ]]; then
      echo "$f:$line: includes $target, a layer above $(cut -d/ -f1-2 <<<"$f") or beside it"
    elif [[ $f == quaverna/* ]]; then
      echo "$f:$line: includes $target, outside the libraries"
    else
      echo "$f:$line: includes $target; a program folder includes the libraries and its own files only"
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$src/$f" || true)
done <<<"$files"
exit $fail
