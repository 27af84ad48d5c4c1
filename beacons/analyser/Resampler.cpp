#include "Resampler.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace beacons {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kBeta = 8.6; // Kaiser window: ~86 dB stop band
constexpr double kAttenuationDb = 86.0;
constexpr double kCutoff = 0.45;     // x min(inRate, outRate)
constexpr double kTransition = 0.10; // x min(inRate, outRate)

// Modified Bessel function of the first kind, order 0 (power series).
double besselI0(double x) {
    double sum = 1.0;
    double term = 1.0;
    const double q = x * x / 4.0;
    for (int k = 1; k < 200; ++k) {
        term *= q / (double(k) * k);
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

} // namespace

Resampler::Resampler(int inRate, int outRate)
    : inRate_(std::max(1, inRate)), outRate_(std::max(1, outRate)) {
    const int g = std::gcd(inRate_, outRate_);
    L_ = outRate_ / g;
    M_ = inRate_ / g;
    if (L_ == 1 && M_ == 1) {
        passThrough_ = true;
        return;
    }
    const double minRate = std::min(inRate_, outRate_);
    const double protoRate = double(L_) * inRate_;
    // Kaiser's estimate of the length for the attenuation and transition width.
    const double protoLength =
        (kAttenuationDb - 7.95) / (14.36 * kTransition * minRate / protoRate) + 1.0;
    taps_ = std::max(4, int(std::ceil(protoLength / L_)));
    const int n = taps_ * L_;
    const double fc = kCutoff * minRate / protoRate; // cycles per prototype sample
    const double centre = (n - 1) / 2.0;
    const double i0Beta = besselI0(kBeta);
    std::vector<double> h(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = i - centre;
        const double x = 2.0 * fc * t;
        const double sinc = (std::abs(x) < 1e-12) ? 1.0 : std::sin(kPi * x) / (kPi * x);
        const double r = (n > 1) ? (2.0 * i / (n - 1) - 1.0) : 0.0;
        const double w = besselI0(kBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / i0Beta;
        h[static_cast<std::size_t>(i)] = 2.0 * fc * sinc * w;
    }
    coeffs_.assign(static_cast<std::size_t>(n), 0.0f);
    for (int p = 0; p < L_; ++p) {
        double sum = 0.0;
        for (int j = 0; j < taps_; ++j)
            sum += h[static_cast<std::size_t>(p + j * L_)];
        const double scale = (sum != 0.0) ? 1.0 / sum : 0.0;
        // Stored oldest input first, so the inner loop runs forwards.
        for (int j = 0; j < taps_; ++j)
            coeffs_[static_cast<std::size_t>(p * taps_ + (taps_ - 1 - j))] =
                float(h[static_cast<std::size_t>(p + j * L_)] * scale);
    }
    reset();
}

void Resampler::reset() {
    phase_ = 0;
    if (passThrough_)
        return;
    // taps_ - 1 zeros stand for the input before the first sample.
    history_.assign(static_cast<std::size_t>(taps_ - 1), 0.0f);
    nextIndex_ = taps_ - 1; // the first output's newest input is the first sample
}

void Resampler::process(const float* in, std::size_t count, std::vector<float>& out) {
    if (passThrough_) {
        out.insert(out.end(), in, in + count);
        return;
    }
    history_.insert(history_.end(), in, in + count);
    const long long last = static_cast<long long>(history_.size()) - 1;
    while (nextIndex_ <= last) {
        const float* c = &coeffs_[static_cast<std::size_t>(phase_) * taps_];
        const float* x = &history_[static_cast<std::size_t>(nextIndex_ - (taps_ - 1))];
        // Four partial sums: independent chains the compiler can overlap.
        float a0 = 0.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
        int j = 0;
        for (; j + 4 <= taps_; j += 4) {
            a0 += c[j] * x[j];
            a1 += c[j + 1] * x[j + 1];
            a2 += c[j + 2] * x[j + 2];
            a3 += c[j + 3] * x[j + 3];
        }
        for (; j < taps_; ++j)
            a0 += c[j] * x[j];
        out.push_back((a0 + a1) + (a2 + a3));
        phase_ += M_;
        nextIndex_ += phase_ / L_;
        phase_ %= L_;
    }
    // Keep the taps_ - 1 samples before the next output's newest input.
    const long long keepFrom = nextIndex_ - (taps_ - 1);
    if (keepFrom > 0) {
        const long long drop =
            std::min<long long>(keepFrom, static_cast<long long>(history_.size()));
        history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(drop));
        nextIndex_ -= drop;
    }
}

} // namespace beacons
