#pragma once
// The signal path of the spectrum component, without widgets or Qt: audio at
// 8000 samples/s mono in, one spectrum of 1025 bins (0 to 4000 Hz, 3.90625 Hz
// apart) out every `hop` samples, each bin scaled to 0..255 against a tracked
// noise floor.
//
// Transform. A 2048-point real FFT (FFTW3, double precision, planned once per
// analyser with FFTW_ESTIMATE: FFTW_MEASURE cost about 440 ms of start-up
// here and found no faster plan) of the last 2048 samples times a periodic
// Hann window. Bin k lies at k * 8000 / 2048 = k * 3.90625 Hz.
//
// Smoothing. The value shown for a bin is the mean of the bin's power over the
// last kAverageFrames transforms (5 frames at hop 800 span 656 ms of audio).
// That averages the noise (the noise power of one bin behaves like a Gamma
// variable with about 4.2 degrees of freedom instead of an exponential one),
// so plain noise stays inside its band of values below, while a one-second
// dash still shows at full height.
//
// Noise floor. The bins are split into 16 blocks of 64 bins (250 Hz). For each
// block the median of the smoothed powers is taken and divided by 0.92 (the
// median-to-mean ratio of the smoothed noise), which gives the mean noise
// power of a bin there; a few carrier bins in a block hardly move its median.
// The floor of each block is tracked in dB with a first-order filter
// (alpha = 0.05 per frame, about 2 s at 10 frames/s; faster while the
// analyser has seen fewer than 20 frames; and alpha = 0.5 from the moment the
// estimate is more than 6 dB away until the floor is within 1 dB of it, so
// that a new noise level - silence turning into receiver noise, a band
// change, a gain change - is followed within about a second), and interpolated linearly (in power)
// between block centres, so a receiver's audio pass band (coloured noise) is followed.
//
// Scale. With x = smoothed power / floor and r = 10 log10 x (dB above the mean
// bin noise):
//   r <= 4 dB       value = 30 + 20 x / 10^0.4      (noise: 30 to 50, 38 on average)
//   4 < r <= 7 dB   value = 50 + 50 (r - 4) / 3     (50 to 100)
//   r > 7 dB        value = 100 + 4 (r - 7)         (+10 dB: 112, +20: 152, +30: 192)
// rounded to the nearest integer and clamped to 0..255. So plain bin noise
// renders 30 to 50 (black in the built-in colour map, where 0 to 50 is black;
// about 1 % of noise values reach into 51..99, blue), a carrier whose peak
// bin is 10 dB above the mean bin noise renders about 112 (the noise riding on
// it moves it by a few units; it stays at 100 or more), and the four beacon
// dashes, 10 dB apart, stay apart up to about +45 dB, where the scale
// reaches 255.

#include "SpectrumBins.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace beacons {

class SignalAnalyser {
public:
    // The spectrum's shape comes from SpectrumBins.h; the transform follows it.
    static constexpr int kSampleRate = kAnalyserSampleRateHz;   // 8000
    static constexpr int kBinCount = kSpectrumBins;             // 1025: 0 Hz to 4000 Hz
    static constexpr int kFftSize = 2 * (kBinCount - 1);        // 2048
    static constexpr double kBinWidthHz = beacons::kBinWidthHz; // 3.90625
    static constexpr int kDefaultHop = 800;                     // 100 ms: 10 spectra per second
    static constexpr int kMaxHop = 1024;
    static constexpr int kAverageFrames = 5;
    static constexpr int kFloorBlockSize = 64;
    static constexpr int kFloorBlocks = (kBinCount - 1) / kFloorBlockSize; // 16
    static constexpr double kMedianToMean = 0.92;
    static constexpr double kFloorAlpha = 0.05;
    static constexpr double kFloorJumpDb = 6.0;
    static constexpr double kFloorJumpAlpha = 0.5;
    static constexpr double kFloorSettledDb = 1.0;

    using Bins = SpectrumArray;

    // hop: samples between spectra, 1 to kMaxHop (clamped).
    explicit SignalAnalyser(int hop = kDefaultHop);
    ~SignalAnalyser();
    SignalAnalyser(const SignalAnalyser&) = delete;
    SignalAnalyser& operator=(const SignalAnalyser&) = delete;

    int hop() const { return hop_; }

    // Appends samples (8000 Hz, mono, nominally -1..1). Every time a hop is
    // complete and at least kFftSize samples have been seen, a new spectrum is
    // computed and onFrame (if set) is called with it in place. Returns the
    // number of spectra computed.
    int feed(const float* samples, std::size_t count,
             const std::function<void()>& onFrame = std::function<void()>());

    // Computes one spectrum from exactly kFftSize samples, oldest first, as
    // feed does; used by feed and by the benchmark.
    void computeFrame(const float* window);

    // The current spectrum, scaled 0..255 (all 0 before the first frame).
    const Bins& bins() const { return bins_; }
    // Smoothed power and tracked floor (mean noise power) per bin, linear,
    // in squared FFT units (for tests and diagnostics).
    const std::vector<double>& smoothedPower() const { return smoothed_; }
    const std::vector<double>& floorPower() const { return floor_; }
    long long framesComputed() const { return frames_; }

    // Forgets all audio, smoothing and floor.
    void reset();

    // The scale above: value for a smoothed power `ratio` times the floor.
    static int32_t scaleValue(double ratio);

private:
    struct Fft;
    int hop_;
    std::unique_ptr<Fft> fft_;
    std::vector<double> window_;
    std::vector<float> ring_; // the last kFftSize samples, circular
    std::size_t ringPos_ = 0;
    long long seen_ = 0;                       // samples fed in total
    int sinceFrame_ = 0;                       // samples since the last frame
    std::vector<std::vector<double>> history_; // power of the last kAverageFrames frames
    int historyPos_ = 0;
    int historyFill_ = 0;
    std::vector<double> smoothed_;
    std::vector<double> floor_;
    std::array<double, kFloorBlocks> blockFloorDb_{};
    std::array<bool, kFloorBlocks> fastTracking_{};
    std::vector<double> scratch_;
    std::vector<float> linear_;
    long long frames_ = 0;
    Bins bins_{};
};

} // namespace beacons
