# Sourced by the scripts that start a private X server (POSIX sh).
#   start_xvfb    starts Xvfb in the folder "$work" (the caller's scratch
#                 folder) and sets "$xvfb" to its process and
#                 "$started_display" to its display (":<n>"); "$xvfbs" lists
#                 every server started so.
# It waits until the server names its display or ends, however long a busy
# machine makes that: the caller's time limit bounds a server that does
# neither. False, with "$started_display" empty, when Xvfb is missing or
# ended without naming a display. Not in a subshell: "$xvfb" must stay known
# to the caller's cleanup.
start_xvfb() {
    started_display=""
    command -v Xvfb > /dev/null 2>&1 || return 1
    rm -f "$work/xvfb-display"
    mkfifo "$work/xvfb-display" || return 1
    # Xvfb writes its display number to the pipe once it takes connections;
    # the pipe reads as ended when the server ends without writing it.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$work/xvfb-display" 2> /dev/null &
    xvfb=$!
    xvfbs="${xvfbs:-} $xvfb"
    xvfb_number=""
    read -r xvfb_number < "$work/xvfb-display"
    rm -f "$work/xvfb-display"
    case "$xvfb_number" in
        '' | *[!0-9]*) return 1 ;;
    esac
    started_display=":$xvfb_number"
}
