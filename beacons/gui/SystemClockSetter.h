#pragma once
// Sets the Linux system clock without the program running as root: it asks
// systemd's time service (org.freedesktop.timedate1 on the system bus), which asks
// the user's permission through polkit. Only where no time service can be reached
// does it set the clock itself with clock_settime(CLOCK_REALTIME), which the kernel
// allows only to privileged processes; anything else is reported as refused.
//
// The request is a step relative to the clock at the moment it is handed over, not
// an absolute time: the permission prompt may stay up for many seconds, and a step
// keeps the result right however long the user takes to answer.

#include "ClockSetter.h"

#include <QDBusConnection>
#include <QObject>
#include <ctime>
#include <functional>

namespace beacons {

class SystemClockSetter : public QObject, public ClockSetter {
    Q_OBJECT
public:
    // Sets CLOCK_REALTIME to the given time; returns 0 or an errno value.
    using SetRealtime = std::function<int(const timespec& utc)>;

    // The real thing: the system bus and clock_settime.
    explicit SystemClockSetter(QObject* parent = nullptr);
    // bus: where the time service is looked for; setRealtime: the fallback. For tests,
    // which must never set the machine's clock.
    SystemClockSetter(const QDBusConnection& bus, SetRealtime setRealtime,
                      QObject* parent = nullptr);

    void setSystemTime(const SystemTimeRecord& utc, Done done) override;

private:
    void fallBack(qint64 stepUsec, const Done& done);

    QDBusConnection bus_;
    SetRealtime setRealtime_;
};

// Microseconds from now (CLOCK_REALTIME) to `utc`; negative when the clock is ahead.
qint64 clockStepUsec(const SystemTimeRecord& utc);

} // namespace beacons
