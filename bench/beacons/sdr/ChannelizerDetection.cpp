// Detection through the channelizer: the share of slots whose 100 W dash is
// heard with every beacon at a given SNR (in 2500 Hz), and false finds on
// noise alone, band by band. Each band is received from complex I/Q of
// 64 kHz around a centre 13.3 kHz off its channel (its own fraction of a
// first-stage bin), over complex white noise, and detected as live audio is.
//
//   channelizer_detection [--snr DB] [--seeds N]
#include "BeaconDetector.h"
#include "BeaconKeying.h"
#include "BeaconTables.h"
#include "Channelizer.h"

#include <QString>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

using namespace beacons;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 64000.0;
constexpr qint64 kStartMs = 1717243198000LL; // 2 s before a three-minute cycle
constexpr double kSeconds = 2.0 + 2 * 180.0 + 12.0;

double envelope(int beacon, double t) {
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

struct Count {
    int total = 0;
    int heard = 0;
};

// One band, one seed: reports of the slots heard through the channelizer.
Count run(int band, double snrDb, unsigned seed) {
    const double carrier = bandDialFrequency(int16_t(band));
    const double centre = carrier - 800 + 2000 + 13300.0 + 37.0 * band;
    Channelizer channelizer(kRate, centre, {carrier}, 800);
    Count count;
    BeaconDetector detector([&](const SlotReport& r) {
        ++count.total;
        count.heard += r.heard[0] ? 1 : 0;
    });
    detector.setSource(ReportSource::WavFile, QStringLiteral("measure"));
    detector.setCentre(800);
    detector.setBand(band);
    detector.setActive(true);
    const double noise = 0.1;
    const double amplitude =
        std::isnan(snrDb)
            ? 0.0
            : std::sqrt(std::pow(10.0, snrDb / 10.0) * noise * noise * 2500.0 / kRate);
    std::mt19937 random(seed);
    std::normal_distribution<float> gauss(0.0f, float(noise / std::sqrt(2.0)));
    const std::size_t total = std::size_t(kRate * kSeconds);
    const std::size_t chunk = std::size_t(kRate);
    std::vector<std::complex<float>> iq(chunk);
    std::vector<std::vector<float>> audio;
    std::vector<float> pending;
    qint64 fed = 0;
    const double step = (carrier - centre) / kRate;
    for (std::size_t at = 0; at < total; at += chunk) {
        for (std::size_t i = 0; i < chunk; ++i) {
            const std::size_t n = at + i;
            std::complex<float> v(gauss(random), gauss(random));
            if (amplitude > 0.0) {
                const double utc = double(kStartMs) / 1000.0 + double(n) / kRate;
                const double slotStart = std::floor(utc / 10.0) * 10.0;
                const int slot = int(std::llround(slotStart / 10.0) % kBeaconCount);
                const double e = envelope(beaconOnAir(slot, band), utc - slotStart);
                if (e > 0.0)
                    v += std::complex<float>(
                        std::polar(amplitude * e, 2.0 * kPi * std::fmod(step * double(n), 1.0)));
            }
            iq[i] = v;
        }
        channelizer.feed(iq.data(), chunk, audio);
        pending.insert(pending.end(), audio[0].begin(), audio[0].end());
        audio[0].clear();
        while (pending.size() >= 8000) {
            detector.feed(pending.data(), 8000, kStartMs + fed / 8);
            pending.erase(pending.begin(), pending.begin() + 8000);
            fed += 8000;
        }
    }
    detector.finish();
    return count;
}

} // namespace

int main(int argc, char** argv) {
    double snr = -24.0;
    int seeds = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--snr") == 0)
            snr = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--seeds") == 0)
            seeds = std::atoi(argv[i + 1]);
    }
    std::printf("band   heard at %.1f dB        false finds on noise\n", snr);
    for (int band = 0; band < kBandCount; ++band) {
        Count heard, noise;
        for (int s = 0; s < seeds; ++s) {
            const Count h = run(band, snr, unsigned(100 + 10 * band + s));
            const Count f = run(band, std::nan(""), unsigned(900 + 10 * band + s));
            heard.total += h.total;
            heard.heard += h.heard;
            noise.total += f.total;
            noise.heard += f.heard;
        }
        std::printf("%2d MHz %4d of %4d (%5.1f %%)   %3d of %4d (%4.2f %%)\n",
                    bandDialFrequency(int16_t(band)) / 1000000, heard.heard, heard.total,
                    100.0 * heard.heard / std::max(1, heard.total), noise.heard, noise.total,
                    100.0 * noise.heard / std::max(1, noise.total));
        std::fflush(stdout);
    }
}
