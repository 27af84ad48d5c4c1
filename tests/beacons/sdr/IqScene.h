#pragma once
// A wideband scene for the I/Q tests: every beacon band's beacon on the air
// inside the span, keyed by the table with a known SNR, carrier offset and
// time offset, over complex white noise; and the scene's samples as files
// store them.
#include "BeaconKeying.h"
#include "BeaconTables.h"
#include "SdrSpan.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

namespace beacons::test {

constexpr double kPi = 3.14159265358979323846;
// 2 s before a slot, three slots, 2 s after.
const qint64 kStartUtcMs = 1780315198000; // 2026-06-01T11:59:58Z
const char* const kStartText = "2026-06-01T11:59:58Z";
constexpr double kSeconds = 34.0;
constexpr double kRate = 64000.0;
constexpr double kCentre = 14.1e6 + 6000.0;
constexpr double kNoiseRms = 0.1; // complex, over the whole rate
constexpr double kSnrDb = 25.0;   // of the 100 W dash, in 2500 Hz: every dash heard
constexpr double kCarrierOffsetHz = 17.0;
constexpr double kTimeOffsetMs = 25.0;

// Keying envelope of beacon at t seconds from its slot's start (raised-cosine
// edges, amplitude 10 dB down per power step).
inline double envelope(int beacon, double t) {
    for (const KeyInterval& k : keying::intervals(beacon)) {
        if (t < k.start)
            return 0.0;
        if (t > k.end + keying::kRampSeconds)
            continue;
        const double amplitude = std::pow(10.0, -0.5 * k.powerStep);
        auto ramp = [](double x) {
            return x >= keying::kRampSeconds ? 1.0
                                             : 0.5 - 0.5 * std::cos(kPi * x / keying::kRampSeconds);
        };
        return amplitude * (t <= k.end ? ramp(t - k.start) : 1.0 - ramp(t - k.end));
    }
    return 0.0;
}

// Every band's beacon on the air inside the span, keyed on time plus the
// offset, its carrier above the beacon frequency by the offset; complex white
// noise over the whole rate.
inline std::vector<std::complex<float>> scene(double rate, double centre, double seconds) {
    const std::size_t count = std::size_t(std::llround(rate * seconds));
    std::vector<std::complex<float>> out(count);
    std::mt19937 random(11);
    std::normal_distribution<float> gauss(0.0f, float(kNoiseRms / std::sqrt(2.0)));
    for (auto& v : out)
        v = {gauss(random), gauss(random)};
    // SNR in 2500 Hz: A^2 / (noise^2 x 2500 / rate).
    const double amplitude =
        std::sqrt(std::pow(10.0, kSnrDb / 10.0) * kNoiseRms * kNoiseRms * 2500.0 / rate);
    for (int band : bandsInSpan(rate, centre, 800)) {
        const double hz = bandDialFrequency(int16_t(band)) + kCarrierOffsetHz - centre;
        for (std::size_t i = 0; i < count; ++i) {
            const double utc = double(kStartUtcMs) / 1000.0 + double(i) / rate;
            const double slotStart = std::floor(utc / 10.0) * 10.0;
            const int slot = int(std::llround(slotStart / 10.0) % kBeaconCount);
            const double e =
                envelope(beaconOnAir(slot, band), utc - slotStart - kTimeOffsetMs / 1000.0);
            if (e > 0.0)
                out[i] += std::complex<float>(
                    std::polar(amplitude * e, 2.0 * kPi * std::fmod(hz * double(i) / rate, 1.0)));
        }
    }
    return out;
}

inline void put16(QByteArray& b, int v) {
    b.append(char(v & 0xff));
    b.append(char((v >> 8) & 0xff));
}
inline void put32(QByteArray& b, quint32 v) {
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xff));
}

// The samples in one of the formats: "cs8", "cu8", "cs16", "cf32".
inline QByteArray samples(const std::vector<std::complex<float>>& iq, const QString& format) {
    QByteArray b;
    for (const auto& v : iq)
        for (float x : {v.real(), v.imag()}) {
            if (format == "cs8")
                b.append(char(std::clamp(std::lround(x * 128.0f), -128L, 127L)));
            else if (format == "cu8")
                b.append(char(std::clamp(std::lround(x * 128.0f + 127.5f), 0L, 255L)));
            else if (format == "cs16")
                put16(b, int(std::clamp(std::lround(x * 32768.0f), -32768L, 32767L)));
            else {
                quint32 u;
                std::memcpy(&u, &x, 4);
                put32(b, u);
            }
        }
    return b;
}

inline void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

} // namespace beacons::test
