#!/usr/bin/env bash
# Resident memory and CPU use of the running program over a long run, under
# Xvfb, with fresh settings and the simulated receiver (as cpu_use.sh).
#
#   bench/beacons/measure/memory_growth.sh BUILD_DIR [seconds=7200] [interval=600]
#                                          [display=:78] [tab=World] [program=Beacons]
#
# Starts BUILD_DIR/run/<program>, clicks the World tab (tab=World) as a user
# would, waits 20 s, then every `interval` seconds prints the elapsed time,
# the program's resident memory (VmRSS, and the same with its live
# descendants, the browser engine's helpers) and its own CPU use over that
# interval as % of one core. At the end it prints the growth between the
# first sample after the first interval and the last sample, and the CPU use
# over the whole run.
set -euo pipefail
build=$(cd "${1:?usage: memory_growth.sh BUILD_DIR [seconds] [interval] [display] [tab] [program]}" && pwd)
seconds=${2:-7200}
interval=${3:-600}
display=${4:-:78}
tab=${5:-World}
program=${6:-Beacons}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

hz=$(getconf CLK_TCK)

# rss_kb PID -> VmRSS in kB (empty when it is gone)
rss_kb() {
    awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null || true
}

start_xvfb "$display"
echo "program: $build/run/$program, display $display, $(nproc) cores, $seconds s, every $interval s"
# shellcheck disable=SC2046
env $(fresh_env mem) env -C "$build/run" "./$program" >"$tmp_root/mem.log" 2>&1 &
pid=$!
remember "$pid"
sleep 5
if [[ "$tab" == World ]]; then
    wid=$(xdotool search --onlyvisible --pid "$pid" --name '^Beacons' | head -1)
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    xdotool mousemove $((X + 34)) $((Y + 31)) click 1
fi
sleep 15

sample() { # -> "rss_kb rss_with_descendants_kb ticks"
    local own total k r
    own=$(rss_kb "$pid")
    [[ -z "$own" ]] && return 1
    total=$own
    for k in $(descendants "$pid"); do
        r=$(rss_kb "$k")
        total=$((total + ${r:-0}))
    done
    echo "$own $total $(cpu_ticks "$pid")"
}

read -r rss0 tot0 ticks0 < <(sample)
t0=$(date +%s.%N)
printf "%7s %10s %12s %8s  %s\n" "t/s" "RSS/MB" "+helpers/MB" "CPU/%" "load"
printf "%7d %10.1f %12.1f %8s  %s\n" 0 "$(bc -l <<<"$rss0/1024")" "$(bc -l <<<"$tot0/1024")" "-" \
    "$(cut -d' ' -f1-3 /proc/loadavg)"
first_rss=""
prev_ticks=$ticks0
prev_t=$t0
elapsed=0
while ((elapsed < seconds)); do
    sleep "$interval"
    if ! read -r rss tot ticks < <(sample); then
        echo "the program ended (log: $(tail -3 "$tmp_root/mem.log"))"
        exit 1
    fi
    t=$(date +%s.%N)
    elapsed=$(printf '%.0f' "$(bc -l <<<"$t - $t0")")
    cpu=$(bc -l <<<"100 * ($ticks - $prev_ticks) / $hz / ($t - $prev_t)")
    printf "%7d %10.1f %12.1f %8.2f  %s\n" "$elapsed" "$(bc -l <<<"$rss/1024")" \
        "$(bc -l <<<"$tot/1024")" "$cpu" "$(cut -d' ' -f1-3 /proc/loadavg)"
    [[ -z "$first_rss" ]] && first_rss=$rss
    prev_ticks=$ticks
    prev_t=$t
done
printf "RSS %.1f MB at start, %.1f MB after the first interval, %.1f MB at the end: " \
    "$(bc -l <<<"$rss0/1024")" "$(bc -l <<<"$first_rss/1024")" "$(bc -l <<<"$rss/1024")"
printf "%+.2f MB since the first interval; CPU over the run %.2f %% of one core\n" \
    "$(bc -l <<<"($rss - $first_rss)/1024")" \
    "$(bc -l <<<"100 * ($ticks - $ticks0) / $hz / ($t - $t0)")"
