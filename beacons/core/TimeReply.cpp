#include "TimeReply.h"

#include "NumberText.h"

#include <QDateTime>
#include <QTimeZone>
#include <limits>

namespace beacons {

namespace {

bool fitsInt32(int64_t v) {
    return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

} // namespace

TimeReplyResult evaluateTimeReply(const QByteArray& reply, float transferDelaySeconds) {
    TimeReplyResult result;
    if (reply.size() != 4) {
        result.status = TimeReplyStatus::InvalidLength;
        return result;
    }
    uint32_t since1900 = 0;
    for (char c : reply)
        since1900 = (since1900 << 8) | static_cast<uint8_t>(c);

    const int64_t since1990 = static_cast<int64_t>(since1900) - kSeconds1900To1990;
    const int64_t withDelay = since1990 + roundToInt32(static_cast<double>(transferDelaySeconds));
    const QDateTime epoch(QDate(1990, 1, 1), QTime(0, 0), QTimeZone::utc());
    result.received = epoch.addSecs(withDelay);
    if (!fitsInt32(since1990) || !fitsInt32(withDelay)) {
        result.status = TimeReplyStatus::OutOfRange;
        return result;
    }
    result.status = TimeReplyStatus::Valid;
    result.time = systemTimeRecord(result.received);
    return result;
}

SystemTimeRecord systemTimeRecord(const QDateTime& utc) {
    const QDateTime t = utc.toUTC();
    SystemTimeRecord record;
    record.year = static_cast<uint16_t>(t.date().year());
    record.month = static_cast<uint16_t>(t.date().month());
    record.day = static_cast<uint16_t>(t.date().day());
    record.hour = static_cast<uint16_t>(t.time().hour());
    record.minute = static_cast<uint16_t>(t.time().minute());
    record.second = static_cast<uint16_t>(t.time().second());
    record.milliseconds = static_cast<uint16_t>(t.time().msec());
    return record;
}

} // namespace beacons
