#!/usr/bin/env bash
# One Scourlet per display, as two sessions of one user have it: two X
# displays, each with its session bus, and one runtime folder for both (as
# systemd gives every session of a user). A start on each display runs a copy
# there; a second start on a display reaches the copy of that display, whose
# settings window opens there and not on the other; a link copied on either
# display is cleaned there. Then a runtime folder that cannot be used: the
# first start says so and uses a private folder, the second finds it there,
# so one copy runs.
#   instance-per-display.sh <scourlet-app>
# Exits 77 (skipped) when Xvfb, xclip, xdotool or dbus-daemon is missing.
set -uo pipefail
app="$1"
source "$(dirname "$0")/program-checks.sh"
needs_tools Xvfb xclip xdotool dbus-daemon
limit=60 # seconds: a sanitizer build on a busy machine starts slowly
shown_line='Scourlet is already running; it was asked to show itself.'

buses=""
programs=""
trap 'for p in $programs; do kill "$p" 2> /dev/null; done
      for b in $buses; do kill "$b" 2> /dev/null; done; cleanup' EXIT

displays=()
addresses=()
for session in 0 1; do
    start_xvfb || { fail "Xvfb did not start"; finish; }
    displays[$session]="$started_display"
    { read -r address && read -r bus; } < <(dbus-daemon --session --fork --nosyslog \
        --print-address=1 --print-pid=1)
    addresses[$session]="$address"
    buses="$buses $bus"
done

# Runs the program in session $1 with the rest as its arguments, its output
# in "$work/out-$1-<n>"; "$program" is its process.
starts=0
run_in() {
    local session="$1"
    shift
    starts=$((starts + 1))
    output="$work/out-$session-$starts"
    DISPLAY="${displays[$session]}" DBUS_SESSION_BUS_ADDRESS="${addresses[$session]}" \
        NO_AT_BRIDGE=1 "$@" > "$output" 2>&1 &
    program=$!
    programs="$programs $program"
}

# Polls "$@" every 0.1 s for at most $limit seconds.
eventually() {
    local tries
    for ((tries = 0; tries < limit * 10; tries++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
socket_of() {
    [ -S "$1/x11-${displays[$2]}.socket" ]
}
settings_shown_on() {
    [ -n "$(DISPLAY="${displays[$1]}" xdotool search --onlyvisible --name '^Scourlet Preferences$' 2> /dev/null)" ]
}
ended() {
    ! kill -0 "$1" 2> /dev/null
}

runtime="$XDG_RUNTIME_DIR/scourlet"
running=()
for session in 0 1; do
    run_in "$session" "$app"
    running[$session]=$program
    eventually socket_of "$runtime" "$session" ||
        fail "no copy runs on ${displays[$session]}: $(cat "$output")"
done
for session in 0 1; do
    display="${displays[$session]}"
    other=$((1 - session))
    kill -0 "${running[$session]}" 2> /dev/null || fail "the copy on $display ended"
    run_in "$session" "$app"
    eventually ended "$program" || fail "a second start on $display did not end"
    wait "$program"
    status=$?
    [ "$status" -eq 0 ] || fail "a second start on $display: exit status $status"
    grep -qF "$shown_line" "$output" || fail "a second start on $display says: $(cat "$output")"
    eventually settings_shown_on "$session" || fail "no settings window on $display"
    settings_shown_on "$other" && fail "the start on $display opened the settings on ${displays[$other]}"
    DISPLAY="$display" xdotool search --name '^Scourlet Preferences$' windowclose 2> /dev/null
    cleans_on "$display" || fail "a link copied on $display kept its trackers"
done
# Another name for a display is that display: ":0N" reaches the copy on ":N".
padded=":0${displays[0]#:}"
output="$work/out-padded"
DISPLAY="$padded" DBUS_SESSION_BUS_ADDRESS="${addresses[0]}" NO_AT_BRIDGE=1 "$app" > "$output" 2>&1 &
program=$!
programs="$programs $program"
eventually ended "$program" || fail "a start on $padded did not end"
wait "$program"
status=$?
[ "$status" -eq 0 ] && grep -qF "$shown_line" "$output" ||
    fail "a start on $padded did not reach the copy on ${displays[0]} (status $status): $(cat "$output")"
[ -e "$runtime/x11-$padded.socket" ] && fail "a start on $padded runs as a copy of its own"
DISPLAY="${displays[0]}" xdotool search --name '^Scourlet Preferences$' windowclose 2> /dev/null

for session in 0 1; do
    kill -TERM "${running[$session]}"
    wait "${running[$session]}"
    status=$?
    [ "$status" -eq 0 ] || fail "the copy on ${displays[$session]} ended with status $status"
done

# A runtime folder that cannot be used: two starts, one copy, in a private
# folder under the temporary folder.
: > "$work/a-file"
private="$TMPDIR/scourlet-$(id -u)"
for unusable in "$work/a-file/run" "$work/missing/run"; do
    label="XDG_RUNTIME_DIR=$unusable"
    run_in 0 env XDG_RUNTIME_DIR="$unusable" "$app"
    first=$program
    first_output="$output"
    eventually socket_of "$private" 0 || fail "$label: no copy runs: $(cat "$output")"
    run_in 0 env XDG_RUNTIME_DIR="$unusable" "$app"
    eventually ended "$program" || fail "$label: the second start did not end"
    wait "$program"
    status=$?
    [ "$status" -eq 0 ] || fail "$label: the second start: exit status $status"
    grep -qF "$shown_line" "$output" || fail "$label: the second start says: $(cat "$output")"
    kill -0 "$first" 2> /dev/null || fail "$label: the first copy ended"
    for said in "$first_output" "$output"; do
        grep -qF "Warning: Scourlet cannot keep its lock in \"$unusable/scourlet\" (XDG_RUNTIME_DIR): " "$said" &&
            grep -qF "It uses \"$private\" instead." "$said" ||
            fail "$label: a start does not say where its lock is: $(cat "$said")"
        # One line says it: Qt's own about the same folder is left out.
        [ "$(grep -cF "${unusable%/run}" "$said")" -eq 1 ] ||
            fail "$label: more than one line speaks of the runtime folder: $(cat "$said")"
    done
    kill -TERM "$first"
    wait "$first"
done

finish
