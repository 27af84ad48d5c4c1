#include "BasebandConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace beacons {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Kaiser window parameter for about 40 dB of stop-band attenuation.
constexpr double kKaiserBeta = 3.4;

double besselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < 1e-12 * sum)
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
        const double r = double(j) / m;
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

} // namespace

const std::vector<double>& BasebandConverter::halfbandTaps() {
    static const std::vector<double> taps = designHalfband();
    return taps;
}

double BasebandConverter::halfbandEnergy() {
    static const double energy = [] {
        double e = 0.0;
        for (double v : halfbandTaps())
            e += v * v;
        return e;
    }();
    return energy;
}

double BasebandConverter::gain(double offsetHz) {
    const double x = kPi * offsetHz / kInputRate;
    const double boxcar =
        std::abs(x) < 1e-12 ? 1.0 : std::abs(std::sin(kBoxcar * x) / (kBoxcar * std::sin(x)));
    const auto& h = halfbandTaps();
    const double rate = double(kInputRate) / kBoxcar;
    double halfband = h[kHalfbandHalf];
    for (int j = 1; j <= kHalfbandHalf; ++j)
        halfband += 2.0 * h[static_cast<std::size_t>(kHalfbandHalf + j)] *
                    std::cos(2.0 * kPi * offsetHz * j / rate);
    return boxcar * std::abs(halfband);
}

BasebandConverter::BasebandConverter(int centreHz) : centreHz_(centreHz) {
    // exp(-i w n) over a span of 32 samples is exp(-i w 32 m) exp(-i w j): a
    // fixed kernel for j = 0..31 and a rotation per span, which repeats after
    // 250 spans (one second) since the centre is a whole number of hertz.
    for (int j = 0; j < kBoxcar; ++j) {
        const double cycles = double((long long)centreHz * j % kInputRate) / kInputRate;
        kernelRe_[static_cast<std::size_t>(j)] = float(std::cos(2.0 * kPi * cycles));
        kernelIm_[static_cast<std::size_t>(j)] = float(-std::sin(2.0 * kPi * cycles));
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
    // Four lanes of partial sums, in GCC/Clang vector types so that the
    // compiler keeps them in SIMD registers without reassociation flags.
    typedef float Lanes __attribute__((vector_size(16)));
    Lanes sumRe = {0, 0, 0, 0}, sumIm = {0, 0, 0, 0};
    for (int j = 0; j < kBoxcar; j += 4) {
        Lanes x, c, s;
        std::memcpy(&x, in + j, sizeof x);
        std::memcpy(&c, kernelRe_.data() + j, sizeof c);
        std::memcpy(&s, kernelIm_.data() + j, sizeof s);
        sumRe += x * c;
        sumIm += x * s;
    }
    const std::complex<double> sum((sumRe[0] + sumRe[1]) + (sumRe[2] + sumRe[3]),
                                   (sumIm[0] + sumIm[1]) + (sumIm[2] + sumIm[3]));
    const std::size_t span =
        std::size_t((inputCount_ / kBoxcar) % static_cast<long long>(rotation_.size()));
    const std::complex<double> mixed = sum * rotation_[span];
    inputCount_ += kBoxcar;

    // The newest boxcar output goes into the ring twice, so that the last
    // kHalfbandTaps of them always lie side by side.
    historyPos_ = (historyPos_ + 1) % kHalfbandTaps;
    const float newRe = float(mixed.real()), newIm = float(mixed.imag());
    historyRe_[static_cast<std::size_t>(historyPos_)] = newRe;
    historyRe_[static_cast<std::size_t>(historyPos_ + kHalfbandTaps)] = newRe;
    historyIm_[static_cast<std::size_t>(historyPos_)] = newIm;
    historyIm_[static_cast<std::size_t>(historyPos_ + kHalfbandTaps)] = newIm;
    const long long m = boxcarCount_++;
    // Output k is made from boxcar outputs 2k .. 2k + 2 * kHalfbandHalf.
    if (m < 2 * kHalfbandHalf || (m - 2 * kHalfbandHalf) % 2 != 0)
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
