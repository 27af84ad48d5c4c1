#!/bin/sh
# The real capture path: starts a PulseAudio daemon of its own (own HOME and
# XDG_RUNTIME_DIR in a temporary folder, no autospawn, no idle exit) with a
# null sink at 8000 Hz mono whose monitor is remapped to an ordinary source
# (Qt Multimedia hides monitor sources) and made the default source, then
# runs the capture test binary given as $1, which plays a tone into the sink
# with paplay once the component has delivered its first samples. Stops the
# daemon at the end. Exit 77 (skipped) when pulseaudio, pactl, paplay or sox
# is missing. Ends by itself within about 60 s.
set -u
bin=$1
for tool in pulseaudio pactl paplay sox; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is not installed"
        exit 77
    fi
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/beacons-pulse.XXXXXX")
daemon=""
cleanup() {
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
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$tmp/run" "$tmp/home"
chmod 700 "$tmp/run"
cat > "$tmp/default.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$tmp/run/native
load-module module-null-sink sink_name=beacons_sink rate=8000 channels=1 format=s16le sink_properties=device.description=BeaconsTestSink
load-module module-remap-source source_name=beacons_in master=beacons_sink.monitor source_properties=device.description=BeaconsTestInput
set-default-sink beacons_sink
set-default-source beacons_in
PA
cat > "$tmp/client.conf" <<PA
autospawn = no
enable-shm = no
PA

export HOME="$tmp/home"
export XDG_RUNTIME_DIR="$tmp/run"
export PULSE_CLIENTCONFIG="$tmp/client.conf"
export PULSE_SERVER="unix:$tmp/run/native"
unset DBUS_SESSION_BUS_ADDRESS

# Without shared memory: PulseAudio 16 aborts on a memfd block handed between
# clients when several connect at once (its own assertion in memblock.c).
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

# A 1000 Hz tone in white noise, 12 s (the test stops paplay when it is done).
sox -n -r 8000 -c 1 -b 16 "$tmp/noise.wav" synth 12 whitenoise vol 0.02 || exit 1
sox -n -r 8000 -c 1 -b 16 "$tmp/sine.wav" synth 12 sine 1000 vol 0.02 || exit 1
sox -m -v 1 "$tmp/noise.wav" -v 1 "$tmp/sine.wav" "$tmp/tone.wav" || exit 1

BEACONS_TONE_WAV="$tmp/tone.wav" BEACONS_TONE_HZ=1000 BEACONS_SINK=beacons_sink \
BEACONS_INPUT=BeaconsTestInput QT_QPA_PLATFORM=offscreen \
    timeout -k 3 40 "$bin"
rc=$?
if [ $rc -ne 0 ]; then
    echo "capture test exit status $rc; PulseAudio log:"
    tail -n 40 "$tmp/pulse.log"
fi
exit $rc
