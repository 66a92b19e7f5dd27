#!/usr/bin/env bash
# The built program started without a display it can open: one line that
# names the display, status 1 and no core dump, where Qt alone would abort.
# "--check-display", which ./run asks before it starts the program, answers
# the same; on a display that opens (a private Xvfb, when installed) it
# answers 0 and says nothing.
#   display-unopened.sh <scourlet-app>
set -uo pipefail
app="$1"
source "$(dirname "$0")/program-checks.sh"

# An X display number no server holds.
number=99
while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do
    number=$((number + 1))
done

# name | environment | what the one line says
cases=(
    "X display|DISPLAY=:$number|the X display \":$number\" (DISPLAY) could not be opened"
    "X platform chosen|QT_QPA_PLATFORM=xcb DISPLAY=:$number|the X display \":$number\" (DISPLAY) could not be opened"
    "Wayland display|WAYLAND_DISPLAY=wayland-gone|the Wayland display \"wayland-gone\" (WAYLAND_DISPLAY) could not be opened"
    "no display||neither DISPLAY nor WAYLAND_DISPLAY is set"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r name assignments says <<< "$entry"
    for arguments in "" "--check-display"; do
        # shellcheck disable=SC2086 # the assignments and the argument are words
        timeout 60 env $assignments "$app" $arguments > "$work/out" 2> "$work/err"
        status=$?
        label="$name${arguments:+ ($arguments)}"
        [ "$status" -eq 1 ] || fail "$label: exit status $status, expected 1"
        [ "$(wc -l < "$work/err")" -eq 1 ] ||
            fail "$label: standard error holds $(wc -l < "$work/err") lines, expected one: $(cat "$work/err")"
        grep -qF "$says" "$work/err" || fail "$label: standard error does not say '$says': $(cat "$work/err")"
        [ ! -s "$work/out" ] || fail "$label: standard output is not empty: $(cat "$work/out")"
    done
done

# Qt's own "-platform" comes before the environment: offscreen needs no display.
timeout 60 env DISPLAY=":$number" "$app" --check-display -platform offscreen > "$work/out" 2>&1 ||
    fail "-platform offscreen: exit status $?: $(cat "$work/out")"

# A display that opens.
if start_xvfb; then
    timeout 60 env DISPLAY="$started_display" "$app" --check-display \
        > "$work/out" 2>&1 || fail "an open X display: exit status $?: $(cat "$work/out")"
    [ ! -s "$work/out" ] || fail "an open X display: the check says: $(cat "$work/out")"
elif command -v Xvfb > /dev/null 2>&1; then
    echo "Xvfb did not start: the open display is not tried" >&2
fi

finish
