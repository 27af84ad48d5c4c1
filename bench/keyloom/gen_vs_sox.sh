#!/bin/sh
# Throughput of CWAVGENFILE (through keyloom-gen) against sox synthesising
# the same number of 16-bit mono samples at 44100 Hz into a WAV file, both
# timed as whole processes, best of RUNS runs each.
# Usage: gen_vs_sox.sh path/to/keyloom-gen [REPEATS] [RUNS]
set -eu
gen=$1
repeats=${2:-100}
runs=${3:-5}
command -v sox >/dev/null 2>&1 || { echo "sox is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rate=44100
unit=2646 # 20 words per minute: 60 ms
now() { date +%s%N; }

best() { # command...: prints the shortest wall time of $runs runs, ns
    shortest=""
    i=0
    while [ $i -lt "$runs" ]; do
        start=$(now)
        "$@"
        elapsed=$(( $(now) - start ))
        if [ -z "$shortest" ] || [ "$elapsed" -lt "$shortest" ]; then
            shortest=$elapsed
        fi
        i=$((i + 1))
    done
    echo "$shortest"
}

"$gen" "$work/k.wav" "cq cq de test k " $rate 16 1 700 $unit "$repeats"
samples=$(( ($(stat -c %s "$work/k.wav") - 44) / 2 ))

keyloom_ns=$(best "$gen" "$work/k.wav" "cq cq de test k " $rate 16 1 700 $unit "$repeats")
sox_ns=$(best sox -r $rate -c 1 -n -b 16 "$work/s.wav" synth "${samples}s" sine 700)
sox_samples=$(soxi -s "$work/s.wav")

awk -v n="$samples" -v sn="$sox_samples" -v k="$keyloom_ns" -v s="$sox_ns" 'BEGIN {
    printf "samples: keyloom-gen %d, sox %d\n", n, sn
    printf "keyloom-gen: %.3f s, %.1f Msamples/s\n", k / 1e9, n / k * 1e3
    printf "sox:         %.3f s, %.1f Msamples/s\n", s / 1e9, sn / s * 1e3
    printf "throughput ratio keyloom-gen / sox: %.2f\n", (n / k) / (sn / s)
}'
