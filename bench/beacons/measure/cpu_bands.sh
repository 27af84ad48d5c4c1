#!/usr/bin/env bash
# CPU use of the running program with a receiver per band: five sound card
# receivers on three inputs of a PulseAudio daemon of its own (the left and
# right channels of two stereo null sinks and a mono one), each fed white
# noise at 8000 Hz, the World tab showing, under Xvfb.
#
#   bench/beacons/measure/cpu_bands.sh BUILD_DIR [seconds=120] [display=:78] [settle=20]
#
# Prints the program's own process as % of one core over `seconds` of wall
# time after `settle` seconds, its busiest threads, and the same with its live
# descendant processes (the browser engine's helpers) added.
set -euo pipefail
build=$(cd "${1:?usage: cpu_bands.sh BUILD_DIR [seconds] [display] [settle]}" && pwd)
seconds=${2:-120}
display=${3:-:78}
settle=${4:-20}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
for tool in pulseaudio pactl pacat sox xdotool; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done

hz=$(getconf CLK_TCK)
start_xvfb "$display"

pulse=$tmp_root/pulse
mkdir -p "$pulse/run"
chmod 700 "$pulse/run"
cat >"$pulse/default.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$pulse/run/native
load-module module-null-sink sink_name=bands_ab rate=8000 channels=2 format=s16le sink_properties=device.description=BandsSinkAB
load-module module-remap-source source_name=bands_ab_in master=bands_ab.monitor channels=2 source_properties=device.description=BeaconsBandsAB
load-module module-null-sink sink_name=bands_cd rate=8000 channels=2 format=s16le sink_properties=device.description=BandsSinkCD
load-module module-remap-source source_name=bands_cd_in master=bands_cd.monitor channels=2 source_properties=device.description=BeaconsBandsCD
load-module module-null-sink sink_name=bands_e rate=8000 channels=1 format=s16le sink_properties=device.description=BandsSinkE
load-module module-remap-source source_name=bands_e_in master=bands_e.monitor source_properties=device.description=BeaconsBandE
PA
printf 'autospawn = no\nenable-shm = no\n' >"$pulse/client.conf"
export PULSE_CLIENTCONFIG=$pulse/client.conf PULSE_SERVER=unix:$pulse/run/native
pulseaudio -n -F "$pulse/default.pa" --daemonize=no --exit-idle-time=-1 --disallow-exit \
    --disable-shm=yes --use-pid-file=no --log-target=file:"$pulse/pulse.log" &
remember $!
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done

feed() { # sink channels
    sox -q -n -r 8000 -c "$2" -b 16 -e signed -t raw - synth $((seconds + settle + 60)) \
        whitenoise vol 0.05 | pacat --device="$1" --raw --rate=8000 --channels="$2" \
        --format=s16le &
    remember $!
}
feed bands_ab 2
feed bands_cd 2
feed bands_e 1

run_env=$(fresh_env bands)
home=$(sed -n 's/.*HOME=\([^ ]*\).*/\1/p' <<<"$run_env")
mkdir -p "$home/.config/Beacons"
cat >"$home/.config/Beacons/Beacons.conf" <<INI
[Properties]
ReceiverMode=bands
BandInput14=Left channel:BeaconsBandsAB
BandInput18=Right channel:BeaconsBandsAB
BandInput21=Left channel:BeaconsBandsCD
BandInput24=Right channel:BeaconsBandsCD
BandInput28=BeaconsBandE
INI
# shellcheck disable=SC2086
env $run_env PULSE_SERVER="$PULSE_SERVER" PULSE_CLIENTCONFIG="$PULSE_CLIENTCONFIG" \
    env -C "$build/run" ./Beacons >"$tmp_root/bands.log" 2>&1 &
pid=$!
remember "$pid"
sleep 5
wid=$(xdotool search --onlyvisible --pid "$pid" --name '^Beacons' | head -1)
eval "$(xdotool getwindowgeometry --shell "$wid")"
xdotool mousemove $((X + 34)) $((Y + 31)) click 1
sleep "$settle"
main0=$(cpu_ticks "$pid")
thread_ticks "$pid" >"$tmp_root/threads0"
declare -A kids0=()
for k in $(descendants "$pid"); do kids0[$k]=$(cpu_ticks "$k"); done
t0=$(date +%s.%N)
sleep "$seconds"
main1=$(cpu_ticks "$pid")
thread_ticks "$pid" >"$tmp_root/threads1"
t1=$(date +%s.%N)
[[ -n "$main1" ]] || { echo "the program is not running: $(tail -3 "$tmp_root/bands.log")"; exit 1; }
kids=0
for k in $(descendants "$pid"); do
    now=$(cpu_ticks "$k")
    [[ -z "$now" || -z "${kids0[$k]:-}" ]] && continue
    kids=$((kids + now - ${kids0[$k]}))
done
if [[ -n "${SCREENSHOT:-}" ]]; then
    import -window root "$SCREENSHOT"
fi
awk -v m0="$main0" -v m1="$main1" -v k="$kids" -v t0="$t0" -v t1="$t1" -v hz="$hz" 'BEGIN {
    wall = t1 - t0
    printf "five receivers: %.1f s wall; Beacons %.3f s CPU = %.2f %% of one core; " \
           "with descendants %.2f %%; load %s\n", wall, (m1 - m0) / hz,
           100 * (m1 - m0) / hz / wall, 100 * (m1 - m0 + k) / hz / wall, ENVIRON["LOAD"] }'
awk -v hz="$hz" 'NR == FNR { before[$1] = $2; next }
    { d = $2 - before[$1]; if (d > 0) printf "%d %s(%s) %.2f s\n", d, $3, $1, d / hz }' \
    "$tmp_root/threads0" "$tmp_root/threads1" | sort -rn | head -6 | cut -d' ' -f2- |
    awk '{ printf "    thread %s\n", $0 }'
remember $(descendants "$pid")
