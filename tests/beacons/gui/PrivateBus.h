#pragma once
// A message bus of its own (a real dbus-daemon listening in a temporary
// folder), for the length of one test.

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

class PrivateBus {
public:
    PrivateBus() {
        const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
        if (daemon.isEmpty() || !dir_.isValid())
            return;
        daemon_.start(daemon, {"--session", "--nofork", "--print-address",
                               "--address=unix:dir=" + dir_.path()});
        if (!daemon_.waitForStarted(5000))
            return;
        QElapsedTimer waited;
        waited.start();
        while (!daemon_.canReadLine() && waited.elapsed() < 5000)
            daemon_.waitForReadyRead(100);
        if (daemon_.canReadLine())
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus() {
        for (const QString& name : names_)
            QDBusConnection::disconnectFromBus(name);
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    bool ok() const { return !address_.isEmpty(); }
    const QString& address() const { return address_; }
    QDBusConnection connect(const QString& name) {
        names_ << name;
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
    QStringList names_;
};
