#!/bin/sh
# Several sound card inputs at once: starts a PulseAudio daemon of its own (as
# pulse_capture_test.sh does) with three null sinks at 8000 Hz, two stereo and
# one mono, whose monitors are remapped to ordinary sources (Qt Multimedia
# hides monitor sources), then runs the test binary given as $1, which plays
# a band into each channel, and at last kills the daemon (BEACONS_PULSE_PID)
# to see every receiver stop cleanly. Stops the daemon at the end. Exit 77 (skipped)
# when pulseaudio, pactl or paplay is missing. Ends by itself within about 90 s.
set -u
bin=$1
for tool in pulseaudio pactl paplay; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is not installed"
        exit 77
    fi
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/beacons-bands.XXXXXX")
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
load-module module-null-sink sink_name=bands_ab rate=8000 channels=2 format=s16le sink_properties=device.description=BandsSinkAB
load-module module-remap-source source_name=bands_ab_in master=bands_ab.monitor channels=2 source_properties=device.description=BeaconsBandsAB
load-module module-null-sink sink_name=bands_cd rate=8000 channels=2 format=s16le sink_properties=device.description=BandsSinkCD
load-module module-remap-source source_name=bands_cd_in master=bands_cd.monitor channels=2 source_properties=device.description=BeaconsBandsCD
load-module module-null-sink sink_name=bands_e rate=8000 channels=1 format=s16le sink_properties=device.description=BandsSinkE
load-module module-remap-source source_name=bands_e_in master=bands_e.monitor source_properties=device.description=BeaconsBandE
set-default-source bands_e_in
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
pactl list short sources

BEACONS_PULSE_PID=$daemon BEACONS_SINK_AB=bands_ab BEACONS_SINK_CD=bands_cd BEACONS_SINK_E=bands_e \
BEACONS_INPUT_AB=BeaconsBandsAB BEACONS_INPUT_CD=BeaconsBandsCD BEACONS_INPUT_E=BeaconsBandE \
    timeout -k 3 80 "$bin"
rc=$?
if [ $rc -ne 0 ]; then
    echo "bands capture test exit status $rc; PulseAudio log:"
    tail -n 40 "$tmp/pulse.log"
fi
exit $rc
