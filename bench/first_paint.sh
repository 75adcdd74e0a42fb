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

printf '%s\n' "${times[@]}" | sort -n | awk -v target=200 '
  { t[NR] = $1; cpu[NR] = $2 }
  END {
    median = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
    n = asort(cpu)
    cpuMedian = (n % 2) ? cpu[(n + 1) / 2] : (cpu[n / 2] + cpu[n / 2 + 1]) / 2
    printf "first paint: median %.1f ms, min %.1f ms, max %.1f ms over %d runs (target < %d ms)\n",
           median, t[1], t[NR], NR, target
    printf "processor time used by then: median %.0f ms\n", cpuMedian
    exit (median < target) ? 0 : 1
  }'
