#pragma once
// Whether the system's own clock is synchronised, as the system's time service
// (org.freedesktop.timedate1, property NTPSynchronized) says over D-Bus, asked
// once a minute without waiting for the answer. Where no bus or no time
// service answers, the state is unknown.

#include <QDBusConnection>
#include <QObject>
#include <QString>

class QTimer;

namespace beacons {

enum class SystemClockSync { Unknown, Synchronised, NotSynchronised };

// "System clock: synchronised", "... not synchronised", "... unknown".
QString systemClockText(SystemClockSync state);

class TimeServiceWatch : public QObject {
    Q_OBJECT
public:
    // bus: where the time service is asked (the system bus for real); the
    // first question goes out after firstAskMs (the window is up by then),
    // then every intervalMs.
    explicit TimeServiceWatch(const QDBusConnection& bus, int intervalMs = 60000,
                              int firstAskMs = 0, QObject* parent = nullptr);

    SystemClockSync state() const { return state_; }
    // Asks again now.
    void ask();

signals:
    // The state changed (also from Unknown at the first answer).
    void changed(beacons::SystemClockSync state);

private:
    void settle(SystemClockSync state);

    QDBusConnection bus_;
    QTimer* timer_;
    SystemClockSync state_ = SystemClockSync::Unknown;
    bool answered_ = false;
};

} // namespace beacons
