#!/bin/sh
# Builds the libFuzzer harnesses with clang and runs each for a bounded time,
# starting from the seed files. Fails when a harness finds a crash.
# Usage: run_fuzzers.sh BUILD_DIR [SECONDS_PER_HARNESS]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$1
seconds=${2:-30}
command -v clang++ >/dev/null 2>&1 || { echo "SKIP: clang++ not installed"; exit 77; }

generator=""
command -v ninja >/dev/null 2>&1 && generator="-G Ninja"
# shellcheck disable=SC2086
cmake -S "$here" -B "$build" $generator -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j 2

for fuzzer in loc2bearing_fuzzer wave_reader_fuzzer; do
    corpus="$build/corpus/$fuzzer"
    mkdir -p "$corpus" "$build/artifacts"
    dict=""
    if [ -f "$here/${fuzzer%_fuzzer}.dict" ]; then
        dict="-dict=$here/${fuzzer%_fuzzer}.dict"
    fi
    echo "== $fuzzer for $seconds s"
    # shellcheck disable=SC2086
    "$build/$fuzzer" -max_total_time="$seconds" -print_final_stats=1 $dict \
        -artifact_prefix="$build/artifacts/$fuzzer-" "$corpus" "$here/seeds/$fuzzer"
done
