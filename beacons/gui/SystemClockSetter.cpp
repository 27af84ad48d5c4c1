#include "SystemClockSetter.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDateTime>
#include <QTimeZone>
#include <cerrno>
#include <cstring>

namespace beacons {

namespace {

const QString kService = QStringLiteral("org.freedesktop.timedate1");
const QString kPath = QStringLiteral("/org/freedesktop/timedate1");
const QString kInterface = QStringLiteral("org.freedesktop.timedate1");

// The user may take a while to answer the permission prompt; the bus's default of
// 25 s would report a time-out while the service still waits for the answer.
constexpr int kCallTimeoutMs = 10 * 60 * 1000;

qint64 realtimeUsecNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<qint64>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int realClockSettime(const timespec& utc) {
    return clock_settime(CLOCK_REALTIME, &utc) == 0 ? 0 : errno;
}

// Errors that mean no time service is there to ask, as opposed to one that refused.
bool serviceAbsent(const QDBusError& error) {
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::Disconnected:
        return true;
    default:
        // Activation of a missing or masked unit.
        return error.name() == QLatin1String("org.freedesktop.systemd1.NoSuchUnit") ||
               error.name() == QLatin1String("org.freedesktop.systemd1.UnitMasked") ||
               error.name() == QLatin1String("org.freedesktop.DBus.Error.Spawn.ChildExited");
    }
}

} // namespace

qint64 clockStepUsec(const SystemTimeRecord& utc) {
    const QDateTime target(QDate(utc.year, utc.month, utc.day),
                           QTime(utc.hour, utc.minute, utc.second, utc.milliseconds),
                           QTimeZone::utc());
    return target.toMSecsSinceEpoch() * 1000 - realtimeUsecNow();
}

SystemClockSetter::SystemClockSetter(QObject* parent)
    : SystemClockSetter(QDBusConnection::systemBus(), realClockSettime, parent) {}

SystemClockSetter::SystemClockSetter(const QDBusConnection& bus, SetRealtime setRealtime,
                                     QObject* parent)
    : QObject(parent), bus_(bus), setRealtime_(std::move(setRealtime)) {}

void SystemClockSetter::setSystemTime(const SystemTimeRecord& utc, Done done) {
    const QDate date(utc.year, utc.month, utc.day);
    const QTime time(utc.hour, utc.minute, utc.second, utc.milliseconds);
    if (!date.isValid() || !time.isValid()) {
        done(false, tr("the time received is not a valid date and time."));
        return;
    }
    const qint64 step = clockStepUsec(utc);
    if (!bus_.isConnected()) {
        fallBack(step, done);
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("SetTime"));
    // SetTime(x usec_utc, b relative, b interactive): a relative step, and let polkit
    // ask the user.
    call << qint64(step) << true << true;
    call.setInteractiveAuthorizationAllowed(true);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), this);
    // The step was measured when the request left; if the service turns out to be
    // absent, the fallback re-measures from the clock at that moment.
    const SystemTimeRecord target = utc;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, target, done](QDBusPendingCallWatcher*) {
                watcher->deleteLater();
                const QDBusPendingReply<> reply = *watcher;
                if (!reply.isError()) {
                    done(true, QString());
                    return;
                }
                const QDBusError error = reply.error();
                if (serviceAbsent(error)) {
                    fallBack(clockStepUsec(target), done);
                    return;
                }
                done(false, error.message().isEmpty() ? error.name() : error.message());
            });
}

void SystemClockSetter::fallBack(qint64 stepUsec, const Done& done) {
    const qint64 targetUsec = realtimeUsecNow() + stepUsec;
    // Floor division: times before 1970 are negative counts, and tv_nsec must stay in
    // 0 to 999999999.
    qint64 seconds = targetUsec / 1000000;
    qint64 micros = targetUsec % 1000000;
    if (micros < 0) {
        micros += 1000000;
        --seconds;
    }
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(seconds);
    ts.tv_nsec = static_cast<long>(micros * 1000);
    const int err = setRealtime_ ? setRealtime_(ts) : EPERM;
    if (err == 0)
        done(true, QString());
    else
        done(false, tr("no time service could be reached and the program may not set the "
                       "clock itself (%1). Set the clock by hand or run a time service.")
                        .arg(QString::fromLocal8Bit(std::strerror(err))));
}

} // namespace beacons
