#!/usr/bin/env bash
# Time from starting the installer to its first painted window (the top bar in the theme
# colour on the display), over several runs. Target: below 200 ms. The processor time the
# installer had used by then is shown too: on a busy machine the wall time says little.
#
# usage: bench/first_paint.sh [BUILD_DIR] [RUNS]     (default: build, 10 runs)
# Runs under its own virtual display when none is set.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
runs=${2:-10}
build=$(cd "$build" && pwd)
installer=$build/installer/app/Brennic
[ -x "$installer" ] || { echo "first_paint: $installer not built" >&2; exit 2; }

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build" "$runs"
fi

probe=$build/bench/first_paint_probe
mkdir -p "$build/bench"
if [ ! -x "$probe" ] || [ "$here/first_paint_probe.c" -nt "$probe" ]; then
  cc -O2 -o "$probe" "$here/first_paint_probe.c" -lX11
fi

machine=$(mktemp -d)
trap 'rm -rf "$machine"' EXIT
export KANVIO_MACHINE_ROOT=$machine

# The top bar at (300, 10), theme colour red 93, green 152, blue 30.
times=()
"$probe" 300 10 5D981E "$installer" >/dev/null  # warm-up: font caches, machine root
for ((i = 0; i < runs; i++)); do
  times+=("$("$probe" 300 10 5D981E "$installer")")
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
wall=$(printf '%s\n' "${times[@]}" | cut -d' ' -f1 | median)
cpu=$(printf '%s\n' "${times[@]}" | cut -d' ' -f2 | median)
range=$(printf '%s\n' "${times[@]}" | cut -d' ' -f1 | sort -n | sed -n '1p;$p' | tr '\n' ' ')
echo "first paint: median $wall ms over $runs runs (fastest, slowest: $range ms; target < 200 ms)"
echo "processor time used by then: median $cpu ms"
awk -v w="$wall" 'BEGIN { exit (w < 200) ? 0 : 1 }'
