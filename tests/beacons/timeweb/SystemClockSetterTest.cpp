// The real clock setter against a stand-in time service on a private message bus.
// The fallback that would call clock_settime is replaced by a recorder: these tests
// never set the machine's clock.

#include "SystemClockSetter.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <cerrno>
#include <optional>

#include <gtest/gtest.h>

using namespace beacons;

namespace {

// Answers SetTime like systemd's time service would, without touching any clock.
class FakeTimedate : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.timedate1")
public:
    struct Call {
        qlonglong usec;
        bool relative;
        bool interactive;
    };
    std::vector<Call> calls;
    QString refuseWith; // D-Bus error name; empty: accept

public slots:
    void SetTime(qlonglong usec, bool relative, bool interactive) {
        calls.push_back({usec, relative, interactive});
        if (!refuseWith.isEmpty())
            sendErrorReply(refuseWith, QStringLiteral("Access denied by the stand-in"));
    }
};

// A message bus of its own, for the length of one test.
class PrivateBus {
public:
    PrivateBus() {
        const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
        if (daemon.isEmpty() || !dir_.isValid())
            return;
        // The standard per-user bus configuration, listening in a folder of its own.
        daemon_.start(daemon, {"--session", "--nofork", "--print-address",
                               "--address=unix:dir=" + dir_.path()});
        if (!daemon_.waitForStarted(5000))
            return;
        QElapsedTimer waited;
        waited.start();
        while (!daemon_.canReadLine() && waited.elapsed() < 5000)
            daemon_.waitForReadyRead(100);
        if (!daemon_.canReadLine())
            return;
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus() {
        for (const QString& name : names_)
            QDBusConnection::disconnectFromBus(name);
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    bool ok() const { return !address_.isEmpty(); }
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

enum class Service { Accepts, Refuses, Absent, NoBus };

struct SetterCase {
    const char* name;
    Service service;
    int fallbackErrno; // what the recorded clock_settime stand-in returns
    bool accepted;
    bool fallbackUsed;
    const char* reasonPart; // expected in the reason when refused
    // Test names and failure messages show the row's name.
    friend void PrintTo(const SetterCase& c, std::ostream* os) { *os << c.name; }
};

const SetterCase kSetterCases[] = {
    {"time_service_accepts", Service::Accepts, 0, true, false, ""},
    {"time_service_refuses_no_fallback", Service::Refuses, 0, false, false,
     "Access denied by the stand-in"},
    {"no_time_service_privileged_fallback", Service::Absent, 0, true, true, ""},
    {"no_time_service_fallback_not_permitted", Service::Absent, EPERM, false, true,
     "Operation not permitted"},
    {"no_bus_privileged_fallback", Service::NoBus, 0, true, true, ""},
};

class SystemClockSetterTable : public testing::TestWithParam<SetterCase> {};

} // namespace

TEST_P(SystemClockSetterTable, AsksTimeServiceThenFallsBackOnlyWithoutOne) {
    const SetterCase& c = GetParam();
    PrivateBus bus;
    if (c.service != Service::NoBus && !bus.ok())
        GTEST_SKIP() << "dbus-daemon could not be started (package dbus)";

    FakeTimedate fake;
    fake.refuseWith =
        c.service == Service::Refuses ? "org.freedesktop.DBus.Error.AccessDenied" : "";
    QDBusConnection clientBus("timeweb-not-connected");
    if (c.service != Service::NoBus) {
        clientBus = bus.connect("timeweb-client");
        ASSERT_TRUE(clientBus.isConnected());
    }
    if (c.service == Service::Accepts || c.service == Service::Refuses) {
        QDBusConnection serviceBus = bus.connect("timeweb-service");
        ASSERT_TRUE(serviceBus.registerObject("/org/freedesktop/timedate1", &fake,
                                              QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(serviceBus.registerService("org.freedesktop.timedate1"));
    }

    std::vector<timespec> fallbackCalls;
    SystemClockSetter setter(clientBus, [&](const timespec& ts) {
        fallbackCalls.push_back(ts);
        return c.fallbackErrno;
    });

    // An hour ahead of the clock: the step must come out as +3600 s.
    const QDateTime target =
        QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() + 3600, QTimeZone::utc());
    const SystemTimeRecord record{static_cast<uint16_t>(target.date().year()),
                                  static_cast<uint16_t>(target.date().month()),
                                  0,
                                  static_cast<uint16_t>(target.date().day()),
                                  static_cast<uint16_t>(target.time().hour()),
                                  static_cast<uint16_t>(target.time().minute()),
                                  static_cast<uint16_t>(target.time().second()),
                                  0};
    std::optional<std::pair<bool, QString>> outcome;
    int doneCount = 0;
    setter.setSystemTime(record, [&](bool accepted, const QString& reason) {
        ++doneCount;
        outcome = std::make_pair(accepted, reason);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 10000));
    QTest::qWait(50);
    EXPECT_EQ(doneCount, 1);
    EXPECT_EQ(outcome->first, c.accepted);
    if (!c.accepted) {
        EXPECT_TRUE(outcome->second.contains(c.reasonPart)) << outcome->second.toStdString();
    }

    if (c.service == Service::Accepts || c.service == Service::Refuses) {
        ASSERT_EQ(fake.calls.size(), 1u);
        EXPECT_TRUE(fake.calls[0].relative);
        EXPECT_TRUE(fake.calls[0].interactive);
        EXPECT_NEAR(static_cast<double>(fake.calls[0].usec), 3600e6, 1.5e6);
    }
    ASSERT_EQ(fallbackCalls.size(), c.fallbackUsed ? 1u : 0u);
    if (c.fallbackUsed) {
        EXPECT_NEAR(static_cast<double>(fallbackCalls[0].tv_sec),
                    static_cast<double>(target.toSecsSinceEpoch()), 1.5);
        EXPECT_GE(fallbackCalls[0].tv_nsec, 0);
        EXPECT_LT(fallbackCalls[0].tv_nsec, 1000000000);
    }
}

INSTANTIATE_TEST_SUITE_P(Buses, SystemClockSetterTable, testing::ValuesIn(kSetterCases),
                         [](const testing::TestParamInfo<SetterCase>& info) {
                             return std::string(info.param.name);
                         });

#include "SystemClockSetterTest.moc"
