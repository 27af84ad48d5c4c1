#!/usr/bin/env bash
# CPU use of the running program with the simulated receiver, under Xvfb.
#
#   bench/beacons/measure/cpu_use.sh BUILD_DIR [runs=3] [seconds=60] [display=:77] [settle=10]
#                                    [program=Beacons] [tab=Setup]
#
# Each run starts BUILD_DIR/run/<program> (the program; beacons_without_browser
# for the program without its browser pane) from its working folder with fresh
# settings (new HOME) and a new XDG_RUNTIME_DIR (no sound server, so no audio
# input and the simulated receiver), with tab=World clicks the World tab as a
# user would (xdotool), waits `settle` seconds, then reads
# utime + stime from /proc/<pid>/stat at the start and the end of `seconds`
# of wall time. Printed per run: the program's own process as % of one core,
# and the same with its live descendant processes (the browser engine's
# helpers) added, with the load average before and after, and the program's
# threads that used CPU in the interval, busiest first. The program is
# stopped after each run, Xvfb at the end.
set -euo pipefail
build=$(cd "${1:?usage: cpu_use.sh BUILD_DIR [runs] [seconds] [display] [settle]}" && pwd)
runs=${2:-3}
seconds=${3:-60}
display=${4:-:77}
settle=${5:-10}
program=${6:-Beacons}
tab=${7:-Setup}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

hz=$(getconf CLK_TCK)
start_xvfb "$display"
echo "program: $build/run/$program, display $display, $(nproc) cores, CLK_TCK $hz"
for run in $(seq "$runs"); do
    # shellcheck disable=SC2046
    env $(fresh_env "cpu$run") env -C "$build/run" "./$program" \
        >"$tmp_root/cpu$run.log" 2>&1 &
    pid=$!
    remember "$pid"
    if [[ "$tab" == World ]]; then
        sleep 5
        # The World tab lies 34, 31 pixels into the window (its first tab).
        wid=$(DISPLAY=$display xdotool search --onlyvisible --pid "$pid" --name '^Beacons' | head -1)
        eval "$(DISPLAY=$display xdotool getwindowgeometry --shell "$wid")"
        DISPLAY=$display xdotool mousemove $((X + 34)) $((Y + 31)) click 1
    fi
    sleep "$settle"
    load_before=$(cut -d' ' -f1-3 /proc/loadavg)
    main0=$(cpu_ticks "$pid")
    thread_ticks "$pid" >"$tmp_root/threads0"
    declare -A kids0=()
    for k in $(descendants "$pid"); do kids0[$k]=$(cpu_ticks "$k"); done
    t0=$(date +%s.%N)
    sleep "$seconds"
    main1=$(cpu_ticks "$pid")
    thread_ticks "$pid" >"$tmp_root/threads1"
    t1=$(date +%s.%N)
    load_after=$(cut -d' ' -f1-3 /proc/loadavg)
    if [[ -z "$main0" || -z "$main1" ]]; then
        echo "run $run: the program is not running (log: $(tail -3 "$tmp_root/cpu$run.log"))"
        exit 1
    fi
    kids_ticks=0
    kid_names=""
    for k in $(descendants "$pid"); do
        now=$(cpu_ticks "$k")
        [[ -z "$now" ]] && continue
        kids_ticks=$((kids_ticks + now - ${kids0[$k]:-0}))
        kid_names+="$(cat "/proc/$k/comm" 2>/dev/null) "
    done
    unset kids0
    awk -v r="$run" -v m0="$main0" -v m1="$main1" -v k="$kids_ticks" -v t0="$t0" -v t1="$t1" \
        -v hz="$hz" -v p="$program" -v lb="$load_before" -v la="$load_after" -v kn="$kid_names" 'BEGIN {
        wall = t1 - t0
        printf "run %d: %.1f s wall; %s %.3f s CPU = %.2f %% of one core; " \
               "with descendants (%s) %.3f s = %.2f %%; load before %s, after %s\n",
               r, wall, p, (m1 - m0) / hz, 100 * (m1 - m0) / hz / wall, kn,
               (m1 - m0 + k) / hz, 100 * (m1 - m0 + k) / hz / wall, lb, la }'
    # The program's threads that used CPU in the interval, busiest first.
    awk -v hz="$hz" 'NR == FNR { before[$1] = $2; next }
        { d = $2 - before[$1]; if (d > 0) printf "%d %s(%s) %.2f s\n", d, $3, $1, d / hz }' \
        "$tmp_root/threads0" "$tmp_root/threads1" | sort -rn | cut -d' ' -f2- |
        awk '{ printf "    thread %s\n", $0 }'
    # shellcheck disable=SC2046
    remember $(descendants "$pid")
    stop_started
    wait "$pid" 2>/dev/null || true
done
