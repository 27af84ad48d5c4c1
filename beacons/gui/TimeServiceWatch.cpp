#include "TimeServiceWatch.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QTimer>

namespace beacons {

namespace {

constexpr int kAnswerTimeoutMs = 5000;

} // namespace

QString systemClockText(SystemClockSync state) {
    switch (state) {
    case SystemClockSync::Synchronised:
        return QStringLiteral("System clock: synchronised");
    case SystemClockSync::NotSynchronised:
        return QStringLiteral("System clock: not synchronised");
    case SystemClockSync::Unknown:
        break;
    }
    return QStringLiteral("System clock: unknown");
}

TimeServiceWatch::TimeServiceWatch(const QDBusConnection& bus, int intervalMs, int firstAskMs,
                                   QObject* parent)
    : QObject(parent), bus_(bus), timer_(new QTimer(this)) {
    timer_->setInterval(intervalMs);
    timer_->setTimerType(Qt::CoarseTimer);
    connect(timer_, &QTimer::timeout, this, &TimeServiceWatch::ask);
    timer_->start();
    QTimer::singleShot(firstAskMs, this, &TimeServiceWatch::ask);
}

void TimeServiceWatch::ask() {
    if (!bus_.isConnected()) {
        settle(SystemClockSync::Unknown);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.timedate1"), QStringLiteral("/org/freedesktop/timedate1"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.freedesktop.timedate1") << QStringLiteral("NTPSynchronized");
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kAnswerTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *w;
        if (reply.isError()) {
            settle(SystemClockSync::Unknown);
            return;
        }
        const QVariant value = reply.value().variant();
        if (value.metaType().id() != QMetaType::Bool) {
            settle(SystemClockSync::Unknown);
            return;
        }
        settle(value.toBool() ? SystemClockSync::Synchronised : SystemClockSync::NotSynchronised);
    });
}

void TimeServiceWatch::settle(SystemClockSync state) {
    const bool first = !answered_;
    answered_ = true;
    if (state == state_ && !first)
        return;
    state_ = state;
    emit changed(state);
}

} // namespace beacons
