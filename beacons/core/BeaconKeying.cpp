#include "BeaconKeying.h"

#include "BeaconTables.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>

namespace beacons::keying {

namespace {

constexpr double kPi = 3.14159265358979323846;

// International Morse code of a letter or digit; empty for anything else.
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

std::vector<KeyInterval> buildKeying(const char* call) {
    std::vector<KeyInterval> out;
    const double e = kElementSeconds;
    double t = 0.0;
    const std::size_t n = std::strlen(call);
    for (std::size_t i = 0; i < n; ++i) {
        const char* code = morseOf(call[i]);
        const std::size_t m = std::strlen(code);
        for (std::size_t j = 0; j < m; ++j) {
            const double len = (code[j] == '.') ? e : 3 * e;
            out.push_back({t, t + len, 0, -1});
            t += len + e;
        }
        // The gap after the last element of a letter: one element is already
        // counted, the letter gap adds the rest.
        if (i + 1 < n)
            t += (kLetterGapElements - 1) * e;
    }
    t += (kWordGapElements - 1) * e;
    for (int d = 0; d < kPowerSteps; ++d) {
        out.push_back({t, t + kDashSeconds, d, d});
        t += kDashSeconds + kLetterGapElements * e;
    }
    return out;
}

const std::array<std::vector<KeyInterval>, kBeaconCount>& table() {
    static const auto built = [] {
        std::array<std::vector<KeyInterval>, kBeaconCount> t;
        for (int b = 0; b < kBeaconCount; ++b)
            t[static_cast<std::size_t>(b)] =
                buildKeying(kBeacons[static_cast<std::size_t>(b)].call);
        return t;
    }();
    return built;
}

double raisedCosine(double x) {
    if (x <= 0.0)
        return 0.0;
    if (x >= 1.0)
        return 1.0;
    return 0.5 - 0.5 * std::cos(kPi * x);
}

} // namespace

const std::vector<KeyInterval>& intervals(int beacon) {
    static const std::vector<KeyInterval> kNone;
    if (beacon < 0 || beacon >= kBeaconCount)
        return kNone;
    return table()[static_cast<std::size_t>(beacon)];
}

double dashStart(int beacon, int dash) {
    const auto& keys = intervals(beacon);
    if (keys.empty() || dash < 0 || dash >= kPowerSteps)
        return std::numeric_limits<double>::quiet_NaN();
    return keys[keys.size() - kPowerSteps + static_cast<std::size_t>(dash)].start;
}

double keyingEnd(int beacon) {
    const auto& keys = intervals(beacon);
    return keys.empty() ? std::numeric_limits<double>::quiet_NaN() : keys.back().end;
}

double stepAmplitude(int powerStep) {
    // 10^(-step/2): 10 dB per step.
    static constexpr double kAmplitude[kPowerSteps] = {1.0, 0.31622776601683794, 0.1,
                                                       0.031622776601683794};
    if (powerStep < 0 || powerStep >= kPowerSteps)
        return 0.0;
    return kAmplitude[powerStep];
}

double envelope(int beacon, double t) {
    for (const KeyInterval& k : intervals(beacon)) {
        if (t < k.start)
            break; // in time order, not overlapping
        if (t < k.end + kRampSeconds) {
            const double shape = raisedCosine((t - k.start) / kRampSeconds) *
                                 raisedCosine((k.end + kRampSeconds - t) / kRampSeconds);
            return shape * stepAmplitude(k.powerStep);
        }
    }
    return 0.0;
}

} // namespace beacons::keying
