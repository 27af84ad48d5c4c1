#include "../radio/RecordingSerialLink.h"
#include "GuiTestMain.h"
#include "RecordingDoubles.h"

#include "RadioControl.h"
#include "Twips.h"
#include "WebPane.h"
#include "frmBeacons.h"
#include "frmRadioSetup.h"
#include "frmTime.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>

#include <QLayout>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStatusBar>

using namespace beacons;
using namespace beacons::test;

namespace {

struct Fixture {
    QStringList log;
    RecordingStore store{&log};
    SettableClock clock;
    QStringList messages;
    RecordingSerialLink* link = nullptr; // owned by the radio dialog while it exists

    BeaconsEnvironment environment() {
        BeaconsEnvironment env;
        env.store = &store;
        env.clock = &clock;
        env.makeSpectrum = [this](SettingsStore&, Clock&) { return new RecordingSpectrum(&log); };
        env.browser = false;
        env.makeSerialLink = [this] {
            auto made = std::make_unique<RecordingSerialLink>();
            link = made.get();
            return std::unique_ptr<SerialLink>(std::move(made));
        };
        env.messageBox = [this](QMessageBox::Icon, const QString& title, const QString& text) {
            messages << title + QStringLiteral(": ") + text;
        };
        return env;
    }
};

QStringList menuTexts(QMenu* menu) {
    QStringList texts;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            texts << a->text() + (a->isEnabled() ? "" : " (disabled)");
    return texts;
}

} // namespace

TEST(MainWindow, LayoutTabsMenusAndStatusStrip) {
    Fixture f;
    frmBeacons w(f.environment());
    EXPECT_EQ(w.windowTitle(), "Beacons");
    // The drawn layout is 913 x 633; the message line adds its own height below it.
    const QStatusBar* messages = w.fraHFBeacons->messageLine();
    EXPECT_EQ(w.size(), QSize(913, 633 + messages->sizeHint().height()));
    EXPECT_EQ(w.statusBar(), messages);
    w.layout()->activate();
    EXPECT_LE(w.fraHFBeacons->mapTo(&w, QPoint(0, w.fraHFBeacons->height())).y(),
              messages->mapTo(&w, QPoint(0, 0)).y())
        << "the strip and the message line overlap";

    QStringList tabs;
    for (int i = 0; i < w.tabHFBeacons->count(); ++i)
        tabs << w.tabHFBeacons->tabText(i);
    EXPECT_EQ(tabs,
              (QStringList{"World", "14 MHz", "18 MHz", "21 MHz", "24 MHz", "28 MHz", "Setup"}));
    EXPECT_EQ(w.tabHFBeacons->currentIndex(), 6);
    EXPECT_EQ(w.setupTab->tabBeaconsAndBandsStuff->currentIndex(), 0);
    EXPECT_EQ(w.setupTab->tabBeaconsAndBandsStuff->tabText(1), " Bands 'n Beacons");
    EXPECT_FALSE(w.tabVHFBeacons->isVisibleTo(&w));
    EXPECT_TRUE(w.tabHFBeacons->isVisibleTo(&w));

    EXPECT_EQ(menuTexts(w.mnuFile), (QStringList{"&Radio Setup", "&Station Setup", "&Time Setup",
                                                 "&Audio Input...", "E&xit"}));
    EXPECT_EQ(menuTexts(w.mnuView),
              (QStringList{"&Browser (disabled)", "&HF Beacons", "&VHF Beacons (disabled)"}));
    EXPECT_EQ(menuTexts(w.mnuHelp), QStringList{"&About"});
    EXPECT_EQ(w.mnuAbout->shortcut(), QKeySequence(Qt::Key_F1));

    // Start captions; the band label shows what the first tuning request wrote.
    EXPECT_EQ(w.fraHFBeacons->lblTime->text(), "Time");
    EXPECT_EQ(w.fraHFBeacons->lblBand->text(), "14100");
    EXPECT_EQ(w.fraHFBeacons->lblCall->text(), "Call");
    EXPECT_EQ(w.fraHFBeacons->lblDISTkm->text(), "Dist (km)");
    EXPECT_EQ(w.fraHFBeacons->lblDISTmi->text(), "Dist (mi)");
    EXPECT_EQ(w.fraHFBeacons->lblSPdeg->text(), "-SP-");
    EXPECT_EQ(w.fraHFBeacons->lblLPdeg->text(), "-LP-");
    EXPECT_EQ(w.worldTab->lblRxFreq->text(), "Rx Freq");
    EXPECT_EQ(w.fraHFBeacons->lblBand->toolTip(), "Current band being scanned.");
    EXPECT_TRUE(w.fraHFBeacons->lblTime->font().bold());

    // A few places in pixels (15 twips per pixel).
    EXPECT_EQ(w.tabHFBeacons->geometry(), QRect(8, 0, 889, 553));
    EXPECT_EQ(w.fraHFBeacons->geometry(), QRect(8, 552, 889, 33));
    EXPECT_EQ(w.fraHFBeacons->lblCall->geometry(), QRect(160, 12, 57, 17));
    EXPECT_EQ(w.worldTab->picWorld->geometry(), QRect(8, 16, 569, 307));
    EXPECT_EQ(w.worldTab->picWorldSpectrumDisplay[0]->size(), QSize(42, 475));
    EXPECT_EQ(w.worldTab->picWorldSpectrumDisplay[1]->size(), QSize(41, 475));
}

TEST(MainWindow, NinetyWaterfallsInTheirColumns) {
    Fixture f;
    frmBeacons w(f.environment());
    const QColor desktop = w.picWaterfall[0]->palette().color(QPalette::Window);
    for (int k = 0; k < kBandCount; ++k) {
        for (int c = 0; c < kBeaconCount; ++c) {
            const PictureBox* box = w.picWaterfall[waterfallOf(c, k)];
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->parentWidget(), w.bandTabs[k]->fraByBand);
            EXPECT_EQ(box->geometry(), QRect(px(120 + 720 * c), px(480), 41, 475))
                << "band " << k << " column " << c;
            EXPECT_EQ(w.bandTabs[k]->titles[c]->text(), QString::fromLatin1(kBeacons[c].call));
            EXPECT_EQ(box->image().size(), QSize(41, 475));
            EXPECT_EQ(QColor(box->image().pixel(20, 400)), desktop);
        }
    }
    // On band 4 the first column (4U1UN) shows waterfall 76, the fifteenth (CS3B) 72.
    EXPECT_EQ(w.picWaterfall[76]->x(), px(120));
    EXPECT_EQ(w.picWaterfall[72]->x(), px(120 + 720 * 14));
    EXPECT_EQ(QColor(w.worldTab->picWorldSpectrumDisplay[0]->image().pixel(5, 5)),
              QColor(Qt::black));
}

TEST(MainWindow, StartUpAndCloseDownOrder) {
    Fixture f;
    {
        frmBeacons w(f.environment());
        // The component is started before the first tuning request.
        const QStringList startUp = f.log.filter(
            QRegularExpression("^(SetFFTMode|StartSoundCard|AFCLimit|RXSearch|tuned)"));
        EXPECT_EQ(startUp, (QStringList{"SetFFTMode 0 -1 0", "StartSoundCard -1 1", "AFCLimit 0",
                                        "RXSearchRange 0", "tuned 14099200"}));
        f.log.clear();
        w.close();
    }
    const QStringList tail = f.log.filter(QRegularExpression("^(store|StopSoundCard)"));
    // Radio dialog, station dialog, the window's own keys, then the component.
    EXPECT_EQ(tail, (QStringList{"store COMPort= 0", "store RadioSettings=", "store RadioAddress=",
                                 "store Grid=CM87xh", "store currentRadio= 0",
                                 "store Palette=", "store CurrentRadio= 0", "StopSoundCard"}));
    EXPECT_EQ(f.store.keys("Properties").filter("currentradio", Qt::CaseInsensitive),
              QStringList{"CurrentRadio"});
}

TEST(MainWindow, RadioIndexRestoredFromItsText) {
    struct Row {
        const char* stored;
        int16_t expected;
    };
    for (const Row& row : {Row{" 4", 4}, Row{"abc", 0}, Row{"", 0}, Row{"2", 2}}) {
        Fixture f;
        f.store.setValue("Properties", "currentradio", row.stored);
        frmBeacons w(f.environment());
        EXPECT_EQ(w.radioControl().currentRadio(), row.expected) << row.stored;
    }
}

TEST(MainWindow, FirstTuningOpensTheStoredPortAndTunesTheRadio) {
    Fixture f;
    f.store.setValue("Properties", "CurrentRadio", " 2"); // Ten-Tec
    f.store.setValue("Properties", "COMPort", " 3");
    f.store.setValue("Properties", "RadioSettings", "9600,N,8,1");
    frmBeacons w(f.environment());
    ASSERT_TRUE(w.radioControl().restored());
    ASSERT_NE(f.link, nullptr);
    EXPECT_EQ(f.link->openedPort, 3);
    EXPECT_EQ(f.link->openedSettings, "9600,N,8,1");
    QByteArray wire;
    for (const QByteArray& write : f.link->writes)
        wire += write;
    // Mode frame at Go, then the frequency frame for 14100000 - 800 Hz.
    EXPECT_EQ(wire.toHex(' '), "fe fe 04 e0 06 01 fd fe fe 04 e0 05 00 92 09 14 00 00 fd");
    EXPECT_EQ(w.fraHFBeacons->lblBand->text(), "14100");
}

TEST(MainWindow, LastBandCannotBeCleared) {
    Fixture f;
    frmBeacons w(f.environment());
    for (int k = 0; k < 4; ++k)
        w.setupTab->chkBandScanEnable[k]->click();
    EXPECT_TRUE(f.messages.isEmpty());
    w.setupTab->chkBandScanEnable[4]->click();
    EXPECT_EQ(f.messages, QStringList{"Beacons: At least one band must be enabled for scanning!"});
    EXPECT_EQ(w.setupTab->chkBandScanEnable[4]->value(), 1);
    EXPECT_TRUE(w.anyBandEnabled());
}

TEST(MainWindow, PaletteOptionsTellTheComponentAndKeepTheName) {
    struct Row {
        const char* stored;
        const char* ticked;
        const char* keptName;
    };
    const Row rows[] = {{"volcano.pal", "Volcano", "volcano.pal"},
                        {"Volcano.pal", "Traditional", ""},
                        {"", "Traditional", ""},
                        {"topo.pal", "Topo", "topo.pal"}};
    for (const Row& row : rows) {
        Fixture f;
        f.store.setValue("Properties", "Palette", row.stored);
        frmBeacons w(f.environment());
        QString ticked;
        for (QRadioButton* o : {w.worldTab->optTraditional, w.worldTab->optColdfire,
                                w.worldTab->optTopo, w.worldTab->optVolcano})
            if (o->isChecked())
                ticked = o->text();
        EXPECT_EQ(ticked, row.ticked) << row.stored;
        EXPECT_EQ(w.myColorFile, row.keptName) << row.stored;
        w.close();
        EXPECT_EQ(f.store.value("Properties", "Palette", "absent"), row.keptName) << row.stored;
    }
    // Volcano, Traditional, Coldfire: the component hears each name, the empty one too.
    Fixture f;
    frmBeacons w(f.environment());
    f.log.clear();
    w.worldTab->optVolcano->click();
    w.worldTab->optTraditional->click();
    w.worldTab->optColdfire->click();
    EXPECT_EQ(f.log.filter("LoadPaletteFile"),
              (QStringList{"LoadPaletteFile volcano.pal", "LoadPaletteFile ",
                           "LoadPaletteFile coldfire.pal"}));
}

namespace {

// Fills waterfall n with one flat colour so copies can be recognised.
void paintWaterfall(frmBeacons& w, int n, QColor colour) {
    w.picWaterfall[n]->image().fill(colour);
}

QRgb displayColour(frmBeacons& w, int band) {
    return w.worldTab->picWorldSpectrumDisplay[band]->image().pixel(10, 100) | 0xff000000u;
}

QRgb hue(int n) {
    return QColor::fromHsv(n * 4, 255, 200).rgb();
}

} // namespace

TEST(MainWindow, MapClickCopiesTheEnabledBandsOfTheBeacon) {
    Fixture f;
    frmBeacons w(f.environment());
    for (int n = 0; n < 90; ++n)
        paintWaterfall(w, n, QColor::fromHsv(n * 4, 255, 200));
    // 4U1UN first, all bands enabled.
    QTest::mousePress(w.worldTab->picWorld, Qt::RightButton, {}, QPoint(2115 / 15, 1710 / 15));
    EXPECT_TRUE(w.worldTab->fraWorldByCallDisplay->title().startsWith("4U1UN    Dist: "));
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(displayColour(w, k), hue(waterfallOf(0, k)));

    // Only 14 and 18 MHz enabled: YV5B's waterfalls 17 and 18 go to the first two
    // displays, the other three keep 4U1UN's.
    for (int k = 2; k < 5; ++k)
        w.setupTab->chkBandScanEnable[k]->click();
    QTest::mousePress(w.worldTab->picWorld, Qt::LeftButton, {}, QPoint(2355 / 15, 2595 / 15));
    EXPECT_TRUE(w.worldTab->fraWorldByCallDisplay->title().startsWith("YV5B    Dist: "));
    EXPECT_EQ(displayColour(w, 0), hue(17));
    EXPECT_EQ(displayColour(w, 1), hue(18));
    for (int k = 2; k < 5; ++k)
        EXPECT_EQ(displayColour(w, k), hue(waterfallOf(0, k)));

    // Between beacons (mid Pacific): nothing changes.
    const QString caption = w.worldTab->fraWorldByCallDisplay->title();
    QTest::mousePress(w.worldTab->picWorld, Qt::LeftButton, {}, QPoint(30, 250));
    EXPECT_EQ(w.worldTab->fraWorldByCallDisplay->title(), caption);

    // A tab click empties the columns; a cleared band gets the light background.
    w.tabHFBeacons->tabBarClicked(0);
    EXPECT_EQ(displayColour(w, 0), QColor(Qt::black).rgb());
    EXPECT_EQ(displayColour(w, 3), w.palette().color(QPalette::Light).rgb());
}

TEST(MainWindow, SnapshotsAreNamedFromTheCaptionAndFailuresAreReported) {
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    Fixture f;
    f.clock.set(QDateTime(QDate(2002, 3, 15), QTime(12, 34, 56)));
    {
        frmBeacons w(f.environment());
        // Before a beacon is picked the caption has no blank: the name starts with "-".
        EXPECT_TRUE(w.saveWorldDisplay(1));
        EXPECT_TRUE(QFile::exists("-18MHz-020315-1234.bmp"));

        QTest::mousePress(w.worldTab->picWorld, Qt::LeftButton, {}, QPoint(2115 / 15, 1710 / 15));
        QTest::mouseClick(w.worldTab->picWorldSpectrumDisplay[0], Qt::LeftButton);
        const QImage saved("4U1UN -14MHz-020315-1234.bmp");
        ASSERT_FALSE(saved.isNull());
        EXPECT_EQ(
            saved.convertToFormat(QImage::Format_RGB32),
            w.worldTab->picWorldSpectrumDisplay[0]->image().convertToFormat(QImage::Format_RGB32));

        // A folder in the way: the program goes on and says which file and why.
        QDir().mkdir("4U1UN -28MHz-020315-1234.bmp");
        EXPECT_FALSE(w.saveWorldDisplay(4));
        ASSERT_EQ(f.messages.size(), 1);
        EXPECT_TRUE(f.messages[0].contains("4U1UN -28MHz-020315-1234.bmp"))
            << f.messages[0].toStdString();

        // A double-click on the frame saves all five.
        f.messages.clear();
        QTest::mouseDClick(w.worldTab->fraWorldByCallDisplay, Qt::LeftButton, {}, QPoint(20, 5));
        EXPECT_TRUE(QFile::exists("4U1UN -21MHz-020315-1234.bmp"));
        EXPECT_TRUE(QFile::exists("4U1UN -24MHz-020315-1234.bmp"));
        EXPECT_EQ(f.messages.size(), 1); // the 28 MHz folder again
    }
    QDir::setCurrent(old);
}

TEST(MainWindow, TimeSignalButtonTunesTenMegahertzAndStopsScanning) {
    Fixture f;
    frmBeacons w(f.environment());
    frmTime* dialog = w.showTimeSetup();
    ASSERT_NE(dialog, nullptr);
    f.log.clear();
    dialog->cmdTimeToWWV->click();
    EXPECT_EQ(f.log.filter("tuned"), QStringList{"tuned 10000000"});
    EXPECT_EQ(w.fraHFBeacons->lblBand->text(), "10000");
    EXPECT_EQ(w.setupTab->cmdStopScanning->text(), "Re-Start Scanning");
    EXPECT_EQ(w.setupTab->cmdStopScanning->property("tag").toString(), "STOP");
    dialog->close();
    // Restart retunes to the band watched before.
    w.setupTab->cmdStopScanning->click();
    EXPECT_EQ(f.log.filter("tuned").last(), "tuned 14099200");
    EXPECT_EQ(w.setupTab->cmdStopScanning->text(), "Stop Scanning");
}

TEST(MainWindow, AboutShowsTheStartPageOnTheSetupTabAndTheVersion) {
    QTemporaryDir dir;
    QFile page(dir.filePath("Welcome.htm"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><title>Welcome</title><body>Beacons</body></html>");
    page.close();
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    {
        Fixture f;
        BeaconsEnvironment env = f.environment();
        env.browser = true;
        frmBeacons w(env);
        ASSERT_NE(w.webPane, nullptr);
        w.tabHFBeacons->setCurrentIndex(0);
        w.mnuAbout->trigger();
        EXPECT_EQ(w.tabHFBeacons->currentIndex(), 6);
        ASSERT_EQ(f.messages.size(), 1);
        EXPECT_TRUE(f.messages[0].endsWith(": Beacons - V1.0 - 010701"));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return w.webPane->webBeacons->url().toString().endsWith("Welcome.htm"); }, 10000))
            << w.webPane->webBeacons->url().toString().toStdString();
    }
    QDir::setCurrent(old);
}

BEACONS_GUI_TEST_MAIN()
