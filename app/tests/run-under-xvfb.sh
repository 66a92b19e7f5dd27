#!/bin/sh
# Runs a test program on a private X server (Xvfb), whatever DISPLAY says, so
# the test never touches the clipboard of the desktop it was started from.
#   run-under-xvfb.sh PROGRAM [ARGS...]
# Exits 77 (skipped) when Xvfb, xclip or a tool named in SCOURLET_TEST_TOOLS
# (separated by spaces) is missing; fails when the server ends without
# starting.
set -u
for tool in Xvfb xclip ${SCOURLET_TEST_TOOLS:-}; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$tool is not installed: skipped" >&2
        exit 77
    fi
done
work=$(mktemp -d) || exit 1
xvfb=""
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "$0")/xvfb.sh"
if ! start_xvfb; then
    echo "Xvfb ended without starting" >&2
    exit 1
fi
DISPLAY="$started_display"
export DISPLAY
unset WAYLAND_DISPLAY
QT_QPA_PLATFORM=xcb
export QT_QPA_PLATFORM
"$@"
