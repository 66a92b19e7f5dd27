#!/usr/bin/env bash
# The per-user recipe (`cmake --install --prefix ~/.local`) and the Advanced
# pane's Install Command Line Tool meet at ~/.local/bin/scourlet, in either
# order; then the build's `uninstall` target runs. Whichever came second, the
# pane's link stays and still runs the tool: the pane moves an installed file
# aside (the uninstall names that copy), the install keeps the pane's link
# (and says so), and the uninstall removes only what still holds what it
# installed. Installed into a scratch root (DESTDIR) whose home folder is
# HOME, so that the two meet, and no system folder is touched.
#
#   pane-and-install.sh <build folder> <app_install_command_line_tool>
set -uo pipefail
build=$(cd "$1" && pwd)
pane="$2"
source "$(dirname "$0")/../../app/tests/program-checks.sh"

export DESTDIR="$work/root"
home=/home/user
export HOME="$DESTDIR$home"
tool="$HOME/.local/bin/scourlet"
pane_copy="$XDG_DATA_HOME/com.morrowgate.scourlet/CommandLineTool/scourlet"

install_user() {
    cmake --install "$build" --prefix "$home/.local" > "$work/install.log" 2>&1 ||
        { cat "$work/install.log" >&2; fail "cmake --install"; }
}
uninstall() {
    cmake --build "$build" --target uninstall > "$work/uninstall.log" 2>&1 ||
        { cat "$work/uninstall.log" >&2; fail "the uninstall target failed"; }
}
press_pane() {
    "$pane" > "$work/pane.log" 2>&1 || { cat "$work/pane.log" >&2; fail "the pane's install failed"; }
}
# The pane's link is in place and runs its copy of the tool.
pane_link_runs() {
    [[ -L "$tool" && "$(readlink "$tool")" == "$pane_copy" ]] ||
        fail "$1: $tool is not the pane's link: $(ls -l "$tool" 2>&1)"
    "$tool" --version > /dev/null 2>&1 || fail "$1: the pane's scourlet does not run"
}
# The rest of the installation is gone, and its record with it.
rest_is_gone() {
    [[ ! -e "$HOME/.local/bin/scourlet-native-host" &&
        ! -e "$HOME/.local/share/scourlet" ]] || fail "$1: the uninstall left installed files"
    [[ ! -e "$build/install_manifest.txt" && ! -e "$build/install_digests.txt" ]] ||
        fail "$1: the install record was not removed"
}

# Installed first: the pane moves the installed file aside and links.
install_user
[[ -f "$tool" && ! -L "$tool" ]] || fail "the install put no file at $tool"
press_pane
aside=$(find "$HOME/.local/bin" -name 'scourlet.replaced-*')
[[ -n "$aside" ]] && cmp -s "$aside" "$build/bin/scourlet" ||
    fail "the pane moved no installed file aside: $(ls "$HOME/.local/bin")"
grep -qF "kept as $aside" "$work/pane.log" || fail "the pane did not name $aside: $(cat "$work/pane.log")"
uninstall
pane_link_runs "uninstalled after the pane"
grep -qF "Kept: $tool, now a link to $pane_copy" "$work/uninstall.log" ||
    fail "the uninstall did not say it kept the link: $(cat "$work/uninstall.log")"
grep -qF "moved aside as $aside" "$work/uninstall.log" ||
    fail "the uninstall did not name the moved-aside copy: $(cat "$work/uninstall.log")"
[[ -f "$aside" ]] || fail "the uninstall removed the moved-aside copy"
rest_is_gone "uninstalled after the pane"
rm -f "$aside"

# The pane first: the install keeps its link, and so does the uninstall.
install_user
grep -qF "Kept: $tool, a link to $pane_copy" "$work/install.log" ||
    fail "the install did not say it kept the link: $(cat "$work/install.log")"
pane_link_runs "installed after the pane"
[[ -x "$HOME/.local/bin/scourlet-native-host" ]] || fail "the other programs were not installed"
if grep -qx "$home/.local/bin/scourlet" "$build/install_manifest.txt"; then
    fail "the kept link is recorded as installed"
fi
uninstall
pane_link_runs "uninstalled after installing over the pane's tool"
rest_is_gone "uninstalled after installing over the pane's tool"

# A file changed since the install (a launcher edited by hand) is the user's now.
rm -f "$tool"
install_user
launcher="$HOME/.local/share/applications/com.morrowgate.scourlet.desktop"
echo "X-Edited=true" >> "$launcher"
uninstall
[[ -f "$launcher" ]] || fail "the uninstall removed a launcher edited since the install"
grep -qF "Kept: $launcher, changed since it was installed" "$work/uninstall.log" ||
    fail "the uninstall did not say why it kept the launcher: $(cat "$work/uninstall.log")"
[[ ! -e "$tool" ]] || fail "the uninstall left the installed scourlet"
finish
