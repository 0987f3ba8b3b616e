#!/usr/bin/env bash
# dosplay --check and --trace as a user runs them, headless.
#   check_trace.sh DOSPLAY SOURCE_DIR
. "$(dirname "$0")/lib.sh"
dosplay=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# --- check -----------------------------------------------------------------
# Every shipped script: nothing said, status 0 (scripts found from their folder).
for f in "$src"/scripts/*.vec "$src"/scripts/examples/*.vec "$src"/bench/script/*.vec; do
  out=$(run "$dosplay" --check "$f" 2>&1)
  rc=$?
  [ $rc -eq 0 ] || fail "--check $f: status $rc"
  [ -z "$out" ] || fail "--check $f said: $out"
done
# All of them at once, too.
out=$(run "$dosplay" --check "$src"/scripts/*.vec "$src"/scripts/examples/*.vec 2>&1) || fail "--check of all: status $?"
[ -z "$out" ] || fail "--check of all said: $out"

# Mistakes: one line each, FILE:LINE:COLUMN: message, on standard output; status 1.
printf 'color(4)\nprnt x\nline(0, 0, 10)\ngoto nowhere\n' >bad.vec
printf 'x = 1\n' >good.vec
run "$dosplay" --check good.vec bad.vec >out.txt 2>err.txt
rc=$?
[ $rc -eq 1 ] || fail "--check of a bad script: status $rc, not 1"
[ -s err.txt ] && fail "--check wrote on standard error: $(cat err.txt)"
expected="bad.vec:2:1: unknown statement 'prnt'
bad.vec:3:5: Wrong arguments number: 'line' takes 4 arguments, not 3
bad.vec:4:6: Undefined subroutine: no label 'nowhere' to go to"
[ "$(cat out.txt)" = "$expected" ] || fail "--check said: $(cat out.txt)"
# The scripts it plays are checked too, under their own names.
printf 'play("bad.vec")\n' >plays.vec
run "$dosplay" --check plays.vec >out.txt 2>&1
[ $? -eq 1 ] || fail "--check of a script playing a bad one: status not 1"
grep -q "^bad.vec:2:1: unknown statement 'prnt'$" out.txt || fail "--check of plays.vec said: $(cat out.txt)"
# Nothing runs: no picture, no output, no heap report.
printf 'print "ran";\n' >prints.vec
out=$(run "$dosplay" --check prints.vec 2>&1)
[ -z "$out" ] || fail "--check ran the script or reported its heap: $out"
# A script from standard input, as an editor sends an unsaved one.
out=$(printf 'x = 1\nprnt x\n' | setsid -w timeout 30 "$dosplay" --check - 2>&1)
[ "$out" = "-:2:1: unknown statement 'prnt'" ] || fail "--check - said: $out"
# Its errors.
out=$(run "$dosplay" --check 2>&1)
[ $? -eq 2 ] || fail "--check without a script: status not 2"
case "$out" in *"needs a script"*) ;; *) fail "--check without a script said: $out" ;; esac
out=$(run "$dosplay" --check nothere.vec 2>&1)
[ $? -eq 1 ] || fail "--check of a missing file: status not 1"
case "$out" in "nothere.vec:0:0: It is no file"*) ;; *) fail "--check of a missing file said: $out" ;; esac

# --- trace -----------------------------------------------------------------
printf 'color(14)\nline(0, 0, 100, 100)\n@box(50)\nend\n@box(s)\nrectangle(10, 10, s, s)\nreturn\n' >tr.vec
run "$dosplay" --headless --trace --save traced.txt tr.vec >out.txt 2>err.txt
rc=$?
[ $rc -eq 0 ] || fail "--trace: status $rc"
grep -v -e '^before:' -e '^heapcheck:' err.txt >lines.txt
expected="tr.vec:1
tr.vec:2
tr.vec:3
tr.vec:6
tr.vec:7
tr.vec:4"
[ "$(cat lines.txt)" = "$expected" ] || fail "--trace printed: $(cat lines.txt)"
grep -q "tr.vec" out.txt && fail "--trace wrote its lines on standard output"
# The call list names the line of each call: the rectangle of the
# subroutine is line 6, the line of the main part line 2.
grep -q '^lineto 100 100 colour=14 line=1,0 at=tr.vec:2$' traced.txt || fail "no at=tr.vec:2 in: $(cat traced.txt)"
grep -q '^drawpoly 5 10,10 50,10 50,50 10,50 10,10 colour=14 line=1,0 at=tr.vec:6$' traced.txt ||
  fail "no at=tr.vec:6 in: $(cat traced.txt)"
# Without --trace the call list is as it always was, byte for byte.
run "$dosplay" --headless --save plain.txt tr.vec >/dev/null 2>err.txt || fail "plain run failed"
grep -q ' at=' plain.txt && fail "a call list without --trace has at= fields"
sed 's/ at=[^ ]*$//' traced.txt >stripped.txt
cmp -s stripped.txt plain.txt || fail "the traced call list differs from the plain one beyond at="
grep -q 'tr.vec:' err.txt && fail "a run without --trace printed lines"
# An error: the trace stops at the line of the error, the message follows.
printf 'x = 1\ny = nosuch + 1\nz = 3\n' >err.vec
run "$dosplay" --headless --trace err.vec >out.txt 2>err.txt
[ $? -eq 1 ] || fail "--trace of a failing script: status not 1"
[ "$(grep '^err.vec:' err.txt)" = "err.vec:1
err.vec:2" ] || fail "--trace of a failing script printed: $(cat err.txt)"
grep -q "Not a variable" out.txt || fail "--trace lost the error message: $(cat out.txt)"
# A calendar traced: every line named is one of its lines.
run "$dosplay" --headless --trace "$src"/scripts/calendar.vec >/dev/null 2>err.txt || fail "calendar traced failed"
n=$(grep -c 'calendar.vec:[0-9]*$' err.txt)
[ "$n" -gt 1000 ] || fail "calendar traced named only $n statements"
lines=$(wc -l <"$src"/scripts/calendar.vec)
awk -F: -v max="$lines" '/calendar.vec:/ { if ($NF < 1 || $NF > max) bad = 1 } END { exit bad }' err.txt ||
  fail "calendar traced named a line outside the script"
echo "check and trace: done"
exit $status
