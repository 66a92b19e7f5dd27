#!/usr/bin/env bash
# A logout under the running application: its X server ends, with the session
# bus still there or after the bus ended, as a session's end has it. The
# application quits as any quit does: status 0, its own line on standard
# error rather than Qt's or Xlib's, its socket gone, and a change made just
# before on disk; where another program holds the settings' lock then, the
# loss is said instead, after the quit's wait.
#   session-end.sh <scourlet-app>
# Exits 77 (skipped) when Xvfb, xclip, dbus-daemon, jq or flock is missing.
set -uo pipefail
app="$1"
source "$(dirname "$0")/program-checks.sh"
needs_tools Xvfb xclip dbus-daemon jq flock
limit=60 # seconds: a sanitizer build on a busy machine starts slowly

pids=""
trap 'for p in $pids; do kill "$p" 2> /dev/null; done; cleanup' EXIT

settings="$XDG_CONFIG_HOME/scourlet/com.morrowgate.scourlet.json"
runtime="$XDG_RUNTIME_DIR/scourlet"
other_tracked='https://news.example.org/story?id=7&utm_medium=email'
other_clean='https://news.example.org/story?id=7'
for case in "the bus still there" "the bus ended first" "the settings' lock held"; do
    rm -rf "$XDG_CONFIG_HOME" "$runtime"
    start_xvfb || { fail "$case: Xvfb did not start"; continue; }
    display="$started_display"
    { read -r address && read -r bus; } < <(dbus-daemon --session --fork --nosyslog \
        --print-address=1 --print-pid=1)
    pids="$pids $bus"
    output="$work/out"
    DISPLAY="$display" DBUS_SESSION_BUS_ADDRESS="$address" NO_AT_BRIDGE=1 "$app" > "$output" 2>&1 &
    program=$!
    pids="$pids $program"
    cleans_on "$display" || fail "$case: no link was cleaned: $(cat "$output")"
    holder=""
    if [ "$case" = "the settings' lock held" ]; then
        # Once the first clean is on disk, another program takes the lock.
        for ((tries = 0; tries < limit * 10; tries++)); do
            [ "$(jq -r '.stats_totalCleaned // 0' "$settings" 2> /dev/null)" = 1 ] && break
            sleep 0.1
        done
        # (-o: the lock stays with flock, and goes when it is killed.)
        flock -o "$settings.lock" sleep 600 > /dev/null 2>&1 &
        holder=$!
        pids="$pids $holder"
        for ((tries = 0; tries < 100; tries++)); do
            flock -n "$settings.lock" true || break
            sleep 0.1
        done
    fi
    # A change just before the logout: a second clean.
    printf '%s' "$other_tracked" | DISPLAY="$display" xclip -selection clipboard
    for ((tries = 0; tries < limit * 10; tries++)); do
        [ "$(DISPLAY="$display" timeout 5 xclip -selection clipboard -o 2> /dev/null)" = "$other_clean" ] && break
        sleep 0.1
    done
    if [ "$case" = "the bus ended first" ]; then
        kill "$bus"
        sleep 0.5
    fi
    kill -TERM "$xvfb"
    if ! ended_within "$program" 20; then
        fail "$case: still running 20 s after its display went away"
        kill -KILL "$program"
    fi
    wait "$program"
    status=$?
    [ "$status" -eq 0 ] || fail "$case: exit status $status: $(cat "$output")"
    grep -qF "Scourlet quits: its display \"$display\" went away (the session ended)." "$output" ||
        fail "$case: it does not say why it quit: $(cat "$output")"
    grep -qE 'X11 connection broke|XIO' "$output" && fail "$case: Qt's or Xlib's own line: $(cat "$output")"
    [ -e "$runtime/x11-$display.socket" ] && fail "$case: its socket is left"
    if [ -n "$holder" ]; then
        grep -qF "another program kept them locked for more than 5 seconds. The changes made since the last save are lost." "$output" ||
            fail "$case: the loss is not said: $(cat "$output")"
        pkill -P "$holder"
        kill "$holder"
    else
        [ "$(jq -r '.stats_totalCleaned // 0' "$settings" 2> /dev/null)" = 2 ] ||
            fail "$case: the clean just before the logout is not on disk: $(cat "$settings")"
    fi
    kill "$bus" 2> /dev/null
done
finish
