#!/bin/sh
# Applies the same 1000 numbered scripts (tables, columns, indexes, inserts, updates) to a fresh
# product database once through the installer's upgrade runner and once through the mariadb
# client, on one private server, and prints the ratio (target: at most 1.25).
#
#   bench/schema_upgrade.sh [build folder] [script count]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
count=${2:-1000}
cmake --build "$build" --target schema-upgrade-bench >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/kanvio-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/bench/schema-upgrade-bench" "$work" "$count"
