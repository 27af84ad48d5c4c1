#include "BasebandConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace beacons {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Kaiser window parameter for 60 dB of stop-band attenuation:
// 0.1102 (60 - 8.7).
constexpr double kKaiserBeta = 5.65;

double besselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 60; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < 1e-14 * sum)
            break;
    }
    return sum;
}

std::vector<double> designHalfband() {
    const int m = BasebandConverter::kHalfbandHalf;
    std::vector<double> h(2 * m + 1, 0.0);
    for (int j = -m; j <= m; ++j) {
        double ideal = 0.5;
        if (j != 0)
            ideal = (j % 2 == 0) ? 0.0 : std::sin(kPi * j / 2.0) / (kPi * j);
        const double r = double(j) / (m + 1);
        const double w =
            besselI0(kKaiserBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / besselI0(kKaiserBeta);
        h[static_cast<std::size_t>(j + m)] = ideal * w;
    }
    double sum = 0.0;
    for (double v : h)
        sum += v;
    for (double& v : h)
        v /= sum;
    return h;
}

std::vector<double> designFirstStage() {
    // kOrder moving sums of kBoxcar in cascade, scaled to the gain of one.
    std::vector<double> g{1.0};
    for (int r = 0; r < BasebandConverter::kOrder; ++r) {
        std::vector<double> next(g.size() + BasebandConverter::kBoxcar - 1, 0.0);
        for (std::size_t i = 0; i < g.size(); ++i)
            for (int j = 0; j < BasebandConverter::kBoxcar; ++j)
                next[i + static_cast<std::size_t>(j)] += g[i];
        g = next;
    }
    const double scale =
        std::pow(double(BasebandConverter::kBoxcar), BasebandConverter::kOrder - 1);
    for (double& v : g)
        v /= scale;
    return g;
}

} // namespace

const std::vector<double>& BasebandConverter::halfbandTaps() {
    static const std::vector<double> taps = designHalfband();
    return taps;
}

const std::vector<double>& BasebandConverter::firstStageTaps() {
    static const std::vector<double> taps = designFirstStage();
    return taps;
}

double BasebandConverter::gain(double offsetHz) {
    const double x = kPi * offsetHz / kInputRate;
    const double s = std::sin(kBoxcar * x), d = kBoxcar * std::sin(x);
    const double boxcar = std::abs(d) < 1e-12 ? 1.0 : std::abs(s / d);
    const auto& h = halfbandTaps();
    const double rate = double(kInputRate) / kBoxcar;
    double halfband = h[kHalfbandHalf];
    for (int j = 1; j <= kHalfbandHalf; ++j)
        halfband += 2.0 * h[static_cast<std::size_t>(kHalfbandHalf + j)] *
                    std::cos(2.0 * kPi * offsetHz * j / rate);
    return std::pow(boxcar, kOrder) * std::abs(halfband);
}

double BasebandConverter::noiseBandwidth() {
    // The output variance for white input noise is its density times the
    // integral of G^2 over the whole input band (every alias folds in), which
    // is 8000 times the sum of the squared taps of the whole path at the input
    // rate (Parseval); divided by the 125 Hz of the output.
    static const double ratio = [] {
        const auto& g = firstStageTaps();
        const auto& h = halfbandTaps();
        std::vector<double> path(g.size() + (h.size() - 1) * kBoxcar, 0.0);
        for (std::size_t j = 0; j < h.size(); ++j)
            for (std::size_t i = 0; i < g.size(); ++i)
                path[j * kBoxcar + i] += h[j] * g[i] / kBoxcar;
        double sum = 0.0;
        for (double v : path)
            sum += v * v;
        return sum * kInputRate / kOutputRate;
    }();
    return ratio;
}

BasebandConverter::BasebandConverter(int centreHz) : centreHz_(centreHz) {
    const auto& g = firstStageTaps();
    for (int q = 0; q < kOrder; ++q)
        for (int j = 0; j < kBoxcar; ++j) {
            const std::size_t i = static_cast<std::size_t>(q * kBoxcar + j);
            const double tap = i < g.size() ? g[i] : 0.0;
            // centre * j reduced first so that the argument stays exact.
            const double cycles = double((long long)centreHz * j % kInputRate) / kInputRate;
            kernelRe_[static_cast<std::size_t>(q)][static_cast<std::size_t>(j)] =
                float(tap * std::cos(2.0 * kPi * cycles));
            kernelIm_[static_cast<std::size_t>(q)][static_cast<std::size_t>(j)] =
                float(-tap * std::sin(2.0 * kPi * cycles));
        }
    const int spans = kInputRate / kBoxcar;
    rotation_.resize(static_cast<std::size_t>(spans));
    for (int m = 0; m < spans; ++m) {
        const double cycles = double((long long)centreHz * m % spans) / spans;
        rotation_[static_cast<std::size_t>(m)] = std::polar(1.0, -2.0 * kPi * cycles);
    }
    const auto& h = halfbandTaps();
    for (std::size_t j = 0; j < h.size(); ++j)
        taps_[j] = float(h[j]);
}

void BasebandConverter::process(const float* x, std::size_t count,
                                std::vector<std::complex<float>>& out) {
    std::size_t i = 0;
    while (i < count) {
        const float* span = nullptr;
        if (staged_ == 0 && count - i >= std::size_t(kBoxcar)) {
            span = x + i;
            i += kBoxcar;
        } else {
            // A span split between blocks is gathered first, so that every
            // span is summed the same way whatever the block sizes.
            const std::size_t take =
                std::min<std::size_t>(count - i, std::size_t(kBoxcar - staged_));
            std::copy(x + i, x + i + take, stage_.begin() + staged_);
            staged_ += int(take);
            i += take;
            if (staged_ < kBoxcar)
                break;
            span = stage_.data();
            staged_ = 0;
        }
        addSpan(span, out);
    }
}

void BasebandConverter::addSpan(const float* in, std::vector<std::complex<float>>& out) {
    // Span s adds to first-stage outputs s .. s + kOrder - 1 through kernel
    // segments kOrder - 1 .. 0. Four lanes of partial sums, in GCC/Clang
    // vector types so that they stay in SIMD registers without
    // reassociation flags.
    typedef float Lanes __attribute__((vector_size(16)));
    const long long s = spans_++;
    const std::complex<double> turn =
        rotation_[static_cast<std::size_t>(s % static_cast<long long>(rotation_.size()))];
    for (int q = 0; q < kOrder; ++q) {
        Lanes re = {0, 0, 0, 0}, im = {0, 0, 0, 0};
        const float* kr = kernelRe_[static_cast<std::size_t>(q)].data();
        const float* ki = kernelIm_[static_cast<std::size_t>(q)].data();
        for (int j = 0; j < kBoxcar; j += 4) {
            Lanes xv, cv, sv;
            std::memcpy(&xv, in + j, sizeof xv);
            std::memcpy(&cv, kr + j, sizeof cv);
            std::memcpy(&sv, ki + j, sizeof sv);
            re += xv * cv;
            im += xv * sv;
        }
        const std::complex<double> part((re[0] + re[1]) + (re[2] + re[3]),
                                        (im[0] + im[1]) + (im[2] + im[3]));
        pending_[static_cast<std::size_t>((s + kOrder - 1 - q) % kOrder)] += part * turn;
    }
    inputCount_ += kBoxcar;
    std::complex<double>& done = pending_[static_cast<std::size_t>(s % kOrder)];
    const std::complex<float> y(done);
    done = 0.0;

    // The newest first-stage output goes into the ring twice, so that the
    // last kHalfbandTaps of them always lie side by side.
    historyPos_ = (historyPos_ + 1) % kHalfbandTaps;
    historyRe_[static_cast<std::size_t>(historyPos_)] = y.real();
    historyRe_[static_cast<std::size_t>(historyPos_ + kHalfbandTaps)] = y.real();
    historyIm_[static_cast<std::size_t>(historyPos_)] = y.imag();
    historyIm_[static_cast<std::size_t>(historyPos_ + kHalfbandTaps)] = y.imag();
    // Output k is made from first-stage outputs 2k .. 2k + 2 * kHalfbandHalf.
    if (s < 2 * kHalfbandHalf || (s - 2 * kHalfbandHalf) % 2 != 0)
        return;
    // Oldest first: window[0] is 2 * kHalfbandHalf outputs old.
    const float* re = historyRe_.data() + historyPos_ + 1;
    const float* im = historyIm_.data() + historyPos_ + 1;
    // Only the centre tap and the odd taps are non-zero.
    float accRe = taps_[kHalfbandHalf] * re[kHalfbandHalf];
    float accIm = taps_[kHalfbandHalf] * im[kHalfbandHalf];
    for (int j = 1; j <= kHalfbandHalf; j += 2) {
        const float t = taps_[static_cast<std::size_t>(kHalfbandHalf + j)];
        accRe += t * (re[kHalfbandHalf + j] + re[kHalfbandHalf - j]);
        accIm += t * (im[kHalfbandHalf + j] + im[kHalfbandHalf - j]);
    }
    out.emplace_back(accRe, accIm);
}

} // namespace beacons
