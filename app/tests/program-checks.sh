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

# Starts a private Xvfb (once) and sets "$started_display" to its display
# (":<n>"); false when Xvfb is missing or did not start. Not in a subshell:
# the server must stay known to cleanup.
start_xvfb() {
    started_display=""
    command -v Xvfb > /dev/null 2>&1 || return 1
    Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3> "$work/displayfd" 2> /dev/null &
    xvfb=$!
    for ((tries = 0; tries < 200; tries++)); do
        [ -s "$work/displayfd" ] && break
        sleep 0.05
    done
    [ -s "$work/displayfd" ] || return 1
    started_display=":$(head -n 1 "$work/displayfd")"
}

finish() {
    [ "$failures" -eq 0 ] && echo "all checks passed"
    exit $((failures > 0))
}
