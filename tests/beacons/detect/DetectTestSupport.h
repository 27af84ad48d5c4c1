#pragma once
// Audio for the detector tests: the simulated receiver's model on a clock of
// choice, and the detector run over it live or as a recording.

#include "BeaconDetector.h"
#include "BeaconKeying.h"
#include "BeaconSignalModel.h"
#include "BeaconTables.h"

#include <QDateTime>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <vector>

namespace beacons::test {

constexpr int kRate = 8000;
// 2024-06-01 12:00:00 UTC: slot 0 of a three-minute cycle.
constexpr qint64 kCycleStartMs = 1717243200000LL;

// What the model renders.
struct ModelScene {
    double snrDb = 0.0;           // every beacon, SNR in 2500 Hz
    double carrierOffsetHz = 0.0; // carrier minus analyser centre
    double fadingHz = 0.0;        // Rayleigh fading spread, 0: none
    std::uint64_t seed = 1;
    int band = 0;
    int centreHz = 800;
    bool noiseOnly = false; // receiver off the beacon bands
};

// `seconds` of the model's audio whose first sample is heard (truly) at
// firstMs. The receiver is tuned so that the band's carrier falls at
// centre + carrierOffsetHz.
inline std::vector<float> renderModel(const ModelScene& s, qint64 firstMs, double seconds) {
    BeaconSignalModel::Options o;
    o.seed = 0x7e57ULL + s.seed * 104729ULL;
    o.fixedLevelDb = BeaconSignalModel::levelDbForSnr2500(s.snrDb);
    o.fadingSpreadHz = s.fadingHz;
    BeaconSignalModel model(o);
    const int32_t tuned = s.noiseOnly ? 10000000
                                      : bandDialFrequency(int16_t(s.band)) -
                                            int32_t(std::lround(s.centreHz + s.carrierOffsetHz));
    std::vector<float> out(std::size_t(seconds * kRate));
    for (std::size_t first = 0; first < out.size(); first += kRate) {
        const std::size_t n = std::min<std::size_t>(kRate, out.size() - first);
        model.render(out.data() + first, int(n),
                     QDateTime::fromMSecsSinceEpoch(firstMs + qint64(first / 8), Qt::UTC), tuned);
    }
    return out;
}

// Feeds audio to a detector in blocks of `block` samples (a multiple of 8,
// so that every block time is a whole millisecond), the first heard at
// firstMs by the computer clock.
inline void feedLive(BeaconDetector& d, const std::vector<float>& audio, qint64 firstMs,
                     std::size_t block) {
    for (std::size_t first = 0; first < audio.size(); first += block)
        d.feed(audio.data() + first, std::min(block, audio.size() - first),
               firstMs + qint64(first / 8));
}

// One beacon's turn as keyed here, slot by slot, so that any one beacon can
// depart from the others.
struct Turn {
    double snrDb = 0.0;           // SNR in 2500 Hz over noise of rms kNoiseRms
    double carrierOffsetHz = 0.0; // carrier minus analyser centre
    double lateS = 0.0;           // keying this long after the slot start
};
constexpr double kNoiseRms = 0.05;

// Carrier amplitude of an SNR in 2500 Hz over white noise of rms kNoiseRms.
inline double amplitudeForSnr(double snrDb) {
    return std::sqrt(2.0 * kNoiseRms * kNoiseRms * 2500.0 / 4000.0 * std::pow(10.0, snrDb / 10.0));
}

// `seconds` of audio from firstMs: white Gaussian noise of rms kNoiseRms
// (none when `noise` is false) and, for each slot, the turn `turn` gives the
// beacon on the air on `band` (slot index counted from kCycleStartMs;
// nothing: no turn). The carrier keeps its phase from turn to turn.
inline std::vector<float> renderTurns(qint64 firstMs, double seconds, int band, int centreHz,
                                      const std::function<std::optional<Turn>(int slot)>& turn,
                                      std::uint64_t seed = 1, bool noise = true) {
    std::vector<float> out(std::size_t(seconds * kRate));
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> gauss(0.0, kNoiseRms);
    if (noise)
        for (float& x : out)
            x = float(gauss(rng));
    const qint64 firstSlot = (firstMs - kCycleStartMs) / 10000 - 1;
    const qint64 lastSlot = (firstMs + qint64(seconds * 1000) - kCycleStartMs) / 10000 + 1;
    for (qint64 slot = firstSlot; slot <= lastSlot; ++slot) {
        const std::optional<Turn> t = turn(int(slot));
        if (!t)
            continue;
        const int beacon = beaconOnAir(int(((slot % 18) + 18) % 18), band);
        const double a = amplitudeForSnr(t->snrDb);
        const double f = centreHz + t->carrierOffsetHz;
        // Seconds of the turn's keying relative to the first sample.
        const double zero = double(kCycleStartMs + slot * 10000 - firstMs) / 1000.0 + t->lateS;
        const long from = std::max(0L, long(std::floor((zero - 0.1) * kRate)));
        const long to = std::min(long(out.size()), long(std::ceil((zero + 9.5) * kRate)));
        for (long i = from; i < to; ++i) {
            const double s = double(i) / kRate;
            const double e = keying::envelope(beacon, s - zero);
            if (e != 0.0)
                out[std::size_t(i)] += float(a * e * std::cos(2.0 * M_PI * f * s));
        }
    }
    return out;
}

inline double medianOf(std::vector<double> v) {
    if (v.empty())
        return std::nan("");
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

} // namespace beacons::test
