#!/usr/bin/env bash
# The built program's options, as a terminal meets them: "--help" and
# "--version" answer on standard output with status 0, and an unknown option
# or a stray argument is named on standard error with status 2; none of them
# needs a display or starts the tray application. Each is tried without a
# display and, when Xvfb is installed, on one that opens (where the program
# would otherwise keep running until the time limit ends it).
#   command-line-options.sh <scourlet-app> <version>
set -uo pipefail
app="$1"
version="$2"
work="$(mktemp -d)"
xvfb=""
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
# Never the real home or session; no session bus.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export XDG_CACHE_HOME="$work/cache" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/runtime"
export DBUS_SESSION_BUS_ADDRESS="disabled:"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY WAYLAND_SOCKET QT_QPA_PLATFORM
ulimit -c 0

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

displays=("")
if command -v Xvfb > /dev/null 2>&1; then
    Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3> "$work/displayfd" 2> /dev/null &
    xvfb=$!
    for ((tries = 0; tries < 200; tries++)); do
        [ -s "$work/displayfd" ] && break
        sleep 0.05
    done
    if [ -s "$work/displayfd" ]; then
        displays+=(":$(head -n 1 "$work/displayfd")")
    else
        echo "Xvfb did not start: the options are tried without a display only" >&2
    fi
else
    echo "Xvfb is not installed: the options are tried without a display only" >&2
fi

# arguments | status | standard output holds | standard error holds
cases=(
    "--help|0|Usage: scourlet-app [options]|"
    "-h|0|--check-display|"
    "--version|0|scourlet-app $version|"
    "-V|0|scourlet-app $version|"
    "--check-display --help|0|Usage: scourlet-app|"
    "--frobnicate|2||scourlet-app: unknown option --frobnicate"
    "-platform offscreen --hlep|2||unknown option --hlep"
    "https://example.com/|2||unexpected argument"
    "-platform|2||-platform needs a value"
)
for display in "${displays[@]}"; do
    for entry in "${cases[@]}"; do
        IFS='|' read -r arguments status says complains <<< "$entry"
        label="scourlet-app $arguments${display:+ on $display}"
        started=$SECONDS
        # shellcheck disable=SC2086 # the arguments are words
        DISPLAY="$display" timeout 20 "$app" $arguments > "$work/out" 2> "$work/err"
        got=$?
        [ "$got" -eq "$status" ] || fail "$label: exit status $got, expected $status"
        [ $((SECONDS - started)) -le 5 ] || fail "$label: took $((SECONDS - started)) s"
        if [ -n "$says" ]; then
            grep -qF -- "$says" "$work/out" || fail "$label: standard output lacks '$says': $(cat "$work/out")"
            [ ! -s "$work/err" ] || fail "$label: standard error is not empty: $(cat "$work/err")"
        else
            [ ! -s "$work/out" ] || fail "$label: standard output is not empty: $(cat "$work/out")"
        fi
        if [ -n "$complains" ]; then
            grep -qF -- "$complains" "$work/err" || fail "$label: standard error lacks '$complains': $(cat "$work/err")"
            grep -qF -- "Try 'scourlet-app --help'." "$work/err" || fail "$label: no hint: $(cat "$work/err")"
        fi
        # The tray application never started: it would have made its
        # single-instance socket and said there is no tray.
        [ ! -e "$XDG_RUNTIME_DIR/scourlet" ] || fail "$label: the application started"
        rm -rf "$XDG_RUNTIME_DIR/scourlet"
    done
done

[ "$failures" -eq 0 ] && echo "all checks passed"
exit $((failures > 0))
