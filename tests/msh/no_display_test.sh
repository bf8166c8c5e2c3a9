#!/bin/bash
# Starts MshToTet where no display can be opened (GDK limited to X11, so that a Wayland session
# cannot stand in). Without arguments it must end at once with status 1, print nothing on
# standard output and exactly one line on standard error that says why and how to start it. The
# command line is judged before the display is needed: -h or --help prints the usage on standard
# output with status 0, any other command line one line naming what is wrong and the usage on
# standard error with status 2.
# Usage: no_display_test.sh MshToTet
# Exit 0 passed, 1 failed.
set -u
PROGRAM=$1
hint="start it on a desktop, or under xvfb-run"
usage="Usage: MshToTet [-h | --help]"
failed=0

# Case: the environment change, the arguments (split at blanks), the status, then the first line
# of the output: on standard output for status 0, else on standard error. After it comes the
# usage (status 0 and 2), or nothing (status 1).
cases=(
    "-u DISPLAY"           ""          1 "MshToTet: cannot open the display (DISPLAY is not set): $hint"
    "DISPLAY=:nonexistent" ""          1 "MshToTet: cannot open the display :nonexistent: $hint"
    "-u DISPLAY"           "--help"    0 "$usage"
    "DISPLAY=:nonexistent" "-h"        0 "$usage"
    "-u DISPLAY"           "head.msh"  2 "MshToTet: unexpected argument 'head.msh': the .msh file is chosen in the dialog"
    "DISPLAY=:nonexistent" "--help x"  2 "MshToTet: unexpected argument 'x': the .msh file is chosen in the dialog"
)
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
for ((i = 0; i < ${#cases[@]}; i += 4)); do
    setting=${cases[i]} arguments=${cases[i + 1]} status=${cases[i + 2]} first=${cases[i + 3]}
    # shellcheck disable=SC2086
    timeout 60 env $setting GDK_BACKEND=x11 "$PROGRAM" $arguments >"$out" 2>"$err"
    actual=$?
    if [ "$status" -eq 0 ]; then shown=$out silent=$err; else shown=$err silent=$out; fi
    problem=
    [ "$actual" -eq "$status" ] || problem="status $actual, not $status"
    [ -s "$silent" ] && problem+="${problem:+; }the other stream: $(cat "$silent")"
    [ "$(head -n 1 "$shown")" = "$first" ] || problem+="${problem:+; }output: $(cat "$shown")"
    if [ "$status" -eq 1 ]; then
        [ "$(wc -l <"$shown")" -eq 1 ] || problem+="${problem:+; }more than one line: $(cat "$shown")"
    else
        grep -qxF -- "$usage" "$shown" || problem+="${problem:+; }no usage: $(cat "$shown")"
    fi
    if [ -n "$problem" ]; then
        echo "FAIL ($setting $arguments): $problem"
        failed=1
    else
        echo "ok ($setting $arguments)"
    fi
done
[ "$failed" -eq 0 ] && echo "PASS"
exit "$failed"
