#!/bin/sh
# Applies the same 1000 numbered scripts (tables, columns, indexes, inserts, updates) to the
# product database through the installer's upgrade runner and through the mariadb client fed
# each script with its record row in one transaction: the same work, one commit per script on
# both sides. The sides take turns, three runs each (client, runner, client, runner, client,
# runner), every run on a server of its own started on a fresh copy of one prepared data
# folder; the fastest run of each side counts. Prints every run, both fastest times and their
# ratio (target: the runner at most 1.10 of the client; exit code 3 when it is missed), then,
# for information, one run each of the client fed the scripts alone and fed script and record
# row with a commit after every statement.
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
