#!/usr/bin/env bash
# Start-up time to the first spectrum event against a bare Qt window, under
# the same Xvfb, each run with fresh settings (new HOME) and a new
# XDG_RUNTIME_DIR (no sound server: the simulated receiver).
#
#   bench/beacons/measure/startup.sh BUILD_DIR [runs=5] [display=:77]
#
# Runs BUILD_DIR/run/startup_bare_window (empty, and with one caption), the
# captioned one loading all the program's libraries, and
# BUILD_DIR/run/startup_to_spectrum in turn, `runs` times each, prints every
# run's line and then, per key, the median and the range (ms).
set -euo pipefail
build=$(cd "${1:?usage: startup.sh BUILD_DIR [runs] [display]}" && pwd)
runs=${2:-5}
display=${3:-:77}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

start_xvfb "$display"
echo "display $display, $(nproc) cores, load before: $(cut -d' ' -f1-3 /proc/loadavg)"
results=$tmp_root/results.txt
: >"$results"
for run in $(seq "$runs"); do
    for program in startup_bare_window "startup_bare_window --caption" \
        "startup_bare_window_all_libraries --caption" startup_to_spectrum; do
        name=${program// /}
        # shellcheck disable=SC2046,SC2086
        env $(fresh_env "$name$run") env -C "$build/run" timeout 60 ./$program \
            2>"$tmp_root/$name$run.err" | tee -a "$results"
    done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "median [min..max] of $runs runs, ms:"
awk '{
    for (i = 2; i <= NF; ++i) {
        split($i, kv, "=")
        if (kv[2] ~ /^[0-9.]+$/ && kv[1] != "simulated") {
            key = $1 " " kv[1]
            if (!(key in n)) order[++keys] = key
            v[key, ++n[key]] = kv[2] + 0
        }
    }
}
END {
    for (k = 1; k <= keys; ++k) {
        key = order[k]; m = n[key]
        for (i = 1; i <= m; ++i) a[i] = v[key, i]
        for (i = 2; i <= m; ++i) for (j = i; j > 1 && a[j-1] > a[j]; --j) { t = a[j]; a[j] = a[j-1]; a[j-1] = t }
        med = (m % 2) ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2
        printf "  %-45s %8.1f  [%.1f .. %.1f]\n", key, med, a[1], a[m]
    }
}' "$results"
