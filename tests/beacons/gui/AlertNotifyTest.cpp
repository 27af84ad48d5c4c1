// Alerts end to end on a real message bus of the test's own: a stand-in
// notification service records what it is sent; the Alerts dialog driven with
// the keyboard and mouse keeps the watches in settings.

#include "Alerts.h"
#include "GuiTestMain.h"
#include "PrivateBus.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "StatusStrip.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QVariantMap>

using namespace beacons;

namespace {

// Records every notification, as the desktop's service would show it.
class StandInNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Received {
        QString app, summary, body;
        int timeout;
    };
    std::vector<Received> received;

public slots:
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints,
                int timeout) {
        (void)replaces;
        (void)icon;
        (void)actions;
        (void)hints;
        received.push_back({app, summary, body, timeout});
        return uint(received.size());
    }
};

SlotReport report(int cycle, int beacon, int band, int level, ReportSource source) {
    SlotReport r;
    r.slotStartUtc = 1797422400 + int64_t(cycle) * kSecondsPerCycle; // 2026-12-16 12:00 UTC
    r.band = band;
    r.beacon = beacon;
    r.source = source;
    for (int d = 0; d <= level && d < kDashCount; ++d) {
        r.heard[size_t(d)] = true;
        r.snrDashDb[size_t(d)] = 12.34 - 10 * d;
    }
    return r;
}

} // namespace

TEST(Alerts, AWatchMetAfterTwoQuietCyclesIsNotifiedOnTheSessionBus) {
    PrivateBus bus;
    if (!bus.ok())
        GTEST_SKIP() << "dbus-daemon could not be started";
    StandInNotifications service;
    QDBusConnection serviceBus = bus.connect(QStringLiteral("alerts-service"));
    ASSERT_TRUE(serviceBus.registerObject("/org/freedesktop/Notifications", &service,
                                          QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serviceBus.registerService("org.freedesktop.Notifications"));

    MemorySettingsStore store;
    store.setValue(settings::kProperties, settings::kAlertWatches, "5,2,1");
    StatusStrip strip;
    AlertController alerts(store, strip, bus.connect(QStringLiteral("alerts-client")));

    // The simulated receiver first: quiet, then met; nothing is told.
    for (int cycle : {0, 1})
        alerts.take(report(cycle, 5, 2, -1, ReportSource::Simulated));
    alerts.take(report(2, 5, 2, 3, ReportSource::Simulated));
    // Received: two cycles not met (the second heard at 100 W only), then met.
    alerts.take(report(3, 5, 2, -1, ReportSource::SoundCard));
    alerts.take(report(4, 5, 2, 0, ReportSource::SoundCard));
    alerts.take(report(5, 5, 2, 2, ReportSource::SoundCard));
    // Met again at once: no second notification.
    alerts.take(report(6, 5, 2, 3, ReportSource::SoundCard));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.received.empty(); }, 5000));
    QTest::qWait(300);
    ASSERT_EQ(service.received.size(), 1u);
    EXPECT_EQ(service.received[0].app, "Beacons");
    EXPECT_EQ(service.received[0].summary, "VK6RBP heard on 21 MHz");
    EXPECT_EQ(
        service.received[0].body,
        "down to 1 W, 100 W dash +12.3 dB, 12:15 UTC (watch: VK6RBP on 21 MHz heard at 10 W)");
    ASSERT_NE(strip.indicator("Alert"), nullptr);
    EXPECT_EQ(strip.indicator("Alert")->text(), "Alert: VK6RBP 21 MHz");
}

TEST(Alerts, DialogAddsAndRemovesWatchesKeptInSettings) {
    MemorySettingsStore store;
    StatusStrip strip;
    AlertController alerts(store, strip, QDBusConnection(QStringLiteral("alerts-none")));
    auto* dialog = static_cast<AlertsDialog*>(alerts.showDialog(nullptr));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));

    // VK6RBP by typing its first letters, 21 MHz and 1 W with the arrow keys.
    dialog->cmbBeacon->setFocus();
    QTest::keyClicks(dialog->cmbBeacon, "VK");
    dialog->cmbBand->setFocus();
    for (int i = 0; i < 4; ++i) // from any band to 24 MHz
        QTest::keyClick(dialog->cmbBand, Qt::Key_Down);
    dialog->cmbLevel->setFocus();
    QTest::keyClick(dialog->cmbLevel, Qt::Key_Down);
    QTest::keyClick(dialog->cmbLevel, Qt::Key_Down);
    QTest::mouseClick(dialog->cmdAdd, Qt::LeftButton);
    ASSERT_EQ(dialog->lstWatches->count(), 1);
    EXPECT_EQ(dialog->lstWatches->item(0)->text(), "VK6RBP on 24 MHz heard at 1 W");
    EXPECT_EQ(store.value(settings::kProperties, settings::kAlertWatches), "5,3,2");

    // Any beacon on any band at 100 W, then the first watch removed.
    dialog->cmbBeacon->setCurrentIndex(0);
    dialog->cmbBand->setCurrentIndex(0);
    dialog->cmbLevel->setCurrentIndex(0);
    QTest::mouseClick(dialog->cmdAdd, Qt::LeftButton);
    EXPECT_EQ(store.value(settings::kProperties, settings::kAlertWatches), "5,3,2;-1,-1,0");
    QTest::mouseClick(dialog->lstWatches->viewport(), Qt::LeftButton, {},
                      dialog->lstWatches->visualItemRect(dialog->lstWatches->item(0)).center());
    QTest::mouseClick(dialog->cmdRemove, Qt::LeftButton);
    EXPECT_EQ(store.value(settings::kProperties, settings::kAlertWatches), "-1,-1,0");
    EXPECT_EQ(alerts.tracker().watches(), (std::vector<AlertWatch>{{-1, -1, 0}}));

    QTest::mouseClick(dialog->chkSimulated, Qt::LeftButton);
    EXPECT_EQ(store.value(settings::kProperties, settings::kAlertSimulated), "1");
    EXPECT_TRUE(alerts.tracker().includeSimulated());

    // A new start reads them back.
    StatusStrip strip2;
    AlertController again(store, strip2, QDBusConnection(QStringLiteral("alerts-none")));
    EXPECT_EQ(again.tracker().watches(), (std::vector<AlertWatch>{{-1, -1, 0}}));
    EXPECT_TRUE(again.tracker().includeSimulated());
    delete dialog;
}

#include "AlertNotifyTest.moc"
