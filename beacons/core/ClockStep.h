#pragma once
// Whether the time received from a time server may be put on the computer clock.
// A reply is only four bytes with no check of its own, so anything that answers on
// the port can send any time: a time before this program was built cannot be the
// present and is refused; a step larger than ten minutes is more likely a wrong
// server than a wrong clock, so it is applied only when the user confirms it.

#include <QDateTime>
#include <QString>
#include <cstdint>

namespace beacons {

// The largest step applied without asking: 10 minutes, in milliseconds. A step of
// exactly this size is applied; one millisecond more is asked about.
constexpr int64_t kLargestUnconfirmedStepMs = 10 * 60 * 1000;

enum class ClockStepDecision {
    Apply,   // set the clock
    Confirm, // ask the user first: the step is larger than 10 minutes
    Refuse,  // the time lies before the program was built: never set it
};

struct ClockStepCheck {
    ClockStepDecision decision = ClockStepDecision::Refuse;
    // Received time minus the clock's time, in milliseconds: positive when the
    // computer's clock is behind.
    int64_t offsetMs = 0;
};

// received: the time the server stands for; now: the computer's clock when the reply
// was evaluated; earliest: the oldest time that may be set (the program's build
// time). All three are compared as instants, whatever their time zones. An invalid
// received time is refused.
ClockStepCheck checkClockStep(const QDateTime& received, const QDateTime& now,
                              const QDateTime& earliest);

// A clock offset for people, rounded to whole seconds (halves to the even neighbour)
// with its sign: "+0 s", "-42 s", "+10 min 00 s", "-2 h 05 min 09 s",
// "+36500 d 0 h 00 min 00 s".
QString clockOffsetText(int64_t offsetMs);

// When this program was built, in UTC, to the second: the build system's time at
// configuration (or SOURCE_DATE_EPOCH when that is set).
QDateTime programBuildTime();

} // namespace beacons
