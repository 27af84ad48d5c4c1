#pragma once
// Streaming sample-rate converter by a rational factor L/M (polyphase FIR).
//
// The prototype low-pass runs at L * inRate: a windowed sinc (Kaiser window,
// beta 8.6, about 86 dB stop-band attenuation) whose cutoff (-6 dB) lies at
// 0.45 * min(inRate, outRate) with a transition band of 0.1 * min(inRate,
// outRate). For 48000 -> 8000 Hz: flat to 3200 Hz, at least ~86 dB down from
// 4000 Hz on, so nothing above the new Nyquist folds back into the spectrum;
// about 330 taps per output sample. Every input sample is used (no dropping);
// each polyphase branch is normalised to unity gain at 0 Hz.
//
// The group delay is (taps per phase - 1) / 2 input samples. Equal rates pass
// the samples through unchanged.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace beacons {

class Resampler {
public:
    Resampler(int inRate, int outRate);

    int inRate() const { return inRate_; }
    int outRate() const { return outRate_; }
    bool isPassThrough() const { return passThrough_; }
    int upFactor() const { return L_; }
    int downFactor() const { return M_; }
    int tapsPerPhase() const { return taps_; }

    // Converts the next `count` input samples, appending the output samples
    // that are now complete to `out`.
    void process(const float* in, std::size_t count, std::vector<float>& out);
    void reset();

private:
    int inRate_;
    int outRate_;
    bool passThrough_ = false;
    int L_ = 1;
    int M_ = 1;
    int taps_ = 1;
    std::vector<float> coeffs_;  // phase-major; within a phase, oldest input first
    std::vector<float> history_; // last taps_ - 1 input samples, then the new ones
    int phase_ = 0;              // position of the next output between inputs, in 1/L
    long long nextIndex_ = 0;    // index into history_ + offset of the next output's newest input
};

} // namespace beacons
