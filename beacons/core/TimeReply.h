#pragma once
// Evaluation of a time server's reply (Time Protocol over TCP, port 37).
//
// Wire format of the reply, the only bytes the server sends before it closes:
//   byte 0  bits 31..24 of the count
//   byte 1  bits 23..16
//   byte 2  bits 15..8
//   byte 3  bits 7..0
// The count is an unsigned 32-bit number of seconds since 1900-01-01 00:00:00 UTC,
// most significant byte first. Nothing is sent to the server.
//
// The count is moved to an epoch of 1990-01-01 00:00:00 UTC and held as a signed
// 32-bit number of seconds, so the replies that can be used stand for times from
// 1921-12-13 20:45:52 to 2058-01-19 03:14:07 UTC; any other reply leaves the clock alone.

#include <QByteArray>
#include <QDateTime>
#include <cstdint>

namespace beacons {

// Seconds from 1900-01-01 00:00:00 to 1990-01-01 00:00:00 (90 years, 22 of them leap years).
constexpr int64_t kSeconds1900To1990 = 2840140800;

// A calendar time in UTC as the clock-setting call takes it.
struct SystemTimeRecord {
    uint16_t year = 0;
    uint16_t month = 0;        // 1 to 12
    uint16_t dayOfWeek = 0;    // always 0: the clock setting ignores it
    uint16_t day = 0;          // day of the month, 1 to 31
    uint16_t hour = 0;         // 0 to 23
    uint16_t minute = 0;       // 0 to 59
    uint16_t second = 0;       // 0 to 59
    uint16_t milliseconds = 0; // always 0: the reply has whole seconds

    friend bool operator==(const SystemTimeRecord& a, const SystemTimeRecord& b) {
        return a.year == b.year && a.month == b.month && a.dayOfWeek == b.dayOfWeek &&
               a.day == b.day && a.hour == b.hour && a.minute == b.minute && a.second == b.second &&
               a.milliseconds == b.milliseconds;
    }
};

enum class TimeReplyStatus {
    Valid,         // `time` holds the new clock time
    InvalidLength, // the reply was not exactly 4 bytes: tell the user
    OutOfRange,    // the time does not fit the signed 32-bit range: the clock is not set
};

struct TimeReplyResult {
    TimeReplyStatus status = TimeReplyStatus::InvalidLength;
    SystemTimeRecord time; // meaningful only when status is Valid
    // The time the reply stands for, delay included, in UTC; set for every 4-byte
    // reply (in or out of range) so that a refusal can show what was received.
    // Invalid (null) when the reply was not 4 bytes.
    QDateTime received;
};

// The new UTC clock time from the bytes received (in arrival order) and the transfer
// delay, half the time from connecting to the server's close, in seconds (0 or more).
// The delay is rounded to whole seconds, halves to the even neighbour, and added.
TimeReplyResult evaluateTimeReply(const QByteArray& reply, float transferDelaySeconds);

// The calendar fields of a valid UTC date and time, milliseconds included (day of the
// week 0). Years outside 0 to 65535 do not occur for times a reply can stand for.
SystemTimeRecord systemTimeRecord(const QDateTime& utc);

} // namespace beacons
