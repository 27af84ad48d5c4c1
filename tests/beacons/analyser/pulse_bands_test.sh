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
. "$(dirname "$0")/pulse_daemon.sh"
pulse_require pulseaudio pactl paplay
pulse_start bands <<PA
load-module module-null-sink sink_name=bands_ab rate=8000 channels=2 format=s16le sink_properties=device.description=BandsSinkAB
load-module module-remap-source source_name=bands_ab_in master=bands_ab.monitor channels=2 source_properties=device.description=BeaconsBandsAB
load-module module-null-sink sink_name=bands_cd rate=8000 channels=2 format=s16le sink_properties=device.description=BandsSinkCD
load-module module-remap-source source_name=bands_cd_in master=bands_cd.monitor channels=2 source_properties=device.description=BeaconsBandsCD
load-module module-null-sink sink_name=bands_e rate=8000 channels=1 format=s16le sink_properties=device.description=BandsSinkE
load-module module-remap-source source_name=bands_e_in master=bands_e.monitor source_properties=device.description=BeaconsBandE
set-default-source bands_e_in
PA

BEACONS_PULSE_PID=$daemon BEACONS_SINK_AB=bands_ab BEACONS_SINK_CD=bands_cd BEACONS_SINK_E=bands_e \
BEACONS_INPUT_AB=BeaconsBandsAB BEACONS_INPUT_CD=BeaconsBandsCD BEACONS_INPUT_E=BeaconsBandE \
    timeout -k 3 80 "$bin"
rc=$?
if [ $rc -ne 0 ]; then
    echo "bands capture test exit status $rc; PulseAudio log:"
    tail -n 40 "$tmp/pulse.log"
fi
exit $rc
