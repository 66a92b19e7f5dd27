#!/usr/bin/env bash
# SIGTERM at random moments of the application's life: while it starts,
# while it runs, while it quits (a second signal), and around a start in
# place (an XEmbed tray that quits and a StatusNotifierItem tray that comes,
# the signal at random or the moment it says it starts again). Every signal
# must end the program (the same process, whatever it executed meanwhile)
# within the quit's bounds, and no new program may run on after it.
#   signal-stress.sh <scourlet-app> [trials] [lanes]
# Trials are spread over lanes, each with its own X server and session bus.
# Exits 77 (skipped) when Xvfb, dbus-daemon, trayer or gtk-sni-tray-standalone
# is missing.
set -uo pipefail
app="$1"
trials="${2:-500}"
lanes="${3:-6}"
source "$(dirname "$0")/program-checks.sh"
needs_tools Xvfb dbus-daemon trayer gtk-sni-tray-standalone

# How long the program may take to end after the signal that asked: the
# quit's deadline (5 s), the notification service's wait (1 s) and what a
# sanitizer build on a busy machine adds.
end_limit=20

# Waits until the program over the home "$1" answers later starts on the
# display "$2", at most 20 seconds.
running_within() {
    local tries
    for ((tries = 0; tries < 400; tries++)); do
        [ -S "$1/runtime/scourlet/x11-$2.socket" ] && return 0
        sleep 0.05
    done
    return 1
}

# A random delay of up to "$1" milliseconds, as seconds for sleep.
random_delay() {
    printf '%d.%03d' $((RANDOM % ($1 + 1) / 1000)) $((RANDOM % ($1 + 1) % 1000))
}

# One lane: "$1" its number, "$2" its X display; runs trials lane, lane +
# lanes, ... and writes one line per failed trial to "$work/failed-$1", and
# one per trial that ended on its signal to "$work/ran-$1".
run_lane() {
    local lane="$1" display="$2" trial kind address bus program output tray sni started
    { read -r address && read -r bus; } < <(dbus-daemon --session --fork --nosyslog \
        --print-address=1 --print-pid=1)
    # A StatusNotifierItem tray's first start builds its caches, which takes
    # longer than a trial waits: it is made once before the trials.
    DISPLAY="$display" DBUS_SESSION_BUS_ADDRESS="$address" NO_AT_BRIDGE=1 \
        gtk-sni-tray-standalone -w > /dev/null 2>&1 &
    sni=$!
    for ((started = 0; started < 1200; started++)); do
        DBUS_SESSION_BUS_ADDRESS="$address" dbus-send --session --print-reply \
            --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner \
            string:org.kde.StatusNotifierWatcher 2> /dev/null | grep -q 'boolean true' && break
        sleep 0.1
    done
    kill "$sni"
    wait "$sni" 2> /dev/null
    for ((trial = lane; trial < trials; trial += lanes)); do
        local home="$work/lane-$lane"
        rm -rf "$home"
        mkdir -p "$home/config" "$home/runtime"
        chmod 700 "$home/runtime"
        output="$home/out"
        kind=$((trial % 5))
        tray=""
        sni=""
        if ((kind >= 3)); then
            DISPLAY="$display" NO_AT_BRIDGE=1 trayer --SetDockType false > /dev/null 2>&1 &
            tray=$!
            sleep 0.3
        fi
        DISPLAY="$display" DBUS_SESSION_BUS_ADDRESS="$address" NO_AT_BRIDGE=1 \
            XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/runtime" \
            "$app" > "$output" 2>&1 &
        program=$!
        case $kind in
            0 | 1)  # at any moment of its start and first seconds
                sleep "$(random_delay 4000)"
                kill -TERM "$program"
                ;;
            2)  # once it runs, twice: the second while it quits
                running_within "$home" "$display"
                kill -TERM "$program"
                sleep "$(random_delay 300)"
                kill -TERM "$program" 2> /dev/null
                ;;
            3 | 4)  # around a start in place: once it runs, its icon in the
                # XEmbed tray, that tray goes and a StatusNotifierItem tray
                # comes
                running_within "$home" "$display"
                # (It answers starts before its icon is made.)
                sleep 1.5
                kill "$tray"
                DISPLAY="$display" DBUS_SESSION_BUS_ADDRESS="$address" NO_AT_BRIDGE=1 \
                    gtk-sni-tray-standalone -w > /dev/null 2>&1 &
                sni=$!
                if ((kind == 3)); then
                    sleep "$(random_delay 3000)"
                else
                    for ((started = 0; started < 200; started++)); do
                        grep -q 'Scourlet starts again' "$output" && break
                        sleep 0.05
                    done
                    sleep "$(random_delay 400)"
                fi
                kill -TERM "$program"
                ;;
        esac
        signalled=$SECONDS
        grep -q 'Scourlet starts again' "$output" && echo "$trial" >> "$work/again-$lane"
        if ended_within "$program" "$end_limit"; then
            wait "$program" 2> /dev/null
            status=$?
            # 0, or 143 in the moment the system still loads the program
            # (before any handler can be installed).
            if [ "$status" -eq 0 ] || [ "$status" -eq 143 ]; then
                echo "$trial $status $((SECONDS - signalled))" >> "$work/ran-$lane"
            else
                echo "trial $trial (kind $kind): exit status $status: $(tr '\n' '|' < "$output")" \
                    >> "$work/failed-$lane"
            fi
        else
            echo "trial $trial (kind $kind): still running ${end_limit} s after SIGTERM: $(tr '\n' '|' < "$output")" \
                >> "$work/failed-$lane"
            kill -KILL "$program" 2> /dev/null
            wait "$program" 2> /dev/null
        fi
        [ -n "$tray" ] && kill "$tray" 2> /dev/null
        [ -n "$sni" ] && kill "$sni" 2> /dev/null
        wait 2> /dev/null
    done
    kill "$bus" 2> /dev/null
}

lane_pids=()
for ((lane = 0; lane < lanes; lane++)); do
    start_xvfb || { fail "Xvfb did not start"; finish; }
    run_lane "$lane" "$started_display" &
    lane_pids+=($!)
done
for pid in "${lane_pids[@]}"; do
    wait "$pid"
done
ran=$(cat "$work"/ran-* 2> /dev/null | wc -l)
[ -n "${SCOURLET_STRESS_TIMES:-}" ] && cat "$work"/ran-* > "$SCOURLET_STRESS_TIMES"
cat "$work"/failed-* 2> /dev/null | while IFS= read -r line; do echo "FAIL: $line" >&2; done
failed=$(cat "$work"/failed-* 2> /dev/null | wc -l)
again=$(cat "$work"/again-* 2> /dev/null | wc -l)
echo "$ran of $trials trials ended on their signal; $again of them were around a start in place"
[ "$ran" -eq "$trials" ] || fail "$((trials - ran)) of $trials trials did not end on their signal"
failures=$((failures + failed))
finish
