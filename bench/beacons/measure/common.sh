# shellcheck shell=bash
# Shared by cpu_use.sh and startup.sh: a private Xvfb display and fresh
# per-run settings folders. Source it; call start_xvfb first and cleanup at
# the end (it is also set as the EXIT trap).

tmp_root=$(mktemp -d /tmp/beacons-measure.XXXXXX)

# The browser engine refuses to start its sandbox as root and then ends the
# program; as root, run it without (as the program's tests do).
if [[ $EUID == 0 ]]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi
xvfb_pid=""
started=() # "pid:starttime" of the processes started here, for cleanup

# start_time PID -> field 22 of /proc/PID/stat (empty when it is gone)
start_time() {
    awk '{ s = $0; sub(/^.*\) /, "", s); split(s, f, " "); print f[20] }' \
        "/proc/$1/stat" 2>/dev/null || true
}

# remember PID... -> noted for stop_started
remember() {
    local pid
    for pid in "$@"; do
        started+=("$pid:$(start_time "$pid")")
    done
}

# Stops every remembered process that still runs (the same pid and start
# time): TERM, up to 10 s, then KILL.
stop_started() {
    local entry pid alive _
    for entry in "${started[@]}"; do
        pid=${entry%%:*}
        if [[ "$(start_time "$pid")" == "${entry#*:}" ]]; then
            kill -TERM "$pid" 2>/dev/null || true
        fi
    done
    for _ in $(seq 100); do
        alive=0
        for entry in "${started[@]}"; do
            pid=${entry%%:*}
            [[ "$(start_time "$pid")" == "${entry#*:}" ]] && alive=1
        done
        [[ $alive == 0 ]] && break
        sleep 0.1
    done
    for entry in "${started[@]}"; do
        pid=${entry%%:*}
        if [[ "$(start_time "$pid")" == "${entry#*:}" ]]; then
            kill -KILL "$pid" 2>/dev/null || true
        fi
    done
    started=()
}

cleanup() {
    stop_started
    if [[ -n "$xvfb_pid" ]]; then
        kill -TERM "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$tmp_root"
}
trap cleanup EXIT

# start_xvfb :77  -> sets DISPLAY for what follows
start_xvfb() {
    local display=$1 n=${1#:}
    if [[ -e /tmp/.X$n-lock ]]; then
        echo "display $display is in use (/tmp/.X$n-lock); choose another" >&2
        exit 1
    fi
    Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >"$tmp_root/xvfb.log" 2>&1 &
    xvfb_pid=$!
    local _
    for _ in $(seq 50); do
        if xdpyinfo -display "$display" >/dev/null 2>&1; then
            export DISPLAY=$display
            return 0
        fi
        sleep 0.1
    done
    echo "Xvfb on $display did not come up" >&2
    exit 1
}

# fresh_env NAME -> prints an env(1) argument list: a new HOME and
# XDG_RUNTIME_DIR (so fresh settings and no sound server), no other XDG dirs
fresh_env() {
    local home=$tmp_root/$1/home runtime=$tmp_root/$1/runtime
    mkdir -p "$home" "$runtime"
    chmod 700 "$runtime"
    echo "-u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME" \
        "HOME=$home XDG_RUNTIME_DIR=$runtime"
}

# utime + stime of a process in clock ticks (empty when it is gone)
cpu_ticks() {
    awk '{ s = $0; sub(/^.*\) /, "", s); split(s, f, " "); print f[12] + f[13] }' \
        "/proc/$1/stat" 2>/dev/null || true
}

# descendants PID -> the pids of all live descendants of PID
# (One listing from ps: reading /proc/*/stat file by file lost every helper
# whenever some unrelated process ended during the reading.)
descendants() {
    ps -e -o pid=,ppid= | awk -v root="$1" '
        { parent[$1] = $2 }
        END {
            for (p in parent) {
                q = parent[p]
                while (q != "" && q != root && q > 1) q = parent[q]
                if (q == root) print p
            }
        }'
}

# thread_ticks PID -> one line per thread: tid, utime + stime (ticks), name
thread_ticks() {
    local task
    for task in /proc/"$1"/task/*; do
        awk -v tid="${task##*/}" '{ s = $0; n = $0; sub(/^.*\) /, "", s); sub(/^[^(]*\(/, "", n);
            sub(/\) [^)]*$/, "", n); gsub(/ /, "_", n); split(s, f, " ");
            print tid, f[12] + f[13], n }' "$task/stat" 2>/dev/null || true
    done
}
