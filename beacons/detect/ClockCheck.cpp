#include "ClockCheck.h"

#include "OffsetAgreement.h"
#include "SlotReport.h"

#include <algorithm>
#include <cmath>

namespace beacons {

namespace {

// Hundredths of a second as shown.
long long shownHundredths(double seconds) {
    return std::llround(seconds * 100.0);
}

} // namespace

void ClockCheck::add(int beacon, qint64 slotStartUtcMs, double offsetMs) {
    if (beacon < 0 || beacon >= kBeaconCount || !std::isfinite(offsetMs))
        return;
    const double delayS = distanceKm_[static_cast<std::size_t>(beacon)] / kLightKmPerSecond;
    heard_.push_back({beacon, slotStartUtcMs, offsetMs / 1000.0 - delayS});
    // Drop what has left every window that a later time can ask about.
    const qint64 newest =
        std::max_element(heard_.begin(), heard_.end(), [](const Heard& a, const Heard& b) {
            return a.utcMs < b.utcMs;
        })->utcMs;
    heard_.erase(std::remove_if(heard_.begin(), heard_.end(),
                                [&](const Heard& h) { return h.utcMs < newest - kWindowMs; }),
                 heard_.end());
}

void ClockCheck::add(const SlotReport& report) {
    if (report.heard[0])
        add(report.beacon, report.slotStartUtc * 1000, report.offsetMs);
}

std::optional<double> ClockCheck::errorSeconds(qint64 nowUtcMs) const {
    std::array<const Heard*, kBeaconCount> latest{};
    for (const Heard& h : heard_) {
        if (h.utcMs < nowUtcMs - kWindowMs || h.utcMs > nowUtcMs)
            continue;
        const Heard*& l = latest[static_cast<std::size_t>(h.beacon)];
        if (!l || h.utcMs >= l->utcMs)
            l = &h;
    }
    std::vector<double> values;
    for (const Heard* h : latest)
        if (h)
            values.push_back(h->correctedS);
    return agreedValue(values, kAgreementSeconds, kMinBeacons);
}

QString clockCheckText(double errorSeconds) {
    const long long h = shownHundredths(errorSeconds);
    const long long magnitude = h < 0 ? -h : h;
    return QStringLiteral("Clock %1%2.%3 s")
        .arg(h < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(magnitude / 100)
        .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

bool clockCheckWarns(double errorSeconds) {
    const long long h = shownHundredths(errorSeconds);
    return h > 50 || h < -50;
}

} // namespace beacons
