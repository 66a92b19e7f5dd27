# Sourced by the shell checks of the built program: a scratch folder "$work",
# removed at exit with any Xvfb started here; HOME, the XDG folders and the
# runtime folder inside it, and no display, so a check never touches the real
# home or session; fail() to count a failed check and finish() to end.
#   source program-checks.sh
#   start_xvfb && echo "try on $started_display"
#   [ ... ] || fail "what went wrong"
#   finish
work="$(mktemp -d)"
xvfb=""
cleanup() {
    # A server a check stopped gets the signal once it goes on.
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && kill -CONT "$xvfb" 2>/dev/null &&
        wait "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export XDG_CACHE_HOME="$work/cache" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY WAYLAND_SOCKET QT_QPA_PLATFORM
ulimit -c 0

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# start_xvfb: a private Xvfb, "$xvfb" and "$started_display" (see xvfb.sh).
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"

finish() {
    [ "$failures" -eq 0 ] && echo "all checks passed"
    exit $((failures > 0))
}
