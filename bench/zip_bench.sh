#!/bin/sh
# The package extraction against unzip, and the backup writer against zip -6, on two generated
# folders: the mixed tree (about 80 MB in about 1100 files, text and incompressible data) and
# the database case (one 400 MB table space of 16 KiB pages of patient rows, the bulk of a
# clinic's installation after some years). Each side runs three times; the fastest run counts.
# Printed per case: elapsed and processor time (user + system) of both sides and their ratio,
# the archive sizes, and our peak memory. Targets, on an idle two-processor machine:
#   database case: backup at most 0.25 of zip's time, archive at most 1.06 of zip's size;
#   mixed tree:    backup at most 0.40 of zip's time, extraction at most 0.40 of unzip's;
#   peak memory below 32 MB in every case.
# On a busy machine the elapsed times say little: ours spreads its work over the processors
# while the tools use one, so read the processor times beside them.
#
#   bench/zip_bench.sh [build folder]     (build it in Release)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
cmake --build "$build" --target zip-bench make-package >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/kanvio-zipbench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export KANVIO_MACHINE_ROOT="$work/machine"
bench="$build/bench/zip-bench"
password=qx

# best_of <command...>: runs the command three times, prints "seconds peak-KB cpu-seconds" of
# the fastest run. The output folders are emptied before every run.
best_of() {
    best=""
    for run in 1 2 3; do
        rm -rf "$work/out" "$work/backup.zip" "$work/ours.db"
        mkdir -p "$work/out"
        /usr/bin/time -f "%e %M %U %S" -o "$work/time.txt" "$@" >/dev/null
        line=$(awk '{printf "%s %s %.2f", $1, $2, $3 + $4}' "$work/time.txt")
        if [ -z "$best" ] || [ "$(echo "$line $best" | awk '{print ($1 < $4)}')" = 1 ]; then best=$line; fi
    done
    echo "$best"
}

# run_case <name> <folder> <backup target> <extraction target>
run_case() {
    name=$1
    folder=$2
    "$build/tools/makepackage/make-package" --quiet --password "$password" "$folder" "$work/inst.dll"
    unzip_t=$(best_of sh -c "cd '$work/out' && unzip -o -qq -P '$password' '$work/inst.dll'")
    ours_x=$(best_of "$bench" extract "$work/inst.dll" "$work/out")
    zip_t=$(best_of sh -c "cd '$folder' && zip -6 -r -q -P '$password' '$work/backup.zip' ." )
    zip_size=$(stat -c %s "$work/backup.zip")
    ours_b=$(best_of "$bench" backup "$folder" "$work/ours.db")
    ours_size=$(stat -c %s "$work/ours.db")
    # Ours must stay a standard archive.
    unzip -tqq -P "$password" "$work/ours.db" >/dev/null
    plain=$(du -sb "$folder" | cut -f1)
    echo "$plain $unzip_t $ours_x $zip_t $ours_b $zip_size $ours_size $3 $4" | awk -v name="$name" '{
        printf "%s (%.0f MB):\n", name, $1 / 1048576
        printf "  extraction: unzip %.2f s (processor %.2f s), ours %.2f s (processor %.2f s), ratio %.2f (target %s), peak memory %.1f MB\n", $2, $4, $5, $7, $5 / $2, $17, $6 / 1024
        printf "  backup:     zip -6 %.2f s (processor %.2f s), ours %.2f s (processor %.2f s), ratio %.2f (target %s), peak memory %.1f MB\n", $8, $10, $11, $13, $11 / $8, $16, $12 / 1024
        printf "  archive:    zip -6 %.1f MB, ours %.1f MB, ratio %.3f (target 1.06), compression %.2f:1\n", $14 / 1048576, $15 / 1048576, $15 / $14, $1 / $15
    }'
    rm -rf "$work/out" "$work/backup.zip" "$work/ours.db" "$work/inst.dll"
}

"$bench" generate "$work/product"
"$bench" generate-db "$work/database"
run_case "mixed tree" "$work/product" 0.40 0.40
run_case "database" "$work/database" 0.25 -
