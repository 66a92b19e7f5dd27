#!/usr/bin/env bash
# The built program and the platform and display it must open: the ones Qt
# will open, named by Qt's "-platform" and "-display" before the environment.
# Without a platform plugin to load, or a display it can open: one line that
# names them, status 1 and no core dump, where Qt alone would abort. A display
# that takes the connection and never answers (a stopped X server) is one
# it cannot open, said within the check's time limit, where Qt alone would
# wait for ever; a start held there ends at once on SIGTERM. "--check-display",
# which ./run asks before it starts the program, answers the same, and 0
# without a word where the program starts. Cases that need a display run on
# a private Xvfb, when installed.
#   display-unopened.sh <scourlet-app>
set -uo pipefail
app="$1"
source "$(dirname "$0")/program-checks.sh"
# No session bus either.
export DBUS_SESSION_BUS_ADDRESS="disabled:"
# How long the check waits for a display to answer, and what a loaded
# machine may add to it.
answer_limit=5
slack=15

# An X display number no server holds.
number=99
while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do
    number=$((number + 1))
done
dead=":$number"
live=""
stopped=""
if start_xvfb; then
    live="$started_display"
    if start_xvfb && kill -STOP "$xvfb"; then
        stopped="$started_display"
    fi
elif command -v Xvfb > /dev/null 2>&1; then
    echo "Xvfb did not start: the cases with a display that opens are not tried" >&2
fi

# Whether the program catches `signal` (SigCgt in /proc).
catches() {
    local mask
    mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$1/status" 2> /dev/null) || return 1
    [ -n "$mask" ] && (((0x$mask >> ($2 - 1)) & 1))
}

# name | environment | Qt's options (EMPTY: an empty argument) | what the one
# line says; empty: it starts. LIVE stands for an X display that opens,
# STOPPED for one that never answers.
cases=(
    "X display|DISPLAY=$dead||the X display \"$dead\" (DISPLAY) could not be opened"
    "X platform chosen|QT_QPA_PLATFORM=xcb DISPLAY=$dead||the X display \"$dead\" (DISPLAY) could not be opened"
    "Wayland display|WAYLAND_DISPLAY=wayland-gone||the Wayland display \"wayland-gone\" (WAYLAND_DISPLAY) could not be opened"
    "no display|||neither DISPLAY nor WAYLAND_DISPLAY is set"
    "-display that does not open||-display $dead|the X display \"$dead\" (-display) could not be opened"
    "-display that does not open over DISPLAY|DISPLAY=LIVE|-display $dead|the X display \"$dead\" (-display) could not be opened"
    "a platform not installed|QT_QPA_PLATFORM=offscren DISPLAY=LIVE||the Qt platform \"offscren\" (QT_QPA_PLATFORM) is not installed (installed: "
    "-platform not installed|DISPLAY=LIVE|-platform bogus|the Qt platform \"bogus\" (-platform) is not installed"
    "-platform empty|DISPLAY=LIVE|-platform EMPTY|no Qt platform is named (-platform is empty)"
    "an X display that never answers|DISPLAY=STOPPED||the X display \"STOPPED\" (DISPLAY) did not answer within $answer_limit seconds"
    "-display that never answers over DISPLAY|DISPLAY=LIVE|-display STOPPED|the X display \"STOPPED\" (-display) did not answer within $answer_limit seconds"
    "-platform offscreen without a display||-platform offscreen|"
    "-platform minimal over a dead DISPLAY|DISPLAY=$dead|-platform minimal|"
    "a platform list that goes on to one installed|DISPLAY=LIVE QT_QPA_PLATFORM=bogus;xcb||"
    "-display without DISPLAY||-display LIVE|"
    "-display over a dead DISPLAY|DISPLAY=$dead|-display LIVE|"
    "-display beside a Wayland display|WAYLAND_DISPLAY=wayland-gone|--display LIVE|"
    "DISPLAY|DISPLAY=LIVE||"
)
runtime="$XDG_RUNTIME_DIR/scourlet"
for entry in "${cases[@]}"; do
    IFS='|' read -r name assignments options says <<< "$entry"
    if [[ "$assignments$options" == *LIVE* ]]; then
        [ -n "$live" ] || continue
    fi
    if [[ "$assignments$options" == *STOPPED* ]]; then
        [ -n "$stopped" ] || continue
    fi
    assignments="${assignments//LIVE/$live}"
    assignments="${assignments//STOPPED/$stopped}"
    says="${says//STOPPED/$stopped}"
    read -ra arguments <<< "${options//LIVE/$live}"
    for i in "${!arguments[@]}"; do
        case "${arguments[$i]}" in
            EMPTY) arguments[$i]="" ;;
            STOPPED) arguments[$i]="$stopped" ;;
        esac
    done
    # The check alone, then a real start.
    for check in "--check-display" ""; do
        label="$name${check:+ ($check)}"
        began=$SECONDS
        # shellcheck disable=SC2086 # the assignments are words
        timeout 60 env $assignments "$app" "${arguments[@]}" $check > "$work/out" 2> "$work/err" &
        program=$!
        if [ -z "$says" ] && [ -z "$check" ]; then
            # It runs until it is ended: ready once it answers later starts.
            for ((tries = 0; tries < 600; tries++)); do
                [ -n "$(find "$runtime" -type s 2> /dev/null)" ] || ! kill -0 "$program" 2> /dev/null && break
                sleep 0.1
            done
            [ -n "$(find "$runtime" -type s 2> /dev/null)" ] ||
                fail "$label: it did not start: $(cat "$work/err")"
            kill -TERM "$program" 2> /dev/null
        fi
        wait "$program"
        status=$?
        took=$((SECONDS - began))
        rm -rf "$runtime"
        if [ -z "$says" ]; then
            [ "$status" -eq 0 ] || fail "$label: exit status $status, expected 0: $(cat "$work/err")"
            [ -n "$check" ] || continue
            [ ! -s "$work/err" ] && [ ! -s "$work/out" ] ||
                fail "$label: the check says: $(cat "$work/out" "$work/err")"
            continue
        fi
        [ "$status" -eq 1 ] || fail "$label: exit status $status, expected 1"
        [ "$(wc -l < "$work/err")" -eq 1 ] ||
            fail "$label: standard error holds $(wc -l < "$work/err") lines, expected one: $(cat "$work/err")"
        grep -qF -- "$says" "$work/err" || fail "$label: standard error does not say '$says': $(cat "$work/err")"
        [ ! -s "$work/out" ] || fail "$label: standard output is not empty: $(cat "$work/out")"
        [ "$took" -le $((answer_limit + slack)) ] || fail "$label: it took $took s"
    done
done

# A Wayland compositor that takes the connection and never answers (held up),
# and one that answers: a socket of this script's.
if command -v python3 > /dev/null 2>&1; then
    for answers in no yes; do
        socket="$XDG_RUNTIME_DIR/wayland-test-$answers"
        python3 - "$socket" "$answers" <<'PYTHON' &
import socket, sys, time
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(sys.argv[1])
server.listen(4)
while True:
    client, _ = server.accept()
    client.recv(64)
    if sys.argv[2] == "yes":
        client.send(bytes(12))
    time.sleep(60)
PYTHON
        compositor=$!
        for ((tries = 0; tries < 100; tries++)); do
            [ -S "$socket" ] && break
            sleep 0.1
        done
        label="a Wayland compositor that answers: $answers"
        began=$SECONDS
        WAYLAND_DISPLAY="wayland-test-$answers" "$app" --check-display > "$work/out" 2> "$work/err"
        status=$?
        took=$((SECONDS - began))
        kill "$compositor"
        wait "$compositor" 2> /dev/null
        if [ "$answers" = yes ]; then
            [ "$status" -eq 0 ] || fail "$label: exit status $status: $(cat "$work/err")"
        else
            [ "$status" -eq 1 ] || fail "$label: exit status $status, expected 1"
            grep -qF "the Wayland display \"wayland-test-no\" (WAYLAND_DISPLAY) did not answer within $answer_limit seconds" "$work/err" ||
                fail "$label: standard error says: $(cat "$work/err")"
            [ "$took" -le $((answer_limit + slack)) ] || fail "$label: it took $took s"
        fi
    done
fi

# A start held on a display that never answers ends at once on a signal, as
# at every moment before it runs: caught, then held there a moment.
if [ -n "$stopped" ]; then
    for signal in TERM INT HUP; do
        label="SIG$signal to a start held on a display that never answers"
        DISPLAY="$stopped" "$app" > "$work/out" 2> "$work/err" &
        program=$!
        for ((tries = 0; tries < 600; tries++)); do
            catches "$program" "$(kill -l "$signal")" && break
            sleep 0.1
        done
        sleep 1
        kill -0 "$program" 2> /dev/null || fail "$label: it ended before the signal: $(cat "$work/err")"
        sent=$(date +%s%N)
        kill "-$signal" "$program"
        wait "$program"
        status=$?
        took_ms=$((($(date +%s%N) - sent) / 1000000))
        [ "$status" -eq 0 ] || fail "$label: exit status $status, expected 0: $(cat "$work/err")"
        [ "$took_ms" -le 2000 ] || fail "$label: it ended $took_ms ms after the signal"
        [ ! -s "$work/err" ] || fail "$label: it says: $(cat "$work/err")"
    done
fi

# A bare X server resets when its last client leaves: the check's own
# connection must not be that client while Qt opens its own. Ten starts on
# one that nothing else holds, each running until SIGTERM.
if start_xvfb; then
    bare="$started_display"
    for ((start = 1; start <= 10; start++)); do
        label="start $start on a bare X server"
        rm -rf "$XDG_RUNTIME_DIR/scourlet"
        DISPLAY="$bare" "$app" > "$work/out" 2> "$work/err" &
        program=$!
        for ((tries = 0; tries < 600; tries++)); do
            [ -S "$XDG_RUNTIME_DIR/scourlet/x11-$bare.socket" ] && break
            kill -0 "$program" 2> /dev/null || break
            sleep 0.1
        done
        kill -TERM "$program" 2> /dev/null
        wait "$program"
        status=$?
        [ "$status" -eq 0 ] || fail "$label: exit status $status: $(cat "$work/err")"
    done
fi

finish
