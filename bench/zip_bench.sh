#!/bin/sh
# The package extraction and the backup writer against two peers, on two generated folders: the
# mixed tree (about 80 MB in about 1100 files, text and incompressible data) and the database
# case (one 400 MB table space of 16 KiB pages of patient rows, the bulk of a clinic's
# installation after some years). The peers:
#   zip -6 and unzip: what a user has; one processor, every entry deflated;
#   7-Zip's ZIP writer and reader (7z a -tzip -mx=5 -mem=ZipCrypto, 7z x): what a user picks for
#   speed; with -mmt set to as many threads as ours uses (the processors, at most 4).
# Everything is written with the same password and its traditional (ZipCrypto) scheme. Each side
# runs three times; the fastest run counts. Printed per case: elapsed and processor time (user +
# system) of every side, our ratios to the peers, the archive sizes, our peak memory, and for
# every target whether it is met. Targets, on an idle two-processor machine:
#   database case: backup at most 0.25 of zip's time, archive at most 1.06 of zip's size;
#   mixed tree:    backup at most 0.40 of zip's time, extraction at most 0.40 of unzip's;
#   every case:    backup and extraction never slower than 7-Zip's (ratio at most 1.00);
#                  peak memory below 32 MB.
# The exit code is 3 when a target is missed. On a busy machine the elapsed times say little:
# ours spreads its work over the processors while zip and unzip use one, so read the processor
# times beside them.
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
# The password ours is built with (the package's and every backup's), given to every peer too.
password=$(sed -n 's/^KANVIO_PACKAGE_PASSWORD:[A-Z]*=//p' "$build/CMakeCache.txt")
[ -n "$password" ] || password=qx
# Ours runs one worker per processor, at most four (the archive layer's default).
threads=$(getconf _NPROCESSORS_ONLN)
[ "$threads" -le 4 ] || threads=4
sevenzip=$(command -v 7z || true)
if [ -n "$sevenzip" ]; then
    echo "7-Zip peer: $("$sevenzip" i 2>/dev/null | grep -m1 -i 'p7zip\|7-zip' || echo "$sevenzip"), $threads threads"
else
    echo "7z NOT FOUND (package p7zip-full): the 7-Zip peer is not measured and its targets are not checked"
fi
echo "ours: $threads threads"

# best_of <command...>: runs the command three times, prints "seconds peak-KB cpu-seconds" of
# the fastest run. The outputs are removed before every run (7z would add to an archive left).
best_of() {
    best=""
    for run in 1 2 3; do
        rm -rf "$work/out" "$work/backup.zip" "$work/7z.zip" "$work/ours.db"
        mkdir -p "$work/out"
        /usr/bin/time -f "%e %M %U %S" -o "$work/time.txt" "$@" >/dev/null
        line=$(awk '{printf "%s %s %.2f", $1, $2, $3 + $4}' "$work/time.txt")
        if [ -z "$best" ] || [ "$(echo "$line $best" | awk '{print ($1 < $4)}')" = 1 ]; then best=$line; fi
    done
    echo "$best"
}

missed=0

# run_case <name> <folder> <backup target to zip> <extraction target to unzip> <size target to
# zip>; - for no target
run_case() {
    name=$1
    folder=$2
    "$build/tools/makepackage/make-package" --quiet --password "$password" "$folder" "$work/inst.dll"
    unzip_t=$(best_of sh -c "cd '$work/out' && unzip -o -qq -P '$password' '$work/inst.dll'")
    seven_x="- - -"
    [ -z "$sevenzip" ] || seven_x=$(best_of "$sevenzip" x -tzip -y -bso0 -bsp0 -mmt="$threads" -p"$password" -o"$work/out" "$work/inst.dll")
    ours_x=$(best_of "$bench" extract "$work/inst.dll" "$work/out")
    zip_t=$(best_of sh -c "cd '$folder' && zip -6 -r -q -P '$password' '$work/backup.zip' ." )
    zip_size=$(stat -c %s "$work/backup.zip")
    seven_b="- - -"
    seven_size=-
    if [ -n "$sevenzip" ]; then
        seven_b=$(best_of sh -c "cd '$folder' && '$sevenzip' a -tzip -mx=5 -mem=ZipCrypto -mmt=$threads -bso0 -bsp0 -p'$password' '$work/7z.zip' .")
        seven_size=$(stat -c %s "$work/7z.zip")
    fi
    ours_b=$(best_of "$bench" backup "$folder" "$work/ours.db")
    ours_size=$(stat -c %s "$work/ours.db")
    # Ours must stay a standard archive.
    unzip -tqq -P "$password" "$work/ours.db" >/dev/null
    plain=$(du -sb "$folder" | cut -f1)
    # Fields: 1 plain; 2-4 unzip, 5-7 7z x, 8-10 ours extract; 11-13 zip, 14-16 7z a, 17-19 ours
    # backup (seconds, peak KB, processor seconds); 20-22 sizes of zip, 7z, ours; 23-25 targets.
    echo "$plain $unzip_t $seven_x $ours_x $zip_t $seven_b $ours_b $zip_size $seven_size $ours_size $3 $4 $5" | awk -v name="$name" '
        function side(label, s, cpu) { return s == "-" ? label " not measured" : sprintf("%s %.2f s (processor %.2f s)", label, s, cpu) }
        function check(what, value, target) {
            if (value == "-" || target == "-") return ""
            if (value <= target + 0) return sprintf("%s %.2f (target %s) pass", what, value, target)
            missed++
            return sprintf("%s %.2f (target %s) FAIL", what, value, target)
        }
        function ratio(a, b) { return b == "-" ? "-" : a / b }
        function join(a, b) { return a == "" ? b : b == "" ? a : a "; " b }
        {
            printf "%s (%.0f MB):\n", name, $1 / 1048576
            printf "  extraction: %s, %s, %s\n", side("unzip", $2, $4), side("7-Zip", $5, $7), side("ours", $8, $10)
            printf "              %s\n", join(join(check("ratio to unzip", ratio($8, $2), $24), check("ratio to 7-Zip", ratio($8, $5), "1.00")), check("peak memory MB", $9 / 1024, "32"))
            printf "  backup:     %s, %s, %s\n", side("zip -6", $11, $13), side("7-Zip", $14, $16), side("ours", $17, $19)
            printf "              %s\n", join(join(check("ratio to zip -6", ratio($17, $11), $23), check("ratio to 7-Zip", ratio($17, $14), "1.00")), check("peak memory MB", $18 / 1024, "32"))
            printf "  archive:    zip -6 %.1f MB, 7-Zip %s MB, ours %.1f MB, compression %.2f:1\n", $20 / 1048576, $21 == "-" ? "-" : sprintf("%.1f", $21 / 1048576), $22 / 1048576, $1 / $22
            size = check("size ratio to zip -6", ratio($22, $20), $25)
            if (size != "") printf "              %s\n", size
            exit (missed > 0 ? 3 : 0)
        }' || missed=$((missed + 1))
    rm -rf "$work/out" "$work/backup.zip" "$work/7z.zip" "$work/ours.db" "$work/inst.dll"
}

"$bench" generate "$work/product"
"$bench" generate-db "$work/database"
run_case "mixed tree" "$work/product" 0.40 0.40 -
run_case "database" "$work/database" 0.25 - 1.06
if [ "$missed" -eq 0 ]; then echo "every target met"; else echo "targets missed in $missed case(s)"; exit 3; fi
