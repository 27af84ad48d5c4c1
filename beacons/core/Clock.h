#pragma once
// The local wall clock, read through an interface so that the scheduler, the
// simulated receiver and snapshot names can run on a settable clock in tests.

#include <QDateTime>

namespace beacons {

class Clock {
public:
    virtual ~Clock() = default;
    // Local date and time now, millisecond resolution.
    virtual QDateTime now() const = 0;
};

class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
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
