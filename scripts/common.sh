# Shared set-up for ./run and ./test: install what is missing, configure, build.
# Sourced, not executed.

# What building the programs needs (without the tests, as the README's
# install recipes build; the README lists these, and a test holds it to it).
SCOURLET_BUILD_PACKAGES=(
    g++ cmake ninja-build pkg-config libbenchmark-dev
    nlohmann-json3-dev libpcre2-dev libboost-url1.81-dev libsodium-dev
    libcurl4-openssl-dev libutf8proc-dev qt6-base-dev qt6-svg-dev
    # The tray application on a Wayland desktop without XWayland, and the X
    # client libraries it opens the display with before Qt does and watches
    # for an XEmbed tray with.
    qt6-wayland libxcb1-dev libx11-dev
)
# ...and what ./test needs besides.
SCOURLET_PACKAGES=(
    "${SCOURLET_BUILD_PACKAGES[@]}"
    libgtest-dev libgmock-dev libssl-dev libcpp-httplib-dev
    xvfb xclip jq
    # The tray tests: an XEmbed tray, a StatusNotifierItem tray and a private
    # session bus, and the tools that drive them from outside.
    trayer haskell-gtk-sni-tray-utils haskell-status-notifier-item-utils dbus-daemon xdotool
    x11-utils
    clang libclang-rt-14-dev
)

# What ./run and ./test leave in build/ to skip the checks on the next run.
# Each stamp is made before the check it records and put in place after it,
# so that a change made during the check is newer than the stamp.
SCOURLET_DPKG_STATUS=/var/lib/dpkg/status

# Installs the packages that are missing (as root; otherwise says how). One
# query answers for all of them, and only after a change of the package
# database: build/.packages-checked holds the list last found installed and is
# newer than dpkg's status file until something is installed or removed.
ensure_packages() {
    local stamp=build/.packages-checked
    local wanted="${SCOURLET_PACKAGES[*]}"
    local checked=""
    if [ -f "$stamp" ] && [ "$stamp" -nt "$SCOURLET_DPKG_STATUS" ]; then
        IFS= read -r checked < "$stamp" || true
        [ "$checked" = "$wanted" ] && return 0
    fi
    mkdir -p build
    local next
    next=$(mktemp build/.packages-checked.XXXXXX)
    printf '%s\n' "$wanted" > "$next"
    local -A installed=()
    local status pkg
    while read -r status pkg; do
        if [ "$status" = installed ]; then
            installed[$pkg]=1
        fi
    done < <(dpkg-query -W -f='${db:Status-Status} ${Package}\n' "${SCOURLET_PACKAGES[@]}" 2>/dev/null)
    local missing=()
    for pkg in "${SCOURLET_PACKAGES[@]}"; do
        [ -n "${installed[$pkg]:-}" ] || missing+=("$pkg")
    done
    if [ ${#missing[@]} -ne 0 ]; then
        if [ "$(id -u)" -ne 0 ]; then
            rm -f "$next"
            echo "Missing Debian packages. Install them with:" >&2
            echo "  sudo apt-get install -y ${missing[*]}" >&2
            exit 1
        fi
        echo "Installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        if ! apt-get update -qq ||
            ! apt-get install -y -qq --no-install-recommends "${missing[@]}"; then
            rm -f "$next"
            exit 1
        fi
        # The stamp must be newer than what this install wrote.
        touch "$next"
    fi
    mv -f "$next" "$stamp"
}

# configure_and_build <build-dir> <cmake args...>
# Configures the tree when it is new or was configured with other arguments,
# and builds it when something changed; says nothing when it is up to date.
# "Changed" is decided without cmake or ninja when it can be: <build-dir>/.built
# is newer than every file and folder of the source tree (build/ and hidden
# folders left out; a new, removed or renamed file changes its folder) and than
# dpkg's status file (new system headers or libraries).
configure_and_build() {
    local dir="$1"
    shift
    local stamp="$dir/.configured-with"
    local built="$dir/.built"
    local configured=""
    [ -f "$stamp" ] && { IFS= read -r configured < "$stamp" || true; }
    if [ ! -f "$dir/build.ninja" ] || [ "$configured" != "$*" ]; then
        cmake -S . -B "$dir" -G Ninja "$@"
        printf '%s' "$*" > "$stamp"
        rm -f "$built"
    elif [ -f "$built" ] && [ "$built" -nt "$SCOURLET_DPKG_STATUS" ] &&
        [ -z "$(find . \( -path ./build -o -path './.*' \) -prune -o -newer "$built" -print -quit)" ]; then
        return 0
    fi
    local next
    next=$(mktemp "$dir/.built.XXXXXX")
    # Up to date, ninja still re-checks the source folders and says it had
    # no work: those two lines are left out, so that nothing is said.
    cmake --build "$dir" --parallel "$(nproc)" |
        { grep -v -e '^\[[0-9]*/[0-9]*\] Re-checking globbed directories\.\.\.$' \
              -e '^ninja: no work to do\.$' || true; }
    local status="${PIPESTATUS[0]}"
    if [ "$status" -eq 0 ]; then
        mv -f "$next" "$built"
    else
        rm -f "$next"
    fi
    return "$status"
}
