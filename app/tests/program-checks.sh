# Sourced by the shell checks of the built program: a scratch folder "$work",
# removed at exit with every Xvfb started here; HOME, the XDG folders, the
# runtime and the temporary folder inside it, and no display, so a check
# never touches the real home or session; fail() to count a failed check and
# finish() to end.
#   source program-checks.sh
#   needs_tools Xvfb xclip          # ends the check as skipped (77) without one
#   start_xvfb && echo "try on $started_display"
#   [ ... ] || fail "what went wrong"
#   finish
work="$(mktemp -d)"
xvfb=""
xvfbs=""
cleanup() {
    # A server a check stopped gets the signal once it goes on.
    local server
    for server in $xvfbs; do
        kill "$server" 2>/dev/null && kill -CONT "$server" 2>/dev/null && wait "$server" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export XDG_CACHE_HOME="$work/cache" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/runtime"
# The temporary folder too: the application falls back to a folder in it.
export TMPDIR="$work/tmp"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY WAYLAND_SOCKET QT_QPA_PLATFORM
ulimit -c 0

needs_tools() {
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" > /dev/null 2>&1; then
            echo "$tool is not installed: skipped" >&2
            exit 77
        fi
    done
}

# Waits until the process "$1" ends, at most "$2" seconds; false when it is
# still there then.
ended_within() {
    local tries
    for ((tries = 0; tries < $2 * 20; tries++)); do
        kill -0 "$1" 2> /dev/null || return 0
        sleep 0.05
    done
    return 1
}

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# start_xvfb: a private Xvfb, "$xvfb" and "$started_display" (see xvfb.sh),
# as often as needed.
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"

# Whether the application on the X display "$1" cleans a link copied there
# (with xclip) within a minute: it runs its event loop then, where a signal
# quits it as its menu does, its settings written. The link is copied again
# every second: what was copied before the application watched is not
# cleaned.
cleans_on() {
    local tracked='https://www.example.com/article?id=42&utm_source=newsletter'
    local clean='https://www.example.com/article?id=42' tries
    for ((tries = 0; tries < 600; tries++)); do
        if ((tries % 10 == 0)); then
            printf '%s' "$tracked" | DISPLAY="$1" xclip -selection clipboard 2> /dev/null
        fi
        sleep 0.1
        [ "$(DISPLAY="$1" timeout 5 xclip -selection clipboard -o 2> /dev/null)" = "$clean" ] &&
            return 0
    done
    return 1
}

finish() {
    [ "$failures" -eq 0 ] && echo "all checks passed"
    exit $((failures > 0))
}
