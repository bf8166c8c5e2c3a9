#!/bin/bash
# Starts MshToTet where no display can be opened (GDK limited to X11, so that a Wayland session
# cannot stand in): each time it must end at once with status 1, print nothing on standard output
# and exactly one line on standard error that says why and how to start it.
# Usage: no_display_test.sh MshToTet
# Exit 0 passed, 1 failed.
set -u
PROGRAM=$1
hint="start it on a desktop, or under xvfb-run"
failed=0

# Case: the environment change, then the line expected on standard error.
cases=(
    "-u DISPLAY"             "MshToTet: cannot open the display (DISPLAY is not set): $hint"
    "DISPLAY=:nonexistent"   "MshToTet: cannot open the display :nonexistent: $hint"
)
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
for ((i = 0; i < ${#cases[@]}; i += 2)); do
    setting=${cases[i]} expected=${cases[i + 1]}
    timeout 60 env $setting GDK_BACKEND=x11 "$PROGRAM" >"$out" 2>"$err"
    status=$?
    problem=
    [ "$status" -eq 1 ] || problem="status $status, not 1"
    [ -s "$out" ] && problem+="${problem:+; }standard output: $(cat "$out")"
    [ "$(cat "$err")" = "$expected" ] && [ "$(wc -l <"$err")" -eq 1 ] ||
        problem+="${problem:+; }standard error: $(cat "$err")"
    if [ -n "$problem" ]; then
        echo "FAIL ($setting): $problem"
        failed=1
    else
        echo "ok ($setting)"
    fi
done
[ "$failed" -eq 0 ] && echo "PASS"
exit "$failed"
