#include "VisitStack.h"

#include "BasebandConverter.h"
#include "KeyingTemplate.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace beacons {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = BasebandConverter::kOutputRate;
constexpr qint64 kCycleSeconds = 180;
// The area's grid: keying offsets 8 ms apart (the callsign's 54 ms elements
// lose little between two), carrier offsets 1/32.8 Hz apart (a quarter of
// the width of a 9 s turn's peak).
constexpr double kOffsetStep = 0.008;
constexpr double kFreqStep = kRate / 4096.0;
constexpr int kOffsets = int(2.0 * VisitStack::kOffsetReach / kOffsetStep + 1.5);
constexpr int kFreqs = int(2.0 * VisitStack::kFreqReach / kFreqStep) + 1;
// The correlation is summed over blocks of this many samples before it is
// turned to each frequency: 64 ms, under 0.3 dB lost at the area's edge.
constexpr int kBlock = 8;
// Baseband kept around the aligned keying: the template's span and the area.
constexpr double kKeepBefore = -KeyingTemplate::kStart + VisitStack::kOffsetReach + 0.05;
constexpr double kKeepAfter = KeyingTemplate::kEnd + VisitStack::kOffsetReach + 0.05;
// As the single-visit search's thresholds (KeyingSearch).
constexpr double kNoiseTail = KeyingSearch::kNoiseTailPerSecondHertz;
constexpr double kFalseFind = KeyingSearch::kFalseFindPerSearch;

double noiseShape(double freq) {
    const double g = BasebandConverter::gain(freq);
    return std::max(g * g, 1e-6);
}

double offsetAt(int j) {
    return -VisitStack::kOffsetReach + j * kOffsetStep;
}

double freqAt(int i) {
    return -VisitStack::kFreqReach + i * kFreqStep;
}

} // namespace

void VisitStack::setVisits(int n) {
    visits_ = std::clamp(n, kMinVisits, kMaxVisits);
}

double VisitStack::threshold(int visits) {
    // Noise passes T somewhere in the area with a probability of about
    // k * area * T^n exp(-T) / (n - 1)! for a sum of n statistics (n = 1: the
    // single search's rule): solved for T by iteration.
    const int n = std::max(visits, 1);
    const double area = 2.0 * kOffsetReach * 2.0 * kFreqReach;
    const double base = std::log(kNoiseTail * area / kFalseFind) - std::lgamma(double(n));
    double t = 20.0;
    for (int i = 0; i < 50; ++i)
        t = std::max(base + n * std::log(t), 1.0);
    return t;
}

void VisitStack::fillMap(Visit& v, int beacon) const {
    const KeyingTemplate& tmpl = KeyingTemplate::of(beacon);
    v.map.assign(std::size_t(kOffsets) * kFreqs, 0.0f);
    const int blocks = (v.validTo - v.validFrom + kBlock - 1) / kBlock;
    std::vector<std::complex<double>> sums(static_cast<std::size_t>(std::max(blocks, 0)));
    std::vector<double> shape(kFreqs);
    for (int i = 0; i < kFreqs; ++i)
        shape[static_cast<std::size_t>(i)] = noiseShape(v.freq + freqAt(i));
    const double blockSeconds = kBlock / kRate;
    for (int j = 0; j < kOffsets; ++j) {
        const double offset = offsetAt(j);
        std::fill(sums.begin(), sums.end(), std::complex<double>());
        double energy = 0.0;
        for (int k = v.validFrom; k < v.validTo; ++k) {
            const double p = tmpl.at((k - v.zero) / kRate - offset);
            if (p == 0.0)
                continue;
            sums[static_cast<std::size_t>((k - v.validFrom) / kBlock)] +=
                std::complex<double>(v.samples[static_cast<std::size_t>(k)]) * p;
            energy += p * p;
        }
        if (energy <= 0.0)
            continue;
        // Block b stands at the time of its middle sample.
        const double t0 = (v.validFrom + (kBlock - 1) / 2.0 - v.zero) / kRate;
        for (int i = 0; i < kFreqs; ++i) {
            const double f = freqAt(i);
            std::complex<double> rot = std::polar(1.0, -2.0 * kPi * f * t0);
            const std::complex<double> step = std::polar(1.0, -2.0 * kPi * f * blockSeconds);
            std::complex<double> z = 0.0;
            for (const std::complex<double>& s : sums) {
                z += s * rot;
                rot *= step;
            }
            v.map[std::size_t(j) * kFreqs + std::size_t(i)] =
                float(std::norm(z) / (v.noise * shape[static_cast<std::size_t>(i)] * energy));
        }
    }
}

std::pair<double, double> VisitStack::dashPower(const Visit& v, int beacon, double offset,
                                                double freq) const {
    const KeyingTemplate& tmpl = KeyingTemplate::of(beacon);
    std::complex<double> z = 0.0;
    double energy = 0.0;
    for (int k = v.validFrom; k < v.validTo; ++k) {
        const double t = (k - v.zero) / kRate - offset;
        const double p = tmpl.at(t);
        if (p == 0.0 || tmpl.partAt(t) != 1)
            continue;
        z += std::complex<double>(v.samples[static_cast<std::size_t>(k)]) * p *
             std::polar(1.0, -2.0 * kPi * freq * (k - v.zero) / kRate);
        energy += p * p;
    }
    const double noise = v.noise * noiseShape(v.freq + freq);
    if (energy <= 0.0)
        return {0.0, noise};
    return {(std::norm(z) - noise * energy) / (energy * energy), noise};
}

VisitStack::Result VisitStack::add(qint64 slotUtc, int band, int beacon, const SlotAudio& audio,
                                   double noise, double offsetS, double freqHz) {
    if (!(noise > 0.0) || audio.count <= 0)
        return Result();
    Visit v;
    v.slotUtc = slotUtc;
    v.noise = noise;
    v.freq = freqHz;
    const double zero = audio.keyingZero + offsetS * kRate;
    const long first = std::max<long>(0, long(std::floor(zero - kKeepBefore * kRate)));
    const long last = std::min<long>(audio.count, long(std::ceil(zero + kKeepAfter * kRate)));
    if (last <= first)
        return Result();
    v.zero = zero - double(first);
    v.samples.resize(static_cast<std::size_t>(last - first));
    for (long k = first; k < last; ++k) {
        const std::complex<double> rot = std::polar(1.0, -2.0 * kPi * freqHz * (k - zero) / kRate);
        v.samples[static_cast<std::size_t>(k - first)] =
            std::complex<float>(std::complex<double>(audio.samples[k]) * rot);
    }
    v.validFrom = int(std::clamp<long>(audio.validFrom - first, 0, last - first));
    v.validTo = int(std::clamp<long>(audio.validTo - first, 0, last - first));
    fillMap(v, beacon);

    // Only what the next stacks can use is kept: the last visits() cycles.
    std::deque<Visit>& kept = visits_by_[{band, beacon}];
    // A slot again, or time stepped back: what lies at or after it goes.
    while (!kept.empty() && kept.back().slotUtc >= slotUtc)
        kept.pop_back();
    kept.push_back(std::move(v));
    while (!kept.empty() && (int(kept.size()) > visits_ ||
                             kept.front().slotUtc <= slotUtc - visits_ * kCycleSeconds))
        kept.pop_front();
    std::vector<const Visit*> used;
    for (const Visit& k : kept)
        used.push_back(&k);
    Result r;
    r.snr100wDb = std::numeric_limits<double>::quiet_NaN();
    if (int(used.size()) < kMinVisits)
        return r;
    r.visits = int(used.size());
    std::vector<float> sum(used.front()->map.size(), 0.0f);
    for (const Visit* u : used)
        for (std::size_t c = 0; c < sum.size(); ++c)
            sum[c] += u->map[c];
    const auto best = std::max_element(sum.begin(), sum.end());
    r.statistic = *best;
    r.heard = r.statistic >= threshold(r.visits);
    if (!r.heard)
        return r;
    const std::size_t cell = std::size_t(best - sum.begin());
    const double offset = offsetAt(int(cell / kFreqs));
    const double freq = freqAt(int(cell % kFreqs));
    double snr = 0.0;
    for (const Visit* u : used) {
        const auto [power, noiseAt] = dashPower(*u, beacon, offset, freq);
        snr += power / (noiseAt * 2500.0 / kRate);
    }
    snr /= double(used.size());
    r.snr100wDb = snr > 0.0 ? 10.0 * std::log10(snr) : std::numeric_limits<double>::quiet_NaN();
    return r;
}

} // namespace beacons
