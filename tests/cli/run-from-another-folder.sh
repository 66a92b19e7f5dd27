#!/usr/bin/env bash
# ./run started from another folder, as /path/to/run --rules my-rules.json URL:
# the file named relative to the caller's folder is found (the tool runs
# there), while the set-up still works in the repository. The set-up itself
# (packages, build) is stood in for: a copy of ./run beside a scripts/common.sh
# whose two steps only note the folder they ran in, and build/release/bin is
# the built programs.
#   run-from-another-folder.sh <source-dir> <bin-dir>
set -uo pipefail
source_dir="$1"
bin_dir="$2"
source "$source_dir/app/tests/program-checks.sh"

repository="$work/clone"
mkdir -p "$repository/scripts" "$repository/build/release"
cp "$source_dir/run" "$repository/run"
ln -s "$bin_dir" "$repository/build/release/bin"
cat > "$repository/scripts/common.sh" <<'STUB'
ensure_packages() { pwd > "$SET_UP_LOG"; }
configure_and_build() { pwd >> "$SET_UP_LOG"; }
STUB
export SET_UP_LOG="$work/set-up.log"

elsewhere="$work/elsewhere"
mkdir -p "$elsewhere"
cat > "$elsewhere/my-rules.json" <<'RULES'
{"providers":{"own":{"urlPattern":"^https://own\\.example","rules":["track"]}}}
RULES

cleaned=$(cd "$elsewhere" && "$repository/run" -q --rules my-rules.json \
    'https://own.example/?track=1&id=2' 2> "$work/err")
status=$?
[ "$status" -eq 0 ] || fail "status $status: $(cat "$work/err")"
[ "$cleaned" = "https://own.example/?id=2" ] || fail "printed '$cleaned'"
[ "$(cat "$SET_UP_LOG" 2> /dev/null)" = "$repository"$'\n'"$repository" ] ||
    fail "the set-up did not run in the repository: $(cat "$SET_UP_LOG" 2>&1)"

# Standard input passes through from there too.
piped=$(cd "$elsewhere" && echo 'see https://own.example/?track=1' |
    "$repository/run" -q --rules ./my-rules.json 2> "$work/err")
[ "$piped" = "see https://own.example/" ] || fail "piped: '$piped' $(cat "$work/err")"
finish
