#include "BeaconSignalModel.h"

#include "BeaconTables.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>

namespace beacons {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSlotSeconds = 10.0;
constexpr double kCycleSeconds = 180.0;

const char* morseOf(char c) {
    static const char* const kLetters[26] = {".-",   "-...", "-.-.", "-..",  ".",    "..-.", "--.",
                                             "....", "..",   ".---", "-.-",  ".-..", "--",   "-.",
                                             "---",  ".--.", "--.-", ".-.",  "...",  "-",    "..-",
                                             "...-", ".--",  "-..-", "-.--", "--.."};
    static const char* const kDigits[10] = {"-----", ".----", "..---", "...--", "....-",
                                            ".....", "-....", "--...", "---..", "----."};
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isdigit(u))
        return kDigits[c - '0'];
    if (std::isalpha(u))
        return kLetters[std::toupper(u) - 'A'];
    return "";
}

// Length of a callsign in Morse elements, without trailing gap.
int morseUnits(const char* call) {
    int units = 0;
    const std::size_t n = std::strlen(call);
    for (std::size_t i = 0; i < n; ++i) {
        const char* code = morseOf(call[i]);
        const std::size_t m = std::strlen(code);
        for (std::size_t j = 0; j < m; ++j)
            units += (code[j] == '.') ? 1 : 3;
        units += static_cast<int>(m > 0 ? m - 1 : 0);
        if (i + 1 < n)
            units += 3;
    }
    return units;
}

double elementFor(const char* call) {
    const int units = morseUnits(call);
    // The callsign and a three-element gap must fit before the first dash.
    return std::min(BeaconSignalModel::kElementSeconds,
                    BeaconSignalModel::kFirstDashStart / (units + 3));
}

std::vector<BeaconSignalModel::KeyInterval> buildKeying(const char* call) {
    std::vector<BeaconSignalModel::KeyInterval> out;
    const double e = elementFor(call);
    double t = 0.0;
    const std::size_t n = std::strlen(call);
    for (std::size_t i = 0; i < n; ++i) {
        const char* code = morseOf(call[i]);
        const std::size_t m = std::strlen(code);
        for (std::size_t j = 0; j < m; ++j) {
            const double len = (code[j] == '.') ? e : 3 * e;
            out.push_back({t, t + len, 0});
            t += len;
            if (j + 1 < m)
                t += e;
        }
        t += 3 * e;
    }
    for (int d = 0; d < 4; ++d) {
        const double start =
            BeaconSignalModel::kFirstDashStart + d * BeaconSignalModel::kDashSpacing;
        out.push_back({start, start + BeaconSignalModel::kDashSeconds, d});
    }
    return out;
}

const std::array<std::vector<BeaconSignalModel::KeyInterval>, kBeaconCount>& allKeying() {
    static const auto table = [] {
        std::array<std::vector<BeaconSignalModel::KeyInterval>, kBeaconCount> t;
        for (int b = 0; b < kBeaconCount; ++b)
            t[static_cast<std::size_t>(b)] =
                buildKeying(kBeacons[static_cast<std::size_t>(b)].call);
        return t;
    }();
    return table;
}

double raisedCosine(double x) {
    if (x <= 0.0)
        return 0.0;
    if (x >= 1.0)
        return 1.0;
    return 0.5 - 0.5 * std::cos(kPi * x);
}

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

BeaconSignalModel::BeaconSignalModel(Options options) : options_(options), rng_(options.seed) {}

BeaconSignalModel::BeaconSignalModel() : BeaconSignalModel(Options()) {}

const std::vector<BeaconSignalModel::KeyInterval>& BeaconSignalModel::keying(int beacon) {
    static const std::vector<KeyInterval> kNone;
    if (beacon < 0 || beacon >= kBeaconCount)
        return kNone;
    return allKeying()[static_cast<std::size_t>(beacon)];
}

double BeaconSignalModel::callsignElementSeconds(int beacon) {
    if (beacon < 0 || beacon >= kBeaconCount)
        return kElementSeconds;
    return elementFor(kBeacons[static_cast<std::size_t>(beacon)].call);
}

double BeaconSignalModel::envelope(int beacon, double t) {
    const auto& keys = keying(beacon);
    for (const KeyInterval& k : keys) {
        if (t < k.start)
            break; // intervals are in time order and do not overlap
        if (t < k.end + kRampSeconds) {
            const double shape = raisedCosine((t - k.start) / kRampSeconds) *
                                 raisedCosine((k.end + kRampSeconds - t) / kRampSeconds);
            return shape * std::pow(10.0, -0.5 * k.powerStep);
        }
    }
    return 0.0;
}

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
        const double env = envelope(beacon, tc - slot * kSlotSeconds);
        if (env > 0.0)
            out[i] += float(amplitude * env * std::sin(2.0 * kPi * phase_));
    }
}

} // namespace beacons
