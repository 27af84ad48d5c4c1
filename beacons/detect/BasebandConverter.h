#pragma once
// Turns the receiver's audio (real, 8000 samples/s) into complex baseband
// around the analyser centre at 125 samples/s: the narrow stream in which the
// detector looks for a beacon's carrier within +-50 Hz of the centre.
//
// Path, sample exact whatever the block sizes fed:
//   mix       multiply sample n (counted from construction) by
//             exp(-i 2 pi centre n / 8000);
//   sinc^3    three 32-sample moving sums in cascade (94 taps), keeping every
//             32nd output: 250 samples/s. Its response at an offset f from
//             the centre is (sin(pi f / 250) / (32 sin(pi f / 8000)))^3:
//             -1.75 dB at 50 Hz, and everything that would fold into +-55 Hz
//             (within 55 Hz of a multiple of 250 Hz) at least 35 dB down;
//   halfband  a 63-tap Kaiser-windowed half-band low-pass (DC gain 1, flat to
//             within 0.1 % up to 55 Hz, at least 60 dB down from 70 Hz on)
//             keeping every second sample: 125 samples/s, so nothing from
//             70 Hz and beyond folds into +-55 Hz.
// The mixing is folded into the first stage: each 32-sample span is
// correlated with fixed complex kernels and turned by a rotation that repeats
// every 250 spans (the centre is a whole number of hertz).
//
// A carrier A cos(2 pi (centre + f) t) becomes 16 A G(f) exp(i 2 pi f t + phase),
// G(f) = gain(f) below. Output sample k stands for input sample
// 64 k + kFirstOutputCentre (the centre of the filters' span).
//
// Noise: white noise of power P at the input gives, near the centre, a
// baseband noise density that, spread evenly over the 125 Hz of the output,
// would be a variance of 16 P per sample; the variance actually is
// 16 P noiseBandwidth() (the filters pass less than the full 125 Hz).

#include <array>
#include <complex>
#include <cstddef>
#include <vector>

namespace beacons {

class BasebandConverter {
public:
    static constexpr int kInputRate = 8000;      // samples/s in
    static constexpr int kBoxcar = 32;           // first stage: 8000 -> 250 samples/s
    static constexpr int kOrder = 3;             // moving sums in cascade
    static constexpr int kHalfbandHalf = 31;     // second stage: taps -31..+31
    static constexpr int kOutputRate = 125;      // samples/s out
    static constexpr int kDecimation = 64;       // input samples per output sample
    static constexpr double kCarrierGain = 16.0; // baseband amplitude per unit input amplitude
    // Input sample (from construction) at the centre of output sample 0.
    static constexpr double kFirstOutputCentre =
        kBoxcar * (kHalfbandHalf - (kOrder - 1)) + (kBoxcar - 1) / 2.0 * kOrder;

    // centreHz: the frequency moved to 0 Hz, 1 to 3999 Hz (whole hertz).
    explicit BasebandConverter(int centreHz);

    int centreHz() const { return centreHz_; }

    // Appends the baseband samples completed by `count` more input samples.
    void process(const float* samples, std::size_t count, std::vector<std::complex<float>>& out);
    // Input samples consumed since construction.
    long long inputCount() const { return inputCount_ + staged_; }

    // G(f): the path's amplitude response at an offset of f Hz from the
    // centre, relative to its response at the centre (1 at 0 Hz).
    static double gain(double offsetHz);
    // The first stage's taps (sum 32, the gain of one moving sum), 94 of them.
    static const std::vector<double>& firstStageTaps();
    // The half-band taps (DC gain 1), 2 * kHalfbandHalf + 1 of them.
    static const std::vector<double>& halfbandTaps();
    // Output noise variance over the variance white noise of the pass band's
    // density would have at 125 samples/s (below 1: the filters' roll-off).
    static double noiseBandwidth();

private:
    static constexpr int kHalfbandTaps = 2 * kHalfbandHalf + 1;
    // Mixes and filters one span of kBoxcar input samples.
    void addSpan(const float* span, std::vector<std::complex<float>>& out);

    int centreHz_;
    // Segment q of the first-stage kernel times exp(-i 2 pi centre j / 8000),
    // j = 0..31, and the rotation of span s (mod 250): exp(-i 2 pi centre s / 250).
    alignas(16) std::array<std::array<float, kBoxcar>, kOrder> kernelRe_{};
    alignas(16) std::array<std::array<float, kBoxcar>, kOrder> kernelIm_{};
    std::vector<std::complex<double>> rotation_;
    // First-stage outputs still being summed, by output index mod kOrder.
    std::array<std::complex<double>, kOrder> pending_{};
    long long inputCount_ = 0; // input samples gone into spans
    long long spans_ = 0;
    // Input samples of a span not yet complete.
    std::array<float, kBoxcar> stage_{};
    int staged_ = 0;
    // The last kHalfbandTaps first-stage outputs, twice over (a ring whose
    // newest entry is at historyPos_ and historyPos_ + kHalfbandTaps).
    std::array<float, 2 * kHalfbandTaps> historyRe_{};
    std::array<float, 2 * kHalfbandTaps> historyIm_{};
    int historyPos_ = 0;
    std::array<float, kHalfbandTaps> taps_{};
};

} // namespace beacons
