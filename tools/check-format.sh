#!/usr/bin/env bash
# The layout of the tree's C++ code against the repository's .clang-format:
# every tracked .cpp and .h file must be as clang-format would lay it out.
# Changes nothing; names each file that differs (with its count of
# differing places and the first few of them) and exits 1.
#   tools/check-format.sh [SOURCE_DIR]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

if ! command -v clang-format >/dev/null; then
  echo "check-format.sh: clang-format is not installed (Debian: apt-get install clang-format)" >&2
  exit 1
fi
[[ -f .clang-format ]] || { echo "check-format.sh: no .clang-format in $PWD" >&2; exit 1; }

# The tracked files; outside a git checkout, every file but the build
# folders' and the downloaded packages'.
cxx_files() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z -- '*.cpp' '*.h'
  else
    find . \( -name '.git' -o -name 'build*' -o -name node_modules \) -prune -o \
      -type f \( -name '*.cpp' -o -name '*.h' \) -print0
  fi
}

status=0
report=$(cxx_files | xargs -0 -r clang-format --style=file:.clang-format --dry-run --Werror 2>&1) || status=$?
[[ $status -eq 0 ]] && exit 0

places=$(grep -E '^[^:]+:[0-9]+:[0-9]+: (error|warning): code should be clang-formatted' <<<"$report" || true)
if [[ -z $places ]]; then
  # Not a difference of layout: the configuration or a file could not be read.
  echo "$report" >&2
  echo "check-format.sh: clang-format failed" >&2
  exit 1
fi
echo "check-format.sh: laid out otherwise than .clang-format says (places that differ):"
cut -d: -f1 <<<"$places" | sort | uniq -c | awk '{ printf "  %s (%d)\n", $2, $1 }'
echo "The first of them (clang-format -i FILE... lays a file out):"
grep -E -A2 '^[^:]+:[0-9]+:[0-9]+: (error|warning): code should be clang-formatted' <<<"$report" | sed -n 1,30p
exit 1
