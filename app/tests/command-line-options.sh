#!/usr/bin/env bash
# The built program's options, as a terminal meets them: "--help" and
# "--version" answer on standard output with status 0, and an unknown option
# or a stray argument is named on standard error with status 2; none of them
# opens a display or starts the tray application. Each is tried without a
# display and, when Xvfb is installed, on a display that takes connections
# but never answers (a stopped X server): a program that opened it, to wait
# for it or to start, would wait there until the time limit ends it, however
# fast or slow the machine.
#   command-line-options.sh <scourlet-app> <version>
set -uo pipefail
app="$1"
version="$2"
source "$(dirname "$0")/program-checks.sh"
# No session bus either.
export DBUS_SESSION_BUS_ADDRESS="disabled:"

displays=("")
if start_xvfb && kill -STOP "$xvfb"; then
    displays+=("$started_display")
else
    echo "no Xvfb that starts: the options are tried without a display only" >&2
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
        label="scourlet-app $arguments${display:+ on $display, which never answers}"
        # The limit only ends a program that waits for ever; a sanitizer
        # build on a busy machine takes a few seconds to answer.
        # shellcheck disable=SC2086 # the arguments are words
        DISPLAY="$display" timeout 30 "$app" $arguments > "$work/out" 2> "$work/err"
        got=$?
        if [ "$got" -eq 124 ]; then
            fail "$label: still running when the time limit ended it"
        elif [ "$got" -ne "$status" ]; then
            fail "$label: exit status $got, expected $status"
        fi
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

finish
