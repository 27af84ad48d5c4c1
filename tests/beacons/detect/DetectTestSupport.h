#pragma once
// Audio for the detector tests: the simulated receiver's model on a clock of
// choice, and the detector run over it live or as a recording.

#include "BeaconDetector.h"
#include "BeaconSignalModel.h"
#include "BeaconTables.h"

#include <QDateTime>

#include <cmath>
#include <cstdint>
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

inline double medianOf(std::vector<double> v) {
    if (v.empty())
        return std::nan("");
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

} // namespace beacons::test
