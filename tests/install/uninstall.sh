#!/usr/bin/env bash
# Installs the build into a scratch root (DESTDIR) twice, as the system-wide
# recipe does (prefix /usr, the browser manifests in their system folders),
# then runs the build's `uninstall` target: every file and every folder the
# install made must be gone, and what was there before must stay, a file
# beside the launcher and a folder the install also uses included.
#
#   uninstall.sh <build folder>
set -uo pipefail
build=$(cd "$1" && pwd)
source "$(dirname "$0")/../../app/tests/program-checks.sh"

root="$work/root"
export DESTDIR="$root"
# What the machine held before: another program's launcher, and an empty
# folder of the kind a package leaves.
mkdir -p "$root/usr/share/applications" "$root/usr/bin"
echo '[Desktop Entry]' > "$root/usr/share/applications/other.desktop"
listing() { (cd "$root" && find . | LC_ALL=C sort); }
before=$(listing)

for round in first again; do
    if ! cmake --install "$build" --prefix /usr > "$work/install.log" 2>&1; then
        cat "$work/install.log" >&2
        fail "cmake --install ($round)"
        finish
    fi
done
for installed in usr/bin/scourlet usr/bin/scourlet-native-host \
        usr/share/scourlet/Scourlet_ScourletCore.bundle/data.min.json \
        usr/lib/mozilla/native-messaging-hosts/com.morrowgate.scourlet.json; do
    [[ -f "$root/$installed" ]] || fail "$installed was not installed"
done

# The target, as the README's recipe runs it.
cmake --build "$build" --target uninstall > "$work/uninstall.log" 2>&1 ||
    { cat "$work/uninstall.log" >&2; fail "the uninstall target failed"; }
after=$(listing)
[[ "$after" == "$before" ]] ||
    fail "the scratch root differs from before the install:
$(diff <(echo "$before") <(echo "$after"))"

# Its record is gone with the installation: a second run says there is
# nothing to remove, and removes nothing.
if cmake --build "$build" --target uninstall > "$work/again.log" 2>&1; then
    fail "a second uninstall succeeded"
fi
grep -q "Nothing to uninstall" "$work/again.log" || fail "no reason given: $(cat "$work/again.log")"
[[ "$(listing)" == "$before" ]] || fail "a second uninstall changed the root"
finish
