// The spectrum component's per-frame work. One frame is made every 800
// samples (10 a second): the 2048-point FFT with its window, the power, the
// 5-frame average, the block medians of the noise floor and the scaling of
// 1025 bins to 0..255.
#include "BeaconSignalModel.h"
#include "Resampler.h"
#include "SignalAnalyser.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <random>
#include <vector>

using namespace beacons;

namespace {

std::vector<float> noise(std::size_t n, double rms) {
    std::mt19937_64 rng(1);
    std::normal_distribution<double> g(0.0, rms);
    std::vector<float> v(n);
    for (auto& s : v)
        s = float(g(rng));
    return v;
}

} // namespace

// FFT plus scaling per frame: what the component does ten times a second.
void BM_SpectrumFrame(benchmark::State& state) {
    SignalAnalyser a;
    const std::vector<float> window = noise(SignalAnalyser::kFftSize * 8, 0.05);
    std::size_t offset = 0;
    for (auto _ : state) {
        a.computeFrame(window.data() + offset);
        benchmark::DoNotOptimize(a.bins().data());
        offset = (offset + 800) % (window.size() - SignalAnalyser::kFftSize);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SpectrumFrame);

// The bare transform for comparison: FFTW r2c, 2048 points, double.
void BM_FftwOnly(benchmark::State& state) {
    double* in = fftw_alloc_real(SignalAnalyser::kFftSize);
    fftw_complex* out = fftw_alloc_complex(SignalAnalyser::kBinCount);
    fftw_plan plan = fftw_plan_dft_r2c_1d(SignalAnalyser::kFftSize, in, out, FFTW_MEASURE);
    const std::vector<float> x = noise(SignalAnalyser::kFftSize, 0.05);
    for (int i = 0; i < SignalAnalyser::kFftSize; ++i)
        in[i] = x[static_cast<std::size_t>(i)];
    for (auto _ : state) {
        fftw_execute(plan);
        benchmark::DoNotOptimize(out[5][0]);
    }
    fftw_destroy_plan(plan);
    fftw_free(out);
    fftw_free(in);
}
BENCHMARK(BM_FftwOnly);

// One second of audio through feed(): 10 frames plus the sample ring.
void BM_FeedOneSecond(benchmark::State& state) {
    SignalAnalyser a;
    const std::vector<float> x = noise(8000, 0.05);
    for (auto _ : state) {
        const int frames = a.feed(x.data(), x.size());
        benchmark::DoNotOptimize(frames);
    }
}
BENCHMARK(BM_FeedOneSecond)->Unit(benchmark::kMicrosecond);

// Planning an analyser (FFTW_MEASURE once per process, then from wisdom).
void BM_AnalyserConstruction(benchmark::State& state) {
    for (auto _ : state) {
        SignalAnalyser a;
        benchmark::DoNotOptimize(&a);
    }
}
BENCHMARK(BM_AnalyserConstruction)->Unit(benchmark::kMicrosecond);

// 100 ms of a 48000 Hz sound card converted to 8000 Hz.
void BM_Resample48kBlock(benchmark::State& state) {
    Resampler r(48000, 8000);
    const std::vector<float> x = noise(4800, 0.05);
    std::vector<float> out;
    for (auto _ : state) {
        out.clear();
        r.process(x.data(), x.size(), out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Resample48kBlock)->Unit(benchmark::kMicrosecond);

// 100 ms of a 44100 Hz sound card converted to 8000 Hz.
void BM_Resample44k1Block(benchmark::State& state) {
    Resampler r(44100, 8000);
    const std::vector<float> x = noise(4410, 0.05);
    std::vector<float> out;
    for (auto _ : state) {
        out.clear();
        r.process(x.data(), x.size(), out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Resample44k1Block)->Unit(benchmark::kMicrosecond);

// 100 ms of the simulated receiver during a dash.
void BM_SimulatedReceiverBlock(benchmark::State& state) {
    BeaconSignalModel::Options o;
    o.fixedLevelDb = 20;
    BeaconSignalModel m(o);
    const QDateTime t(QDate(2024, 6, 1), QTime(12, 0, 3, 500));
    std::vector<float> out(800);
    for (auto _ : state) {
        m.render(out.data(), 800, t, 14100000 - 800);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_SimulatedReceiverBlock)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
