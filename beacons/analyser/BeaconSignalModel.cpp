#include "BeaconSignalModel.h"

#include "BeaconTables.h"

#include <algorithm>
#include <cmath>

namespace beacons {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSlotSeconds = 10.0;
constexpr double kCycleSeconds = 180.0;

std::uint64_t splitmix64(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// Uniform in [0, 1) from a hash state; advances the state.
double nextUniform(std::uint64_t& state) {
    state = splitmix64(state);
    return double(state >> 11) * (1.0 / 9007199254740992.0);
}

} // namespace

BeaconSignalModel::BeaconSignalModel(Options options) : options_(options), rng_(options.seed) {
    if (options_.fadingSpreadHz > 0.0) {
        std::uint64_t state = splitmix64(options_.seed ^ 0x666164696e67ULL);
        for (int m = 0; m < kFadingPaths; ++m) {
            fadingHz_.push_back(options_.fadingSpreadHz * std::cos(2.0 * kPi * nextUniform(state)));
            fadingPhase_.push_back(2.0 * kPi * nextUniform(state));
        }
    }
}

BeaconSignalModel::BeaconSignalModel() : BeaconSignalModel(Options()) {}

double BeaconSignalModel::levelDb(int beacon, int band, qint64 msecsSinceEpoch) const {
    if (beacon < 0 || beacon >= kBeaconCount || band < 0 || band >= kBandCount)
        return std::numeric_limits<double>::quiet_NaN();
    if (!std::isnan(options_.fixedLevelDb))
        return options_.fixedLevelDb;
    std::uint64_t state = splitmix64(options_.seed ^ (std::uint64_t(beacon) << 8) ^
                                     (std::uint64_t(band) << 16) ^ 0x626561636f6eULL);
    if (nextUniform(state) < options_.notHeardFraction)
        return std::numeric_limits<double>::quiet_NaN();
    const double base = 8.0 + 24.0 * nextUniform(state);
    const double period1 = 300.0 + 900.0 * nextUniform(state);
    const double phase1 = 2.0 * kPi * nextUniform(state);
    const double period2 = 60.0 + 120.0 * nextUniform(state);
    const double phase2 = 2.0 * kPi * nextUniform(state);
    // Seconds since the epoch, folded to keep the sine arguments precise.
    const double t = double(msecsSinceEpoch % (86400LL * 1000LL * 365LL)) / 1000.0;
    return base + 10.0 * std::sin(2.0 * kPi * t / period1 + phase1) +
           4.0 * std::sin(2.0 * kPi * t / period2 + phase2);
}

int BeaconSignalModel::bandHeard(int32_t tunedHz, double* audioHz) {
    for (int k = 0; k < kBandCount; ++k) {
        const int64_t audio = int64_t(bandDialFrequency(static_cast<int16_t>(k))) - tunedHz;
        if (audio >= 1 && audio <= 3999) {
            if (audioHz)
                *audioHz = double(audio);
            return k;
        }
    }
    return -1;
}

double BeaconSignalModel::carrierAmplitude(double levelDb, double noiseRms) {
    return noiseRms * std::sqrt(6.0 * std::pow(10.0, levelDb / 10.0) / 2048.0);
}

double BeaconSignalModel::levelDbForSnr2500(double snrDb) {
    return snrDb + 10.0 * std::log10(2560.0 / 6.0);
}

double BeaconSignalModel::snr2500ForLevelDb(double levelDb) {
    return levelDb - 10.0 * std::log10(2560.0 / 6.0);
}

void BeaconSignalModel::fadingGain(double seconds, double* re, double* im) const {
    double r = 0.0, i = 0.0;
    for (std::size_t m = 0; m < fadingHz_.size(); ++m) {
        const double arg = 2.0 * kPi * fadingHz_[m] * seconds + fadingPhase_[m];
        r += std::cos(arg);
        i += std::sin(arg);
    }
    const double scale = 1.0 / std::sqrt(double(fadingHz_.size()));
    *re = r * scale;
    *im = i * scale;
}

void BeaconSignalModel::render(float* out, int count, const QDateTime& firstSample,
                               int32_t tunedHz) {
    if (count <= 0)
        return;
    const double noiseRms = options_.noiseRms;
    for (int i = 0; i < count; ++i)
        out[i] = float(noiseRms * gauss_(rng_));

    double audioHz = 0.0;
    const int band = bandHeard(tunedHz, &audioHz);
    if (band < 0)
        return;

    const QTime local = firstSample.time();
    const double cycle0 = (local.minute() % 3) * 60.0 + local.second() + local.msec() / 1000.0;
    const qint64 epochMs = firstSample.toMSecsSinceEpoch();
    const double step = audioHz / kSampleRate;

    // Level and amplitude change slowly: evaluate them once per slot touched.
    int cachedSlot = -1;
    int beacon = -1;
    double amplitude = 0.0;
    // Fading: seconds of absolute time (folded to a year) at the first sample.
    constexpr int kFadingStep = 16;
    const double fadeEpoch = double(epochMs % (86400LL * 1000LL * 365LL)) / 1000.0;
    int fadeBlock = -1;
    double fadeRe0 = 1.0, fadeIm0 = 0.0, fadeRe1 = 1.0, fadeIm1 = 0.0;
    for (int i = 0; i < count; ++i) {
        double tc = cycle0 + double(i) / kSampleRate;
        tc = std::fmod(tc, kCycleSeconds);
        const int slot = std::min(17, int(tc / kSlotSeconds));
        if (slot != cachedSlot) {
            cachedSlot = slot;
            beacon = beaconOnAir(slot, band);
            const double level = levelDb(beacon, band, epochMs + qint64(i) * 1000 / kSampleRate);
            amplitude = std::isnan(level) ? 0.0 : carrierAmplitude(level, noiseRms);
        }
        phase_ += step;
        if (phase_ >= 1.0)
            phase_ -= std::floor(phase_);
        if (amplitude <= 0.0)
            continue;
        const double env =
            keying::envelope(beacon, tc - slot * kSlotSeconds - pathDelayS_[size_t(beacon)]);
        if (env <= 0.0)
            continue;
        if (fadingHz_.empty()) {
            out[i] += float(amplitude * env * std::sin(2.0 * kPi * phase_));
            continue;
        }
        // The fading gain changes over tenths of a second at most: evaluated
        // every kFadingStep samples and interpolated linearly between.
        const int k = i / kFadingStep;
        if (k != fadeBlock) {
            fadeBlock = k;
            const double t0 = fadeEpoch + double(k * kFadingStep) / kSampleRate;
            fadingGain(t0, &fadeRe0, &fadeIm0);
            fadingGain(t0 + double(kFadingStep) / kSampleRate, &fadeRe1, &fadeIm1);
        }
        const double w = double(i - k * kFadingStep) / kFadingStep;
        const double re = fadeRe0 + w * (fadeRe1 - fadeRe0);
        const double im = fadeIm0 + w * (fadeIm1 - fadeIm0);
        const double arg = 2.0 * kPi * phase_;
        out[i] += float(amplitude * env * (re * std::sin(arg) + im * std::cos(arg)));
    }
}

} // namespace beacons
