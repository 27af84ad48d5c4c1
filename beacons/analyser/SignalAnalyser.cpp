#include "SignalAnalyser.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>

namespace beacons {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kTiny = 1e-30; // keeps log10 finite on digital silence
} // namespace

struct SignalAnalyser::Fft {
    double* in = nullptr;
    fftw_complex* out = nullptr;
    fftw_plan plan = nullptr;

    Fft() {
        in = static_cast<double*>(fftw_malloc(sizeof(double) * kFftSize));
        out = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * kBinCount));
        // FFTW_ESTIMATE: on the development machine planning with
        // FFTW_MEASURE took about 440 ms at start-up and gave a plan no faster
        // than the estimated one (about 4.5 us per transform either way).
        plan = fftw_plan_dft_r2c_1d(kFftSize, in, out, FFTW_ESTIMATE);
    }
    ~Fft() {
        fftw_destroy_plan(plan);
        fftw_free(out);
        fftw_free(in);
    }
    Fft(const Fft&) = delete;
    Fft& operator=(const Fft&) = delete;
};

SignalAnalyser::SignalAnalyser(int hop)
    : hop_(std::clamp(hop, 1, kMaxHop)), window_(kFftSize), ring_(kFftSize, 0.0f),
      history_(kAverageFrames, std::vector<double>(kBinCount, 0.0)), smoothed_(kBinCount, 0.0),
      floor_(kBinCount, 0.0), scratch_(kFloorBlockSize), linear_(kFftSize) {
    // Periodic Hann window: w(n) = 0.5 - 0.5 cos(2 pi n / N).
    for (int n = 0; n < kFftSize; ++n)
        window_[n] = 0.5 - 0.5 * std::cos(2.0 * kPi * n / kFftSize);
}

SignalAnalyser::~SignalAnalyser() = default;

void SignalAnalyser::reset() {
    std::fill(ring_.begin(), ring_.end(), 0.0f);
    ringPos_ = 0;
    seen_ = 0;
    sinceFrame_ = 0;
    for (auto& h : history_)
        std::fill(h.begin(), h.end(), 0.0);
    historyPos_ = 0;
    historyFill_ = 0;
    std::fill(smoothed_.begin(), smoothed_.end(), 0.0);
    std::fill(floor_.begin(), floor_.end(), 0.0);
    blockFloorDb_.fill(0.0);
    fastTracking_.fill(false);
    frames_ = 0;
    bins_.fill(0);
}

int SignalAnalyser::feed(const float* samples, std::size_t count,
                         const std::function<void()>& onFrame) {
    int made = 0;
    for (std::size_t i = 0; i < count; ++i) {
        float s = samples[i];
        if (!std::isfinite(s))
            s = 0.0f;
        ring_[ringPos_] = s;
        ringPos_ = (ringPos_ + 1) % kFftSize;
        ++seen_;
        ++sinceFrame_;
        if (sinceFrame_ >= hop_ && seen_ >= kFftSize) {
            sinceFrame_ = 0;
            // Unroll the ring, oldest sample first.
            const std::size_t head = kFftSize - ringPos_;
            std::copy(ring_.begin() + static_cast<std::ptrdiff_t>(ringPos_), ring_.end(),
                      linear_.begin());
            std::copy(ring_.begin(), ring_.begin() + static_cast<std::ptrdiff_t>(ringPos_),
                      linear_.begin() + static_cast<std::ptrdiff_t>(head));
            computeFrame(linear_.data());
            ++made;
            if (onFrame)
                onFrame();
        }
    }
    return made;
}

int32_t SignalAnalyser::scaleValue(double ratio) {
    constexpr double kKneeRatio = 2.5118864315095801; // 10^0.4: +4 dB
    double v;
    if (!(ratio > 0.0)) {
        v = 30.0;
    } else if (ratio <= kKneeRatio) {
        v = 30.0 + 20.0 * ratio / kKneeRatio;
    } else {
        const double r = 10.0 * std::log10(ratio);
        if (r <= 7.0)
            v = 50.0 + (50.0 / 3.0) * (r - 4.0);
        else
            v = 100.0 + 4.0 * (r - 7.0);
    }
    v = std::clamp(v, 0.0, 255.0);
    return static_cast<int32_t>(v + 0.5); // v >= 0: rounds half up
}

void SignalAnalyser::computeFrame(const float* window) {
    // 1. Window and transform. The transform's plan is made for the first
    // spectrum, not with the analyser: FFTW's first plan in a process takes
    // several milliseconds, which the window's first painting need not wait for.
    if (!fft_)
        fft_ = std::make_unique<Fft>();
    for (int n = 0; n < kFftSize; ++n)
        fft_->in[n] = window_[n] * static_cast<double>(window[n]);
    fftw_execute(fft_->plan);

    // 2. Power of this frame into the history ring; mean over the history.
    std::vector<double>& power = history_[historyPos_];
    for (int k = 0; k < kBinCount; ++k) {
        const double re = fft_->out[k][0];
        const double im = fft_->out[k][1];
        power[k] = re * re + im * im;
    }
    historyPos_ = (historyPos_ + 1) % kAverageFrames;
    historyFill_ = std::min(historyFill_ + 1, kAverageFrames);
    std::fill(smoothed_.begin(), smoothed_.end(), 0.0);
    for (int f = 0; f < historyFill_; ++f) {
        const std::vector<double>& h = history_[f];
        for (int k = 0; k < kBinCount; ++k)
            smoothed_[k] += h[k];
    }
    const double inv = 1.0 / historyFill_;
    for (int k = 0; k < kBinCount; ++k)
        smoothed_[k] *= inv;

    // 3. Noise floor per block: median / (median-to-mean ratio), tracked in dB.
    ++frames_;
    const double alpha = std::max(kFloorAlpha, 1.0 / double(std::min<long long>(frames_, 20)));
    std::array<double, kFloorBlocks> blockFloor{};
    for (int b = 0; b < kFloorBlocks; ++b) {
        const auto first = smoothed_.begin() + static_cast<std::ptrdiff_t>(b) * kFloorBlockSize;
        std::copy(first, first + kFloorBlockSize, scratch_.begin());
        auto mid = scratch_.begin() + kFloorBlockSize / 2;
        std::nth_element(scratch_.begin(), mid, scratch_.end());
        const double estimateDb = 10.0 * std::log10(*mid / kMedianToMean + kTiny);
        const double step = estimateDb - blockFloorDb_[b];
        // A new noise level (more than 6 dB away) is followed quickly until
        // the floor is within 1 dB of it again.
        if (std::abs(step) > kFloorJumpDb)
            fastTracking_[b] = true;
        else if (std::abs(step) < kFloorSettledDb)
            fastTracking_[b] = false;
        if (frames_ == 1)
            blockFloorDb_[b] = estimateDb;
        else
            blockFloorDb_[b] += (fastTracking_[b] ? kFloorJumpAlpha : alpha) * step;
        blockFloor[b] = std::pow(10.0, blockFloorDb_[b] / 10.0);
    }

    // 4. Floor per bin by linear interpolation between block centres; scale.
    for (int k = 0; k < kBinCount; ++k) {
        const double pos = (k + 0.5) / kFloorBlockSize - 0.5; // in block units
        double floor;
        if (pos <= 0.0) {
            floor = blockFloor[0];
        } else if (pos >= kFloorBlocks - 1) {
            floor = blockFloor[kFloorBlocks - 1];
        } else {
            const int b = static_cast<int>(pos);
            const double t = pos - b;
            floor = blockFloor[b] * (1.0 - t) + blockFloor[b + 1] * t;
        }
        floor_[k] = floor;
        bins_[k] = scaleValue(smoothed_[k] / (floor + kTiny));
    }
}

} // namespace beacons
