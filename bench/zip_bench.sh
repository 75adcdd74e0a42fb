#!/bin/sh
# The package extraction against unzip, and the backup writer against zip, on one generated
# tree of about 80 MB in about 1100 files (text and incompressible data mixed). Each side runs
# three times; the best time counts. Prints the time ratios (targets: extraction at most 0.67
# of unzip's time, backup at most 0.83 of zip's) and our peak memory (target: below 64 MB).
# The processor time (user + system) is printed too: on a busy machine the elapsed times say
# little, and ours spreads its work over the processors while the tools use one.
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

"$bench" generate "$work/product"
"$build/tools/makepackage/make-package" --password "$password" "$work/product" "$work/inst.dll"

# best_of <label> <command...>: runs the command three times, prints "seconds peak-KB cpu-seconds"
# of the fastest run. The output folders are emptied before every run.
best_of() {
    label=$1
    shift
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

unzip_t=$(best_of unzip sh -c "cd '$work/out' && unzip -o -qq -P '$password' '$work/inst.dll'")
ours_x=$(best_of extract "$bench" extract "$work/inst.dll" "$work/out")
zip_t=$(best_of zip sh -c "cd '$work/product' && zip -6 -r -q -P '$password' '$work/backup.zip' .")
ours_b=$(best_of backup "$bench" backup "$work/product" "$work/ours.db")

echo "$unzip_t $ours_x $zip_t $ours_b" | awk '{
    printf "extraction: unzip %.2f s, ours %.2f s, ratio %.2f (target 0.67), peak memory %.1f MB;", $1, $4, $4 / $1, $5 / 1024
    printf " processor time unzip %.2f s, ours %.2f s\n", $3, $6
    printf "backup:     zip   %.2f s, ours %.2f s, ratio %.2f (target 0.83), peak memory %.1f MB;", $7, $10, $10 / $7, $11 / 1024
    printf " processor time zip %.2f s, ours %.2f s\n", $9, $12
}'
