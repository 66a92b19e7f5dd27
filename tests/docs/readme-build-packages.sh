#!/usr/bin/env bash
# The README's install recipes start by installing the build packages with
# one apt-get line: it must name exactly the packages ./run installs for a
# build (SCOURLET_BUILD_PACKAGES in scripts/common.sh), so that following the
# README on a fresh machine builds.
#   readme-build-packages.sh <source-dir>
set -uo pipefail
source_dir="$1"
source "$source_dir/scripts/common.sh"

# The command, its continuation lines joined.
line=$(awk '/apt-get install -y --no-install-recommends/ { on = 1 }
            on { more = /\\$/; sub(/\\$/, ""); printf "%s ", $0; if (!more) exit }' \
    "$source_dir/README.md")
named=$(echo "${line#*--no-install-recommends}" | tr -s ' ' '\n' | sed '/^$/d' | sort)
wanted=$(printf '%s\n' "${SCOURLET_BUILD_PACKAGES[@]}" | sort)
if [ -z "$named" ]; then
    echo "FAIL: the README has no apt-get line for the build packages" >&2
    exit 1
fi
if [ "$named" != "$wanted" ]; then
    echo "FAIL: the README's build packages differ from scripts/common.sh's:" >&2
    diff <(echo "$wanted") <(echo "$named") >&2
    exit 1
fi
echo "the README names the build packages"
