#include "NumberText.h"

#include <cmath>
#include <limits>

namespace beacons {

QString numberText(int64_t value) {
    return value < 0 ? QString::number(value) : QLatin1Char(' ') + QString::number(value);
}

double leadingNumber(const QString& text) {
    QString compact;
    compact.reserve(text.size());
    for (QChar c : text) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            compact.append(c);
    }
    int i = 0;
    const int n = compact.size();
    bool negative = false;
    if (i < n && (compact[i] == QLatin1Char('-') || compact[i] == QLatin1Char('+'))) {
        negative = compact[i] == QLatin1Char('-');
        ++i;
    }
    double value = 0.0;
    bool any = false;
    for (; i < n && compact[i].isDigit() && compact[i].unicode() < 128; ++i) {
        value = value * 10.0 + (compact[i].unicode() - '0');
        any = true;
    }
    if (i < n && compact[i] == QLatin1Char('.')) {
        double scale = 0.1;
        for (++i; i < n && compact[i].isDigit() && compact[i].unicode() < 128; ++i) {
            value += (compact[i].unicode() - '0') * scale;
            scale /= 10.0;
            any = true;
        }
    }
    if (!any)
        return 0.0;
    return negative ? -value : value;
}

namespace {

template <class Int> Int roundHalfEven(double value) {
    if (std::isnan(value))
        return 0;
    double r = std::floor(value);
    const double fraction = value - r;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(r, 2.0) != 0.0))
        r += 1.0;
    if (r <= static_cast<double>(std::numeric_limits<Int>::min()))
        return std::numeric_limits<Int>::min();
    if (r >= static_cast<double>(std::numeric_limits<Int>::max()))
        return std::numeric_limits<Int>::max();
    return static_cast<Int>(r);
}

} // namespace

int16_t roundToInt16(double value) {
    return roundHalfEven<int16_t>(value);
}
int32_t roundToInt32(double value) {
    return roundHalfEven<int32_t>(value);
}

} // namespace beacons
