// The system clock's state as a stand-in time service on a real message bus
// of the test's own tells it, and the status strip's indicator.

#include "GuiTestMain.h"
#include "PrivateBus.h"
#include "StatusStrip.h"
#include "TimeServiceWatch.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace beacons;

namespace {

// Answers NTPSynchronized like the system's time service.
class StandInTimedate : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.timedate1")
    Q_PROPERTY(bool NTPSynchronized READ synchronised)
public:
    bool synchronised() const { return value; }
    bool value = false;
};

enum class Service { Synchronised, NotSynchronised, Absent, NoBus };

} // namespace

TEST(SystemClockState, FollowsTheTimeServiceAndIsUnknownWithoutOne) {
    const struct {
        const char* name;
        Service service;
        SystemClockSync expected;
        const char* shown;
        bool warns;
    } cases[] = {
        {"synchronised", Service::Synchronised, SystemClockSync::Synchronised,
         "System clock: synchronised", false},
        {"not synchronised", Service::NotSynchronised, SystemClockSync::NotSynchronised,
         "System clock: not synchronised", true},
        {"no time service", Service::Absent, SystemClockSync::Unknown, "System clock: unknown",
         false},
        {"no bus", Service::NoBus, SystemClockSync::Unknown, "System clock: unknown", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateBus bus;
        if (c.service != Service::NoBus && !bus.ok())
            GTEST_SKIP() << "dbus-daemon could not be started";
        StandInTimedate service;
        service.value = c.service == Service::Synchronised;
        QDBusConnection client("glance-not-connected");
        if (c.service != Service::NoBus)
            client = bus.connect(QStringLiteral("glance-client"));
        if (c.service == Service::Synchronised || c.service == Service::NotSynchronised) {
            QDBusConnection serviceBus = bus.connect(QStringLiteral("glance-service"));
            ASSERT_TRUE(serviceBus.registerObject("/org/freedesktop/timedate1", &service,
                                                  QDBusConnection::ExportAllProperties));
            ASSERT_TRUE(serviceBus.registerService("org.freedesktop.timedate1"));
        }
        StatusStrip strip;
        TimeServiceWatch watch(client, 60000);
        QSignalSpy changed(&watch, &TimeServiceWatch::changed);
        QObject::connect(&watch, &TimeServiceWatch::changed, &strip, [&](SystemClockSync s) {
            strip.setIndicator("SystemClock", systemClockText(s),
                               s == SystemClockSync::NotSynchronised);
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() >= 1; }, 8000));
        EXPECT_EQ(watch.state(), c.expected);
        ASSERT_NE(strip.indicator("SystemClock"), nullptr);
        EXPECT_EQ(strip.indicator("SystemClock")->text(), c.shown);
        EXPECT_EQ(strip.indicator("SystemClock")->styleSheet().isEmpty(), !c.warns);

        // The service's answer changes: the next question sees it.
        if (c.service == Service::NotSynchronised) {
            service.value = true;
            watch.ask();
            ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() >= 2; }, 8000));
            EXPECT_EQ(watch.state(), SystemClockSync::Synchronised);
            EXPECT_EQ(strip.indicator("SystemClock")->text(), "System clock: synchronised");
        }
    }
}

#include "SystemClockStateTest.moc"
