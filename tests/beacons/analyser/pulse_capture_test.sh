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
. "$(dirname "$0")/pulse_daemon.sh"
pulse_require pulseaudio pactl paplay sox
pulse_start pulse <<PA
load-module module-null-sink sink_name=beacons_sink rate=8000 channels=1 format=s16le sink_properties=device.description=BeaconsTestSink
load-module module-remap-source source_name=beacons_in master=beacons_sink.monitor source_properties=device.description=BeaconsTestInput
set-default-sink beacons_sink
set-default-source beacons_in
PA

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
