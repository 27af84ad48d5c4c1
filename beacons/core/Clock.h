#pragma once
// The local wall clock, read through an interface so that the scheduler, the
// simulated receiver and snapshot names can run on a settable clock in tests.

#include <QDateTime>

#include <atomic>
#include <cstdint>

namespace beacons {

class Clock {
public:
    virtual ~Clock() = default;
    // Local date and time now, millisecond resolution.
    virtual QDateTime now() const = 0;
};

// The system's clock. The local time's offset from UTC is looked up once a
// minute, not at every reading: the program reads the clock some thirty times
// a second, and each local-time lookup asks the system for its time-zone file
// again. The offset can only change (summer time) on a minute boundary, and
// each new minute looks it up afresh. Safe to read from several threads.
class SystemClock : public Clock {
public:
    QDateTime now() const override;

private:
    // The minute (since 1970, UTC) in the upper 32 bits, its local offset from
    // UTC in seconds in the lower 32; the minute is -1 before the first reading.
    mutable std::atomic<uint64_t> minuteAndOffset_{~uint64_t(0)};
};

// A clock that stands still until told otherwise.
class SettableClock : public Clock {
public:
    explicit SettableClock(QDateTime start = QDateTime(QDate(2024, 6, 1), QTime(12, 0)))
        : now_(std::move(start)) {}
    QDateTime now() const override { return now_; }
    void set(const QDateTime& t) { now_ = t; }
    void setTime(const QTime& t) { now_.setTime(t); }
    void advanceMs(qint64 ms) { now_ = now_.addMSecs(ms); }

private:
    QDateTime now_;
};

} // namespace beacons
