#include "Clock.h"

namespace beacons {

QDateTime SystemClock::now() const {
    const qint64 utcMs = QDateTime::currentMSecsSinceEpoch();
    const auto minute = static_cast<uint32_t>(utcMs / 60000);
    uint64_t cached = minuteAndOffset_.load(std::memory_order_relaxed);
    if (static_cast<uint32_t>(cached >> 32) != minute) {
        const int offset = QDateTime::fromMSecsSinceEpoch(utcMs).offsetFromUtc();
        cached = (uint64_t(minute) << 32) | static_cast<uint32_t>(offset);
        minuteAndOffset_.store(cached, std::memory_order_relaxed);
    }
    const auto offset = static_cast<int32_t>(static_cast<uint32_t>(cached & 0xffffffffu));
    return QDateTime::fromMSecsSinceEpoch(utcMs, Qt::OffsetFromUTC, offset);
}

} // namespace beacons
