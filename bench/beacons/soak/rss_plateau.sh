#!/usr/bin/env bash
# Whether the running program's resident memory stays flat after warm-up: runs
# bench/beacons/measure/memory_growth.sh (the program under Xvfb with fresh settings and
# the simulated receiver, the tab given shown) and reads its samples back.
#
#   bench/beacons/soak/rss_plateau.sh BUILD_DIR [seconds=28800] [interval=60]
#                                     [warmup=1800] [tab=World] [display=:79]
#
# tab: World clicks the World tab; any other value leaves the window as it starts
# (the Setup tab). Prints memory_growth.sh's table, then for the samples taken at or
# after `warmup` seconds: their number, the lowest and highest resident memory of the
# program itself, the spread (highest - lowest) and the least-squares slope in MB per
# hour. The goal is a spread within 2 MB (+-1 MB) from 30 minutes on; a slope
# measured over a short run only says which way the memory is heading. The whole
# table is also kept in rss_plateau-<tab>-<date>.log in the current folder.
set -euo pipefail
build=${1:?usage: rss_plateau.sh BUILD_DIR [seconds] [interval] [warmup] [tab] [display]}
seconds=${2:-28800}
interval=${3:-60}
warmup=${4:-1800}
tab=${5:-World}
display=${6:-:79}
here=$(cd "$(dirname "$0")" && pwd)
log=rss_plateau-$tab-$(date -u +%Y%m%dT%H%M%SZ).log

bash "$here/../measure/memory_growth.sh" "$build" "$seconds" "$interval" "$display" "$tab" |
    tee "$log"

# Table rows: t/s RSS/MB +helpers/MB CPU/% load...
awk -v warmup="$warmup" '
    $1 ~ /^[0-9]+$/ && NF >= 4 && $1 + 0 >= warmup + 0 {
        t = $1 / 3600; r = $2
        n++; st += t; sr += r; stt += t * t; str += t * r
        if (n == 1 || r < lo) lo = r
        if (n == 1 || r > hi) hi = r
    }
    END {
        if (n < 2) { print "fewer than two samples after the warm-up"; exit 1 }
        slope = (n * str - st * sr) / (n * stt - st * st)
        printf "after %d s: %d samples, RSS %.1f to %.1f MB, spread %.2f MB, " \
               "slope %+.2f MB/hour\n", warmup, n, lo, hi, hi - lo, slope
    }' "$log"
