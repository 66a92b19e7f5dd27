#!/usr/bin/env bash
# The built program and the display it must open: the one Qt will open, named
# by Qt's "-platform" and "-display" before the environment. Without one it
# can open: one line that names the display, status 1 and no core dump, where
# Qt alone would abort. "--check-display", which ./run asks before it starts
# the program, answers the same, and 0 without a word where the program
# starts. Cases that need a display that opens run on a private Xvfb, when
# installed.
#   display-unopened.sh <scourlet-app>
set -uo pipefail
app="$1"
source "$(dirname "$0")/program-checks.sh"
# No session bus either.
export DBUS_SESSION_BUS_ADDRESS="disabled:"

# An X display number no server holds.
number=99
while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do
    number=$((number + 1))
done
dead=":$number"
live=""
if start_xvfb; then
    live="$started_display"
elif command -v Xvfb > /dev/null 2>&1; then
    echo "Xvfb did not start: the cases with an open display are not tried" >&2
fi

# name | environment | Qt's options | what the one line says; empty: it starts.
# LIVE stands for an X display that opens.
cases=(
    "X display|DISPLAY=$dead||the X display \"$dead\" (DISPLAY) could not be opened"
    "X platform chosen|QT_QPA_PLATFORM=xcb DISPLAY=$dead||the X display \"$dead\" (DISPLAY) could not be opened"
    "Wayland display|WAYLAND_DISPLAY=wayland-gone||the Wayland display \"wayland-gone\" (WAYLAND_DISPLAY) could not be opened"
    "no display|||neither DISPLAY nor WAYLAND_DISPLAY is set"
    "-display that does not open||-display $dead|the X display \"$dead\" (-display) could not be opened"
    "-display that does not open over DISPLAY|DISPLAY=LIVE|-display $dead|the X display \"$dead\" (-display) could not be opened"
    "-platform offscreen without a display||-platform offscreen|"
    "-platform minimal over a dead DISPLAY|DISPLAY=$dead|-platform minimal|"
    "-display without DISPLAY||-display LIVE|"
    "-display over a dead DISPLAY|DISPLAY=$dead|-display LIVE|"
    "-display beside a Wayland display|WAYLAND_DISPLAY=wayland-gone|--display LIVE|"
    "DISPLAY|DISPLAY=LIVE||"
)
socket="$XDG_RUNTIME_DIR/scourlet/scourlet-app.socket"
for entry in "${cases[@]}"; do
    IFS='|' read -r name assignments options says <<< "$entry"
    if [[ "$assignments$options" == *LIVE* ]]; then
        [ -n "$live" ] || continue
        assignments="${assignments//LIVE/$live}"
        options="${options//LIVE/$live}"
    fi
    # The check alone, then a real start.
    for check in "--check-display" ""; do
        label="$name${check:+ ($check)}"
        # shellcheck disable=SC2086 # the assignments and the options are words
        timeout 60 env $assignments "$app" $options $check > "$work/out" 2> "$work/err" &
        program=$!
        if [ -z "$says" ] && [ -z "$check" ]; then
            # It runs until it is ended: ready once it answers later starts.
            for ((tries = 0; tries < 600; tries++)); do
                [ -S "$socket" ] || ! kill -0 "$program" 2> /dev/null && break
                sleep 0.1
            done
            [ -S "$socket" ] || fail "$label: it did not start: $(cat "$work/err")"
            kill -TERM "$program" 2> /dev/null
        fi
        wait "$program"
        status=$?
        rm -rf "$XDG_RUNTIME_DIR/scourlet"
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
        grep -qF "$says" "$work/err" || fail "$label: standard error does not say '$says': $(cat "$work/err")"
        [ ! -s "$work/out" ] || fail "$label: standard output is not empty: $(cat "$work/out")"
    done
done

finish
