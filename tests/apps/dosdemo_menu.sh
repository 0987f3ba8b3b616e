#!/usr/bin/env bash
# dosdemo driven through a piped menu: which inputs run which demo, how often
# the menu comes back, and that the closing screens always end the run.
#   dosdemo_menu.sh DOSDEMO
. "$(dirname "$0")/lib.sh"
exe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

run "$exe" --headless --save draw.png 1 || fail "direct run of demo 1"
run "$exe" --headless --save chart.png 2 || fail "direct run of demo 2"
cmp -s draw.png chart.png && fail "the two demos give the same picture"

# Input | menus printed | the picture the last run leaves (none: no graphics)
cases=(
  '2\n3\n|2|chart'
  '1\n3\n|2|draw'
  '2\n1\n3\n|3|draw'      # a fresh screen and painter: no chart left over
  '1\n2\n3\n|3|chart'
  '3\n|1|none'
  '0\n|1|none'
  '7\n|1|none'
  '-1\n|1|none'
  '65537\n|1|none'        # saturates, never wraps round to 1
  'x\n3\n|2|none'         # not a number: the menu again
  '\n2\n3\n|3|chart'
  '2x\n3\n|2|none'
  '  2  \n3\n|2|chart'
  '2\n|2|chart'           # end of input ends like 3
  '|1|none'
)
for c in "${cases[@]}"; do
  IFS='|' read -r input menus picture <<<"$c"
  rm -f out.png
  printf '%b' "$input" | run "$exe" --headless --save out.png >out.txt 2>err.txt
  rc=$?
  what="input '$input'"
  [ $rc -eq 0 ] || fail "$what: exit status $rc"
  [ -s err.txt ] && fail "$what: wrote to stderr: $(head -1 err.txt)"
  n=$(grep -o 'Input your choice:' out.txt | wc -l)
  [ "$n" -eq "$menus" ] || fail "$what: $n menus, expected $menus"
  # shellcheck disable=SC2015  # the failure is meant when either check fails
  grep -q 'Thank you for watching' out.txt && grep -q 'Press any key to end' out.txt ||
    fail "$what: the closing screens are missing"
  if [ "$picture" = none ]; then
    [ -e out.png ] && fail "$what: graphics ran"
  else
    cmp -s out.png "$picture.png" || fail "$what: the picture is not the one of demo $picture"
  fi
done

# The menu itself, character for character.
printf '3\n' | run "$exe" --headless >out.txt
expected=' QUAVERNA.GRAPHICS demo ......................... 1
 QUAVERNA.GRAF demo ............................. 2
 Exit ........................................... 3

 Input your choice: 3'
grep -A4 'QUAVERNA.GRAPHICS demo \.' out.txt | head -5 >menu.txt
[ "$(tr -d '\r' <menu.txt)" = "$expected" ] || { fail "the menu differs:"; diff <(echo "$expected") <(tr -d '\r' <menu.txt) >&2; }
# Each menu line, the empty one too, ends in CR LF.
[ "$(head -4 menu.txt | grep -c $'\r$')" -eq 4 ] || fail "the menu lines do not end in CR LF"

# On a terminal the last closing screen is what stays when the program ends:
# nothing clears it. The three spaces answer the three key waits.
if command -v script >/dev/null; then
  printf '   ' | timeout 30 script -qec "printf '3\\n' | '$exe' --headless" /dev/null >tty.txt ||
    fail "dosdemo on a terminal did not end"
  tr -d '\r\n' <tty.txt | grep -q 'Press any key to end\.$' ||
    fail "on a terminal the last screen does not stay: $(tail -c 20 tty.txt | od -c | head -2)"
fi
exit $status
