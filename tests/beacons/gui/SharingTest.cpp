// File > Sharing... driven with real events, and sharing as the window runs
// it against a real broker: a report handed to the recorder reaches the
// broker and is marked, the simulated receiver's never goes out, and another
// station's report comes into the history.

#include "GuiTestMain.h"
#include "HistoryRecorder.h"
#include "MosquittoBroker.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "SharingController.h"
#include "SharingDialog.h"
#include "SqliteHistoryStore.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace beacons;
using namespace beacons::test;

namespace {

bool waitFor(const std::function<bool()>& done, int timeoutMs = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(20);
    }
    return true;
}

void pressOk(SharingDialog& dialog) {
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
}

} // namespace

TEST(SharingDialog, TakesTheChoicesTypedAndRefusesWhatCannotWork) {
    ShareSettings current;
    current.subscribe = true;
    current.broker = QStringLiteral("mqtt://broker.example:1883");
    SharingDialog dialog(current, QStringLiteral("the desktop's keyring"),
                         [] { return QStringLiteral("Other stations: connected."); });
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.txtTopicPrefix->text(), QStringLiteral("beacons"));
    EXPECT_EQ(dialog.lblStatus->text(), QStringLiteral("Other stations: connected."));
    EXPECT_TRUE(dialog.lblPasswordPlace->text().contains(QLatin1String("keyring")));
    // Every caption with a mnemonic reaches its field: none shows its '&'.
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        if (label->text().contains(QLatin1Char('&')))
            EXPECT_NE(label->buddy(), nullptr) << label->text().toStdString();
    QTest::keyClick(&dialog, Qt::Key_C, Qt::AltModifier);
    EXPECT_TRUE(dialog.txtCaFile->hasFocus());

    // Publishing without a callsign, or with a broker that is no URL, is refused with a reason.
    // On its box: a check box stretched across the form takes clicks on its text only.
    QTest::mouseClick(dialog.chkPublish, Qt::LeftButton, {},
                      QPoint(6, dialog.chkPublish->height() / 2));
    EXPECT_TRUE(dialog.chkPublish->isChecked());
    pressOk(dialog);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.lblProblem->text().contains(QLatin1String("callsign")));
    QTest::keyClicks(dialog.txtCallsign, QStringLiteral("dl1abc/p"));
    dialog.txtBroker->clear();
    QTest::keyClicks(dialog.txtBroker, QStringLiteral("http://broker.example"));
    pressOk(dialog);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.lblProblem->text().contains(QLatin1String("mqtt://")));
    dialog.txtBroker->clear();
    QTest::keyClicks(dialog.txtBroker, QStringLiteral("mqtts://broker.example"));
    QTest::keyClicks(dialog.txtUser, QStringLiteral("ann"));
    QTest::keyClicks(dialog.txtPassword, QStringLiteral("pw"));
    pressOk(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const ShareSettings chosen = dialog.choices();
    EXPECT_EQ(chosen.callsign, QStringLiteral("DL1ABC/P"));
    EXPECT_EQ(chosen.address().port, 8883);
    EXPECT_TRUE(chosen.address().tls);
    EXPECT_EQ(chosen.user, QStringLiteral("ann"));
    EXPECT_EQ(chosen.password, QStringLiteral("pw"));
    EXPECT_TRUE(chosen.publish && chosen.subscribe);

    // Kept in section Properties, the password never.
    MemorySettingsStore store;
    saveShareSettings(store, chosen);
    for (const QString& key :
         {settings::kMqttBroker, settings::kMqttUser, settings::kMqttTopicPrefix,
          settings::kMqttPublish, settings::kMqttSubscribe, settings::kStationCallsign})
        EXPECT_FALSE(store.value(settings::kProperties, key).isEmpty()) << key.toStdString();
    EXPECT_EQ(store.value(settings::kProperties, settings::kMqttPublish), QStringLiteral("true"));
    ShareSettings back = loadShareSettings(store);
    EXPECT_TRUE(back.password.isEmpty());
    back.password = chosen.password;
    EXPECT_EQ(back, chosen);
}

TEST(SharingController, ReportsOfTheRecorderReachTheBrokerAndOtherStationsComeIn) {
    MosquittoBroker broker;
    ASSERT_TRUE(broker.ok());
    MessageSink sink(broker, QStringLiteral("club/v1/#"));
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("history.sqlite"));
    MemorySettingsStore store;
    HistoryRecorder recorder(db);
    SharingController sharing(store, recorder, db, [] { return QStringLiteral("JN58td"); });
    EXPECT_EQ(sharing.statusText(), QStringLiteral("Sharing is off."));

    ShareSettings s;
    s.broker = broker.url();
    s.topicPrefix = QStringLiteral("club");
    s.callsign = QStringLiteral("DL1ABC");
    s.publish = true;
    s.subscribe = true;
    sharing.apply(s);
    EXPECT_EQ(store.value(settings::kProperties, settings::kMqttTopicPrefix),
              QStringLiteral("club"));
    ASSERT_TRUE(waitFor([&] {
        return sharing.statusText().startsWith(QLatin1String("Publishing: connected")) &&
               sharing.statusText().contains(QLatin1String("Other stations: connected"));
    })) << sharing.statusText().toStdString();

    const int64_t now = QDateTime::currentSecsSinceEpoch() / 10 * 10;
    SlotReport heard;
    heard.slotStartUtc = now - 20;
    heard.band = 1;
    heard.beacon = 3;
    heard.heard[0] = true;
    SlotReport simulated = heard;
    simulated.source = ReportSource::Simulated;
    recorder.record(simulated);
    recorder.record(heard);
    const QList<QByteArray> lines = sink.lines(1);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("club/v1/18/KH6WO/JN58 {\"v\":1,\"station\":\"DL1ABC\""))
        << lines[0].toStdString();
    SqliteHistoryStore reader(db, SqliteHistoryStore::Access::Read);
    ASSERT_TRUE(waitFor([&] { return reader.countWaitingToShare() == 0; }));
    EXPECT_EQ(sink.lines(2, 1500).size(), 1) << "the simulated receiver's report never goes out";

    // Another station's report, and a bad message, from mosquitto_pub.
    ReportSender other{QStringLiteral("K1XYZ"), QStringLiteral("FN42aa"), QStringLiteral("X"),
                       QStringLiteral("1")};
    QProcess pub;
    pub.start(QStringLiteral("mosquitto_pub"),
              broker.clientOptions() +
                  QStringList{QStringLiteral("-t"),
                              QString::fromUtf8(reportTopic(s.topicPrefix, heard, other.locator)),
                              QStringLiteral("-l")});
    pub.write(reportPayload(heard, other) + "\nnot json\n");
    pub.closeWriteChannel();
    ASSERT_TRUE(pub.waitForFinished(30000));
    ASSERT_TRUE(waitFor([&] { return reader.countNetwork() == 1; }));
    ASSERT_TRUE(waitFor([&] { return sharing.statusText().contains(QLatin1String("1 not JSON")); }))
        << sharing.statusText().toStdString();
    EXPECT_EQ(reader.stationsHeard(1, 3, now - 60, now)[0].station, QStringLiteral("K1XYZ"));
}

BEACONS_GUI_TEST_MAIN()
