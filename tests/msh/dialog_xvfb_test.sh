#!/bin/bash
# Drives the MshToTet dialog under a private Xvfb display with xdotool:
#   1. a typed path, "Convert": the .node/.ele files appear and the program ends (status 0);
#   2. "Find", then cancel in the file dialog: the typed path stays (and "Convert" uses it);
#   3. closing the dialog with its close request: nothing is written;
#   4. a path that names no file: a message box, the dialog stays open, nothing is written;
#   5. the About item of the context menu opens the About box, which closes back to the dialog;
#   6. a damaged file (a node count far beyond its size): a message box, the dialog stays open,
#      the earlier outputs stay as they were, and closing the dialog ends the program normally;
#   7. a tetrahedron with first tag 6 (region label 0): the same, with a message that names the
#      element (its number in the file and its place among the tetrahedra), its tag and the tags
#      that are taken;
#   8. a surface mesh (triangles, no tetrahedra): the same, with a message that says so;
#   9. tetrahedra under a layer of prisms: the same, with a message naming the prisms;
#  10. a valid file in a read-only folder: the same, with a message naming the output that cannot
#      be written, and no counts printed;
#  11. a command-line argument (a path, an unknown option, the toolkit's own options, --help with
#      more): no dialog, one line naming it and the usage on standard error, status 2; --help:
#      the usage on standard output and status 0; each exactly as without a display.
# A screenshot of the dialog with a path typed is left as <work>/mshtotet.png.
# Usage: dialog_xvfb_test.sh MshToTet x11_close_window FIXTURE_DIR WORK_DIR
# Exit 0 passed, 1 failed, 77 skipped (Xvfb or xdotool missing).
set -u
PROGRAM=$1 CLOSER=$2 FIXTURES=$3 WORK=$4

for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

rm -rf "$WORK" && mkdir -p "$WORK"
XVFB_PID= APP_PID=
cleanup() {
    [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
    wait 2>/dev/null
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    [ -f "$WORK/app.err" ] && sed 's/^/  app: /' "$WORK/app.err"
    command -v import >/dev/null && import -window root "$WORK/failure.png" 2>/dev/null &&
        echo "  screen at the failure: $WORK/failure.png"
    exit 1
}

# The server picks a display number nobody uses and writes it to the pipe once it takes
# connections (-displayfd), so no other test's server is mistaken for this one and no client has
# to poll. -noreset: by default the server resets whenever its last client disconnects, and a
# program that connects during the reset has its connection closed and finds no display; here
# every xdotool call is such a last client.
mkfifo "$WORK/displayfd" || fail "cannot make $WORK/displayfd"
Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp \
    3>"$WORK/displayfd" >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
# The number comes when the server is ready; end of file (no number) when it could not start.
read -r -t 60 display <"$WORK/displayfd" && [ -n "$display" ] ||
    fail "no display could be started: $(cat "$WORK/xvfb.log")"
export DISPLAY=":$display"
export NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory

# Visible window whose title is exactly $1 (this xdotool's own name search misses titles that
# are not Latin-1, so titles are compared one window at a time).
find_window() {
    local id
    for id in $(xdotool search --onlyvisible --name "" 2>/dev/null); do
        [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$1" ] && { echo "$id"; return 0; }
    done
    return 1
}
# find_window, waiting up to $2 tenths of a second (default 10 s).
wait_window() {
    for _ in $(seq "${2:-100}"); do
        find_window "$1" && return 0
        sleep 0.1
    done
    return 1
}
wait_window_gone() {
    for _ in $(seq 100); do
        find_window "$1" >/dev/null || return 0
        sleep 0.1
    done
    return 1
}
# Waits up to 10 s for the program to end; sets APP_STATUS.
wait_app_end() {
    for _ in $(seq 100); do
        if ! kill -0 "$APP_PID" 2>/dev/null; then
            wait "$APP_PID"; APP_STATUS=$?; APP_PID=; return 0
        fi
        sleep 0.1
    done
    return 1
}
# APP_LAUNCH, when set, is the command that starts the program (it must exec it, keeping the pid).
APP_LAUNCH=()
start_app() {
    "${APP_LAUNCH[@]}" "$PROGRAM" >"$WORK/app.out" 2>"$WORK/app.err" &
    APP_PID=$!
    DIALOG=$(wait_window Convert) || fail "the dialog did not appear"
    eval "$(xdotool getwindowgeometry --shell "$DIALOG")"
    # The client area is 306 x 47 dialog units; controls are placed in those units.
    DX=$X DY=$Y DW=$WIDTH DH=$HEIGHT
}
# Clicks (button $3, default 1) at dialog units ($1, $2) of the dialog.
click_units() {
    xdotool mousemove $((DX + $1 * DW / 306)) $((DY + $2 * DH / 47))
    sleep 0.2
    xdotool click "${3:-1}"
    sleep 0.3
}
type_path() {
    click_units 136 17           # the path box (2, 11, 268 x 13)
    xdotool key ctrl+a
    xdotool type --delay 5 "$1"
    sleep 0.3
}
click_find() { click_units 287 16; }      # "Find" (273, 10, 28 x 13)
click_convert() { click_units 152 34; }   # "Convert" (126, 28, 53 x 13)
close_dialog() { "$CLOSER" "$DIALOG" || fail "cannot send the close request"; }
# Presses Return on the message box $1 and waits until the dialog alone is left.
dismiss_message() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
  sleep 0.3
  xdotool key Return
  wait_window_gone MshToTet || fail "the message box did not close"
  wait_window Convert 10 >/dev/null || fail "the dialog is gone after the message"
}
same_as() { cmp -s "$1" "$FIXTURES/$2" || fail "$1 differs from $2"; }

echo "case 1: typed path and Convert"
mkdir "$WORK/typed" && cp "$FIXTURES/small.msh" "$WORK/typed/head.msh"
start_app
(( DW > 300 && DH > 40 )) || fail "dialog client area ${DW}x${DH} is smaller than 306 x 47 units"
type_path "$WORK/typed/head.msh"
if command -v import >/dev/null; then
    import -window "$DIALOG" "$WORK/mshtotet.png" || fail "screenshot"
elif command -v xwd >/dev/null && command -v convert >/dev/null; then
    xwd -id "$DIALOG" -silent | convert xwd:- "$WORK/mshtotet.png" || fail "screenshot"
fi
click_convert
wait_app_end || fail "the program did not end after Convert"
[ "$APP_STATUS" -eq 0 ] || fail "the program ended with status $APP_STATUS"
same_as "$WORK/typed/head.node" small.expected.node
same_as "$WORK/typed/head.ele" small.expected.ele
printf '# nodes: 220\n# triangles: 484\n# tetrahedra: 761\n' | cmp -s - "$WORK/app.out" ||
    fail "standard output: $(cat "$WORK/app.out")"

echo "case 2: Find, cancel, the typed path stays"
mkdir "$WORK/find" && cp "$FIXTURES/small.msh" "$WORK/find/head.msh"
start_app
type_path "$WORK/find/head.msh"
click_find
CHOOSER=$(wait_window "Select a file") || fail "the file dialog did not appear"
eval "$(xdotool getwindowgeometry --shell "$CHOOSER")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
sleep 0.5
xdotool key Escape
wait_window_gone "Select a file" || fail "the file dialog did not close on Escape"
ls "$WORK/find" | grep -qv '^head.msh$' && fail "files written before Convert"
click_convert
wait_app_end || fail "the program did not end after Convert"
same_as "$WORK/find/head.ele" small.expected.ele

echo "case 3: closing the dialog writes nothing"
mkdir "$WORK/close" && cp "$FIXTURES/small.msh" "$WORK/close/head.msh"
start_app
type_path "$WORK/close/head.msh"
close_dialog
wait_app_end || fail "the program did not end on the close request"
[ "$APP_STATUS" -eq 0 ] || fail "the program ended with status $APP_STATUS"
[ "$(ls "$WORK/close")" = head.msh ] || fail "closing wrote $(ls "$WORK/close")"

echo "case 4: a bad path shows a message and the dialog stays"
mkdir "$WORK/bad"
start_app
type_path "$WORK/bad/missing.msh"
click_convert
MESSAGE=$(wait_window MshToTet) || fail "no message box for a missing file"
kill -0 "$APP_PID" 2>/dev/null || fail "the program ended after a failed conversion"
grep -q "missing.msh: cannot open the file" "$WORK/app.err" || fail "no failure message"
dismiss_message "$MESSAGE"
[ -z "$(ls "$WORK/bad")" ] || fail "a failed conversion wrote $(ls "$WORK/bad")"

echo "case 5: About from the context menu"
click_units 250 40 3
sleep 0.5
xdotool key --delay 200 Down Down Return
ABOUT=$(wait_window "MshToTet 정보") || fail "the About box did not open"
eval "$(xdotool getwindowgeometry --shell "$ABOUT")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
sleep 0.3
xdotool key Return
wait_window_gone "MshToTet 정보" || fail "the About box did not close"
kill -0 "$APP_PID" 2>/dev/null || fail "the program ended with the About box"
close_dialog
wait_app_end || fail "the program did not end on the close request"

# Makes the folder $1 read-only for the program started next: by its permissions, or, for root
# (whom they do not stop), by a read-only bind mount in a mount namespace of the program's own.
# Returns 1 when neither can be had.
read_only_for_app() {
    if [ "$(id -u)" -ne 0 ]; then
        chmod a-w "$1"
        return 0
    fi
    local remount='mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" && exec "$@"'
    unshare -m -- sh -c "$remount" "$1" true 2>/dev/null || return 1
    APP_LAUNCH=(unshare -m -- sh -c "$remount" "$1")
}

# A refused file: DIR holds head.msh and old outputs; the dialog shows a message, stays open and
# prints no counts, standard error holds the text `expected`, and the folder is left as it was.
# With a fourth argument "read-only" the folder is read-only for the program.
expect_refusal() {  # DIR WHAT EXPECTED_TEXT [read-only]
    local dir="$1" what="$2" expected="$3"
    printf 'old node\r\n' >"$dir/head.node"
    printf 'old ele\r\n' >"$dir/head.ele"
    if [ "${4:-}" = read-only ]; then
        read_only_for_app "$dir" || { echo "SKIP $what: no read-only folder can be made"; return; }
    fi
    start_app
    APP_LAUNCH=()
    type_path "$dir/head.msh"
    click_convert
    MESSAGE=$(wait_window MshToTet) || fail "no message box for $what"
    kill -0 "$APP_PID" 2>/dev/null || fail "the program ended after $what"
    grep -qF -- "$expected" "$WORK/app.err" || fail "no message for $what: $(cat "$WORK/app.err")"
    [ -s "$WORK/app.out" ] && fail "counts printed for $what: $(cat "$WORK/app.out")"
    dismiss_message "$MESSAGE"
    [ "$(ls "$dir" | tr '\n' ' ')" = "head.ele head.msh head.node " ] || fail "$what left $(ls "$dir")"
    printf 'old node\r\n' | cmp -s - "$dir/head.node" || fail "head.node changed for $what"
    printf 'old ele\r\n' | cmp -s - "$dir/head.ele" || fail "head.ele changed for $what"
    close_dialog
    wait_app_end || fail "the program did not end on the close request"
    [ "$APP_STATUS" -eq 0 ] || fail "the program ended with status $APP_STATUS"
    chmod u+w "$dir"
}

echo "case 6: a damaged file shows a message and the dialog stays"
mkdir "$WORK/damaged"
perl -0pe 's/\$Nodes\n220\n/\$Nodes\n2147483647\n/' "$FIXTURES/small.msh" >"$WORK/damaged/head.msh"
cmp -s "$FIXTURES/small.msh" "$WORK/damaged/head.msh" && fail "the damaged copy is not damaged"
expect_refusal "$WORK/damaged" "a damaged file" \
    "$WORK/damaged/head.msh: the node count 2147483647 needs"

echo "case 7: a tetrahedron with first tag 6 shows a message and the dialog stays"
mkdir "$WORK/tag6"
# The first tetrahedron of small.msh (element 485, its own block header, two tags) gets the
# first tag 6 instead of 1.
perl -0777 -pe 's/(\$Elements\n.*?\x04\0\0\0\x01\0\0\0\x02\0\0\0\xe5\x01\0\0)\x01\0\0\0/$1\x06\0\0\0/s' \
    "$FIXTURES/small.msh" >"$WORK/tag6/head.msh"
cmp -s "$FIXTURES/small.msh" "$WORK/tag6/head.msh" && fail "the tag-6 copy has no tag 6"
expected="$WORK/tag6/head.msh: element 485 (tetrahedron 1 of the file) has first tag 6, which"
expected+=" gives the region label 0 (6 - tag), below 1; the first tags taken are 1 to 5 (labels 5"
expected+=" to 1) and 0 or below (labels 6 and up)"
expect_refusal "$WORK/tag6" "a tetrahedron with tag 6" "$expected"

echo "case 8: a surface mesh shows a message and the dialog stays"
mkdir "$WORK/surface" && cp "$FIXTURES/small_surface.msh" "$WORK/surface/head.msh"
expect_refusal "$WORK/surface" "a surface mesh" \
    "$WORK/surface/head.msh: the file holds 484 triangles and no tetrahedra"

echo "case 9: a layer of prisms shows a message and the dialog stays"
mkdir "$WORK/prisms" && cp "$FIXTURES/prism_layer.msh" "$WORK/prisms/head.msh"
expect_refusal "$WORK/prisms" "a layer of prisms" \
    "$WORK/prisms/head.msh: the file holds 4 prisms besides its 24 tetrahedra"

echo "case 10: a read-only folder shows a message, keeps the old files and prints no counts"
mkdir "$WORK/read_only" && cp "$FIXTURES/small.msh" "$WORK/read_only/head.msh"
expect_refusal "$WORK/read_only" "a read-only folder" \
    "$WORK/read_only/head.node: cannot create a temporary file beside it" read-only

echo "case 11: arguments are refused with status 2, --help shows the usage"
# Arguments (split at blanks), status, first line of the output (standard error for status 2,
# standard output for 0), which the usage follows. The program ends at once: a dialog left open
# would keep it running until the timeout. Without a display each must give the same.
usage="Usage: MshToTet [-h | --help]"
argument_cases=(
    "$WORK/typed/head.msh"  2 "MshToTet: unexpected argument '$WORK/typed/head.msh': the .msh file is chosen in the dialog"
    --mesh                  2 "MshToTet: unknown option '--mesh'"
    "--display $DISPLAY"    2 "MshToTet: unknown option '--display'"
    --verbose               2 "MshToTet: unknown option '--verbose'"
    "--help x"              2 "MshToTet: unexpected argument 'x': the .msh file is chosen in the dialog"
    --help                  0 "$usage"
)
for ((i = 0; i < ${#argument_cases[@]}; i += 3)); do
    arguments=${argument_cases[i]} status=${argument_cases[i + 1]} first=${argument_cases[i + 2]}
    # shellcheck disable=SC2086
    timeout 30 "$PROGRAM" $arguments >"$WORK/app.out" 2>"$WORK/app.err"
    APP_STATUS=$?
    [ "$APP_STATUS" -eq "$status" ] || fail "'$arguments' ended with status $APP_STATUS, not $status"
    if [ "$status" -eq 0 ]; then shown=app.out silent=app.err; else shown=app.err silent=app.out; fi
    [ "$(head -n 1 "$WORK/$shown")" = "$first" ] || fail "'$arguments': $shown begins $(head -n 1 "$WORK/$shown")"
    grep -qxF -- "$usage" "$WORK/$shown" || fail "'$arguments': no usage in $shown"
    [ -s "$WORK/$silent" ] && fail "'$arguments': $silent holds $(cat "$WORK/$silent")"
    # shellcheck disable=SC2086
    timeout 30 env -u DISPLAY "$PROGRAM" $arguments >"$WORK/server.out" 2>"$WORK/server.err"
    server_status=$?
    [ "$server_status" -eq "$APP_STATUS" ] && cmp -s "$WORK/app.out" "$WORK/server.out" &&
        cmp -s "$WORK/app.err" "$WORK/server.err" ||
        fail "'$arguments' without a display: status $server_status, $(cat "$WORK/server.err")"
done

echo "PASS"
