#pragma once
// The precision at which reports are kept and exported, in one place so that
// the database and the CSV round the same way: SNRs and the carrier frequency
// in tenths (of a dB, of a hertz), the keying offset in whole milliseconds.
// Values round to the nearest step, half-way ones away from zero (12.25 dB ->
// 12.3 dB, -0.05 dB -> -0.1 dB, as far as the double holds them exactly).

#include <QByteArray>
#include <cmath>
#include <cstdint>
#include <optional>

namespace beacons {

// A measured value counted in steps of 1/stepsPerUnit (10: tenths, 1: whole units);
// empty for NaN or infinity, which mean "no estimate". Values beyond +-1e12
// steps are clipped there: no measurement comes near, and the limit keeps the
// conversion defined.
inline std::optional<int64_t> inSteps(double value, double stepsPerUnit) {
    if (!std::isfinite(value))
        return std::nullopt;
    const double steps = std::round(value * stepsPerUnit);
    constexpr double kLimit = 1e12;
    return static_cast<int64_t>(std::fmax(-kLimit, std::fmin(kLimit, steps)));
}
inline std::optional<int64_t> tenthsOf(double value) {
    return inSteps(value, 10.0);
}
inline std::optional<int64_t> wholeOf(double value) {
    return inSteps(value, 1.0);
}

// Tenths as decimal text with one decimal: 123 -> "12.3", -5 -> "-0.5", 0 -> "0.0".
inline QByteArray formatTenths(int64_t tenths) {
    const uint64_t magnitude = tenths < 0 ? uint64_t(0) - uint64_t(tenths) : uint64_t(tenths);
    QByteArray text = tenths < 0 ? QByteArrayLiteral("-") : QByteArray();
    text += QByteArray::number(magnitude / 10);
    text += '.';
    text += char('0' + magnitude % 10);
    return text;
}

} // namespace beacons
