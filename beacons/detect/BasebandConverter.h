#pragma once
// Turns the receiver's audio (real, 8000 samples/s) into complex baseband
// around the analyser centre at 125 samples/s: the narrow stream in which the
// detector looks for a beacon's carrier within +-50 Hz of the centre.
//
// Path, sample exact whatever the block sizes fed:
//   mix       multiply sample n (counted from construction) by
//             exp(-i 2 pi centre n / 8000), in the boxcar below as a fixed
//             32-sample kernel times a rotation per span;
//   boxcar    sum 32 mixed samples (250 samples/s); its response at an offset
//             f from the centre is sinc(f / 250 Hz): -0.6 dB at 50 Hz, and
//             the noise it folds in keeps white noise white;
//   halfband  a 39-tap Kaiser-windowed half-band low-pass (DC gain 1, flat to
//             within 1 % up to 55 Hz, down 40 dB from 70 Hz on) keeping every
//             second sample: 125 samples/s, so nothing from 70 Hz and beyond
//             folds into +-55 Hz.
// A carrier A cos(2 pi (centre + f) t) becomes 16 A |G(f)| exp(i 2 pi f t + phase),
// G(f) = gain(f) below. Output sample k stands for input sample
// 64 k + kFirstOutputCentre (the centre of the span it was made from).

#include <array>
#include <complex>
#include <cstddef>
#include <vector>

namespace beacons {

class BasebandConverter {
public:
    static constexpr int kInputRate = 8000;      // samples/s in
    static constexpr int kBoxcar = 32;           // first stage: 8000 -> 250 samples/s
    static constexpr int kHalfbandHalf = 19;     // second stage: taps -19..+19
    static constexpr int kOutputRate = 125;      // samples/s out
    static constexpr int kDecimation = 64;       // input samples per output sample
    static constexpr double kCarrierGain = 16.0; // baseband amplitude per unit input amplitude
    // Input sample (from construction) at the centre of output sample 0.
    static constexpr double kFirstOutputCentre = kBoxcar * kHalfbandHalf + (kBoxcar - 1) / 2.0;

    // centreHz: the frequency moved to 0 Hz, 1 to 3999 Hz (whole hertz).
    explicit BasebandConverter(int centreHz);

    int centreHz() const { return centreHz_; }

    // Appends the baseband samples completed by `count` more input samples.
    void process(const float* samples, std::size_t count, std::vector<std::complex<float>>& out);
    // Input samples consumed since construction.
    long long inputCount() const { return inputCount_ + staged_; }

    // |G(f)|: the path's amplitude response at an offset of f Hz (-62.5..62.5)
    // from the centre, relative to its response at the centre.
    static double gain(double offsetHz);
    // The half-band taps (DC gain 1), kHalfbandHalf * 2 + 1 of them.
    static const std::vector<double>& halfbandTaps();
    // Sum of the squared half-band taps: output noise power over the noise
    // power per unit bandwidth in the pass band, for white noise in (about 0.5).
    static double halfbandEnergy();

private:
    static constexpr int kHalfbandTaps = 2 * kHalfbandHalf + 1;
    // Mixes, sums and filters one span of kBoxcar input samples.
    void addSpan(const float* span, std::vector<std::complex<float>>& out);

    int centreHz_;
    // exp(-i 2 pi centre j / 8000), j = 0..31, and the rotation of span m
    // (mod 250): exp(-i 2 pi centre m / 250).
    alignas(16) std::array<float, kBoxcar> kernelRe_{};
    alignas(16) std::array<float, kBoxcar> kernelIm_{};
    std::vector<std::complex<double>> rotation_;
    long long inputCount_ = 0; // input samples summed into boxcar outputs
    // Input samples of a span not yet complete.
    std::array<float, kBoxcar> stage_{};
    int staged_ = 0;
    // The last kHalfbandTaps boxcar outputs, twice over (a ring whose
    // newest entry is at historyPos_ and historyPos_ + kHalfbandTaps).
    std::array<float, 2 * kHalfbandTaps> historyRe_{};
    std::array<float, 2 * kHalfbandTaps> historyIm_{};
    int historyPos_ = 0;
    std::array<float, kHalfbandTaps> taps_{};
    long long boxcarCount_ = 0; // boxcar outputs made
};

} // namespace beacons
