// The channelizer on 16 MS/s complex 16-bit input with all five bands: one
// core's throughput, and its ratio to real time (counter "x_real_time").
#include "Channelizer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

void BM_ChannelizerCs16FiveBands(benchmark::State& state) {
    const double rate = 16e6;
    const double centre = 21.15e6;
    beacons::Channelizer channelizer(rate, centre,
                                     {14.100e6, 18.110e6, 21.150e6, 24.930e6, 28.200e6}, 800);
    // A quarter of a second of noise, fed in device-sized pieces.
    const std::size_t count = 4000000;
    std::vector<std::int16_t> iq(2 * count);
    std::mt19937 random(7);
    std::normal_distribution<float> gauss(0.0f, 2000.0f);
    for (auto& v : iq)
        v = std::int16_t(std::lround(gauss(random)));
    const std::size_t piece = 131072;
    std::vector<std::vector<float>> audio;
    for (auto _ : state) {
        for (std::size_t at = 0; at < count; at += piece) {
            channelizer.feedCs16(iq.data() + 2 * at, std::min(piece, count - at), audio);
            for (auto& a : audio)
                a.clear();
        }
        benchmark::ClobberMemory();
    }
    const double samples = double(state.iterations()) * double(count);
    state.counters["samples_per_s"] = benchmark::Counter(samples, benchmark::Counter::kIsRate);
    state.counters["x_real_time"] = benchmark::Counter(samples / rate, benchmark::Counter::kIsRate);
    state.counters["fft_size"] = double(channelizer.fftSize());
    state.counters["step"] = double(channelizer.blockSamples());
}
BENCHMARK(BM_ChannelizerCs16FiveBands)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
