#!/usr/bin/env bash
# What a start in place hands to the new program, as the new program takes it
# at its very start (before it answers "--version", so no display is needed):
# a state it cannot read is said in one line on standard error, and nothing is
# said for a state it reads or for one handed to another process. The state is
# handed as the program hands it: a memory file, named with the process's id
# in an environment variable, and the program executed in the same process.
# Skipped (77) without python3.
#   carried-state-handed-over.sh <scourlet-app>
set -uo pipefail
app="$1"
source "$(dirname "$0")/program-checks.sh"
if ! command -v python3 > /dev/null 2>&1; then
    echo "python3 is not installed: skipped" >&2
    exit 77
fi

# Executes the program in this process with a state of `kind` handed over.
hand_over() {
    timeout 30 python3 - "$app" "$1" <<'PYTHON'
import fcntl, os, sys
app, kind = sys.argv[1], sys.argv[2]
text = {
    "a state": b'{"cleaningOff":true,"lastClean":null,"clipboard":null,"windows":[]}',
    "not a state": b'{"cleaningOff":',
    "longer than any state": b" " * (8 << 20),
    "a file that is not sealed": b'{"cleaningOff":true,"lastClean":null,"clipboard":null,"windows":[]}',
    "a state handed to another process": b'{"cleaningOff":',
}[kind]
if kind == "a file that is not sealed":
    fd = os.open(os.environ["TMPDIR"], os.O_TMPFILE | os.O_RDWR)
    os.write(fd, text)
else:
    fd = os.memfd_create("state", os.MFD_ALLOW_SEALING)
    os.write(fd, text)
    fcntl.fcntl(fd, fcntl.F_ADD_SEALS,
                fcntl.F_SEAL_SEAL | fcntl.F_SEAL_SHRINK | fcntl.F_SEAL_GROW | fcntl.F_SEAL_WRITE)
os.set_inheritable(fd, True)
pid = os.getpid() + (1 if kind == "a state handed to another process" else 0)
environment = dict(os.environ, SCOURLET_APP_RESTART=f"{pid} -1 {fd}")
os.execve(app, [app, "--version"], environment)
PYTHON
}

# kind | lines said on standard error
cases=(
    "a state|0"
    "not a state|1"
    "longer than any state|1"
    "a file that is not sealed|1"
    "a state handed to another process|0"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r kind lines <<< "$entry"
    hand_over "$kind" > "$work/out" 2> "$work/err"
    got=$?
    [ "$got" -eq 0 ] || fail "$kind: exit status $got: $(cat "$work/err")"
    grep -qF "scourlet-app" "$work/out" || fail "$kind: no version: $(cat "$work/out")"
    said=$(grep -c "started again without what it carried over" "$work/err")
    [ "$said" -eq "$lines" ] || fail "$kind: said $said times, expected $lines: $(cat "$work/err")"
    [ "$(wc -l < "$work/err")" -eq "$lines" ] || fail "$kind: more than that said: $(cat "$work/err")"
done
finish
