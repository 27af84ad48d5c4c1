# shellcheck shell=sh
# A PulseAudio daemon of a test's own, sourced by the capture test scripts:
# own HOME and XDG_RUNTIME_DIR in a temporary folder, no autospawn, no idle
# exit, no shared memory. Sets tmp (the folder) and daemon (its pid); the
# daemon is stopped and the folder removed at exit.

# pulse_require TOOL... -> exit 77 (skipped) when one is not installed
pulse_require() {
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "SKIP: $tool is not installed"
            exit 77
        fi
    done
}

pulse_cleanup() {
    if [ -n "$daemon" ]; then
        kill "$daemon" 2>/dev/null
        i=0
        while kill -0 "$daemon" 2>/dev/null && [ $i -lt 50 ]; do
            sleep 0.1
            i=$((i + 1))
        done
        kill -9 "$daemon" 2>/dev/null
    fi
    rm -rf "$tmp"
}

# pulse_start NAME < MODULES -> the daemon up with the configuration lines
# read from standard input after its own socket, the environment set for
# its clients
pulse_start() {
    tmp=$(mktemp -d "${TMPDIR:-/tmp}/beacons-$1.XXXXXX")
    daemon=""
    trap pulse_cleanup EXIT
    trap 'exit 130' INT TERM
    mkdir -p "$tmp/run" "$tmp/home"
    chmod 700 "$tmp/run"
    {
        echo "load-module module-native-protocol-unix auth-anonymous=1 socket=$tmp/run/native"
        cat
    } >"$tmp/default.pa"
    printf 'autospawn = no\nenable-shm = no\n' >"$tmp/client.conf"

    export HOME="$tmp/home"
    export XDG_RUNTIME_DIR="$tmp/run"
    export PULSE_CLIENTCONFIG="$tmp/client.conf"
    export PULSE_SERVER="unix:$tmp/run/native"
    unset DBUS_SESSION_BUS_ADDRESS

    # Without shared memory: PulseAudio 16 aborts on a memfd block handed
    # between clients when several connect at once (its own assertion in
    # memblock.c).
    pulseaudio -n -F "$tmp/default.pa" --daemonize=no --exit-idle-time=-1 --disallow-exit \
        --disable-shm=yes --use-pid-file=no --log-target=file:"$tmp/pulse.log" &
    daemon=$!

    i=0
    until pactl info >/dev/null 2>&1; do
        i=$((i + 1))
        if [ $i -gt 100 ] || ! kill -0 "$daemon" 2>/dev/null; then
            echo "FAIL: the PulseAudio daemon did not come up"
            cat "$tmp/pulse.log" 2>/dev/null
            exit 1
        fi
        sleep 0.1
    done
    echo "PulseAudio $(pactl info | sed -n 's/^Server Version: //p') up as pid $daemon"
    pactl list short sources
}
