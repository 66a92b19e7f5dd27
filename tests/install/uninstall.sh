#!/usr/bin/env bash
# Installs the build into a scratch root (DESTDIR) twice, as the system-wide
# recipe does (prefix /usr, the browser manifests in their system folders),
# then runs the build's `uninstall` target: every file and every folder the
# install made must be gone, and what was there before must stay, a file
# beside the launcher and a folder the install also uses included.
#
#   uninstall.sh <build folder>
set -euo pipefail

build=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/scourlet-uninstall-test-XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/config" XDG_DATA_HOME="$HOME/data" XDG_CACHE_HOME="$HOME/cache"
export XDG_STATE_HOME="$HOME/state"
mkdir -p "$HOME"

root="$work/root"
export DESTDIR="$root"
# What the machine held before: another program's launcher, and an empty
# folder of the kind a package leaves.
mkdir -p "$root/usr/share/applications" "$root/usr/bin"
echo '[Desktop Entry]' > "$root/usr/share/applications/other.desktop"
before=$(cd "$root" && find . | LC_ALL=C sort)

for round in first again; do
    cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
        { cat "$work/install.log" >&2; fail "cmake --install ($round)"; }
done
for installed in usr/bin/scourlet usr/bin/scourlet-native-host \
        usr/share/scourlet/Scourlet_ScourletCore.bundle/data.min.json \
        usr/lib/mozilla/native-messaging-hosts/com.morrowgate.scourlet.json; do
    [[ -f "$root/$installed" ]] || fail "$installed was not installed"
done

# The target, as the README's recipe runs it.
cmake --build "$build" --target uninstall >"$work/uninstall.log" 2>&1 ||
    { cat "$work/uninstall.log" >&2; fail "the uninstall target failed"; }
after=$(cd "$root" && find . | LC_ALL=C sort)
[[ "$after" == "$before" ]] ||
    fail "the scratch root differs from before the install:
$(diff <(echo "$before") <(echo "$after") || true)"

# Its record is gone with the installation: a second run says there is
# nothing to remove, and removes nothing.
if cmake --build "$build" --target uninstall >"$work/again.log" 2>&1; then
    fail "a second uninstall succeeded"
fi
grep -q "Nothing to uninstall" "$work/again.log" || { cat "$work/again.log" >&2; fail "no reason given"; }
[[ "$(cd "$root" && find . | LC_ALL=C sort)" == "$before" ]] || fail "a second uninstall changed the root"
echo "installed and uninstalled in $root, leaving it as it was"
