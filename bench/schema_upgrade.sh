#!/bin/sh
# Applies the same 1000 numbered scripts (tables, columns, indexes, inserts, updates) to a fresh
# product database through the installer's upgrade runner and through the mariadb client, on
# one private server. The client runs the scripts alone, then each followed by its record row
# (the fair peer: the runner records every script), then each pair in one transaction. Prints
# the runner's ratio to each (target: at most 1.10 of the fair peer).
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
