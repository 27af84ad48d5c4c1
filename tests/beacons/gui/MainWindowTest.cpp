#include "../radio/RecordingSerialLink.h"
#include "GuiTestMain.h"
#include "RecordingDoubles.h"

#include "../history/HistoryTestSupport.h"
#include "ClockSetter.h"
#include "ExportHistoryDialog.h"
#include "FFTdisplay.h"
#include "PropagationTab.h"
#include "RadioControl.h"
#include "ReceiverSet.h"
#include "ReceiversDialog.h"
#include "SimulatedReceiver.h"
#include "SqliteHistoryStore.h"
#include "Twips.h"
#include "WebPane.h"
#include "Widgets.h"
#include "WinPSKX.h"
#include "frmBeacons.h"
#include "frmRadioSetup.h"
#include "frmStation.h"
#include "frmTime.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTabBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTimer>
#include <QWindow>

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSlider>
#include <QStatusBar>
#include <QToolButton>

using namespace beacons;
using namespace beacons::test;

namespace {

struct Fixture {
    QTemporaryDir userData;  // the program's own data folder, fresh for each test
    QTemporaryDir snapshots; // where saved waterfalls go
    QStringList log;
    RecordingStore store{&log};
    SettableClock clock;
    QStringList messages;
    RecordingSerialLink* link = nullptr; // owned by the radio dialog while it exists

    BeaconsEnvironment environment() {
        BeaconsEnvironment env;
        env.store = &store;
        env.clock = &clock;
        env.userDataFolder = userData.path();
        env.folders = {QStringLiteral(BEACONS_DATA_DIR), snapshots.path(),
                       QStringLiteral(BEACONS_BROWSER_MODULE)};
        env.makeReceiver = recordingReceivers(&log);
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
    EXPECT_TRUE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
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
    EXPECT_EQ(tabs, (QStringList{"World", "14 MHz", "18 MHz", "21 MHz", "24 MHz", "28 MHz", "Setup",
                                 "Propagation"}));
    EXPECT_EQ(w.tabHFBeacons->currentIndex(), 6);
    EXPECT_EQ(w.setupTab->tabBeaconsAndBandsStuff->currentIndex(), 0);
    EXPECT_EQ(w.setupTab->tabBeaconsAndBandsStuff->tabText(1), " Bands 'n Beacons");
    EXPECT_FALSE(w.tabVHFBeacons->isVisibleTo(&w));
    EXPECT_TRUE(w.tabHFBeacons->isVisibleTo(&w));

    EXPECT_EQ(menuTexts(w.mnuFile),
              (QStringList{"&Radio Setup", "&Station Setup", "&Time Setup", "&Audio Input...",
                           "R&eceivers...", "Snapshot &Folder...", "Export &History...",
                           "Save &View As...", "A&lerts...", "Shar&ing...", "E&xit"}));
    EXPECT_EQ(menuTexts(w.mnuView), (QStringList{"&Browser (disabled)", "&HF Beacons",
                                                 "&VHF Beacons (disabled)", "&Grey Line"}));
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

// Every one-line caption on every tab is whole in the font it was given, and a
// caption set smaller than the design size would not fit a step larger.
TEST(MainWindow, CaptionsAreWholeAndNoSmallerThanTheyNeedBe) {
    Fixture f;
    frmBeacons w(f.environment());
    // On the screen, so that the message line has laid out its indicators (at first
    // start it asks for the station's locator).
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_NE(w.fraHFBeacons->indicator("NoLocator"), nullptr);
    int checked = 0, shrunk = 0;
    for (const QLabel* label : w.findChildren<QLabel*>()) {
        // One-line captions in a point size (a style sheet sets the tick's in pixels).
        if (label->wordWrap() || label->text().isEmpty() || label->text().contains('\n') ||
            Qt::mightBeRichText(label->text()) || label->font().pointSizeF() <= 0)
            continue;
        const QString where = label->objectName() + " \"" + label->text() + "\"";
        const QFont font = label->font();
        const int room = label->contentsRect().width();
        if (font.pointSizeF() > 6.5) {
            EXPECT_LE(QFontMetrics(font).horizontalAdvance(label->text()), room)
                << "cut: " << where.toStdString();
        }
        if (font.pointSizeF() < designFont().pointSizeF()) {
            ++shrunk;
            QFont larger = font;
            larger.setPointSizeF(font.pointSizeF() + 0.25);
            EXPECT_GT(QFontMetrics(larger).horizontalAdvance(label->text()), room)
                << "smaller than needed: " << where.toStdString();
        }
        ++checked;
    }
    EXPECT_GT(checked, 100); // the band tabs' call signs alone are 90
    RecordProperty("shrunk", shrunk);
}

TEST(MainWindow, StartUpAndCloseDownOrder) {
    Fixture f;
    {
        frmBeacons w(f.environment());
        // The receiver is started before the first tuning request.
        const QStringList startUp = f.log.filter(
            QRegularExpression("^(SetFFTMode|StartSoundCard|AFCLimit|RXSearch|tuned)"));
        EXPECT_EQ(startUp, (QStringList{"SetFFTMode 0 -1 0", "StartSoundCard -1 1", "AFCLimit 0",
                                        "RXSearchRange 0", "tuned 14099200"}));
        f.log.clear();
        w.close();
    }
    const QStringList tail = f.log.filter(QRegularExpression("^(store|StopSoundCard)"));
    // Radio dialog, station dialog, the window's own keys, then the receiver.
    // The station dialog stores no locator: none was stored and the default
    // stood untouched, so the next start asks for the station's own again.
    EXPECT_EQ(tail, (QStringList{"store COMPort= 0", "store RadioSettings=", "store RadioAddress=",
                                 "store currentRadio= 0", "store Palette=", "store CurrentRadio= 0",
                                 "StopSoundCard"}));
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
        EXPECT_EQ(w.waterfalls->paletteFile(), row.keptName) << row.stored;
        w.close();
        EXPECT_EQ(f.store.value("Properties", "Palette", "absent"), row.keptName) << row.stored;
    }
    // Volcano, Traditional, Coldfire: the spectrum display follows each, the
    // built-in map too.
    Fixture f;
    frmBeacons w(f.environment());
    for (QRadioButton* option :
         {w.worldTab->optVolcano, w.worldTab->optTraditional, w.worldTab->optColdfire}) {
        option->click();
        const bool builtIn = w.waterfalls->paletteFile().isEmpty();
        for (int v : {0, 60, 100, 180, 255})
            EXPECT_EQ(w.WinPSKX1->displayColor(v),
                      waterfallColor(v, builtIn, w.waterfalls->paletteColors()))
                << option->text().toStdString() << " " << v;
    }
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
    Fixture f;
    const QDir dir(f.snapshots.path());
    f.clock.set(QDateTime(QDate(2002, 3, 15), QTime(12, 34, 56)));
    {
        frmBeacons w(f.environment());
        // Before a beacon is picked the caption has no blank: the name starts with "-".
        EXPECT_TRUE(w.saveWorldDisplay(1));
        EXPECT_TRUE(QFile::exists(dir.filePath("-18MHz-020315-1234.bmp")));

        QTest::mousePress(w.worldTab->picWorld, Qt::LeftButton, {}, QPoint(2115 / 15, 1710 / 15));
        QTest::mouseClick(w.worldTab->picWorldSpectrumDisplay[0], Qt::LeftButton);
        EXPECT_EQ(w.fraHFBeacons->currentMessage(), "Saved 4U1UN -14MHz-020315-1234.bmp");
        const QImage saved(dir.filePath("4U1UN -14MHz-020315-1234.bmp"));
        ASSERT_FALSE(saved.isNull());
        EXPECT_EQ(
            saved.convertToFormat(QImage::Format_RGB32),
            w.worldTab->picWorldSpectrumDisplay[0]->image().convertToFormat(QImage::Format_RGB32));

        // A folder in the way: the program goes on and says which file and why.
        QDir().mkdir(dir.filePath("4U1UN -28MHz-020315-1234.bmp"));
        EXPECT_FALSE(w.saveWorldDisplay(4));
        ASSERT_EQ(f.messages.size(), 1);
        EXPECT_TRUE(f.messages[0].contains("4U1UN -28MHz-020315-1234.bmp"))
            << f.messages[0].toStdString();

        // A double-click on the frame saves all five.
        f.messages.clear();
        QTest::mouseDClick(w.worldTab->fraWorldByCallDisplay, Qt::LeftButton, {}, QPoint(20, 5));
        EXPECT_TRUE(QFile::exists(dir.filePath("4U1UN -21MHz-020315-1234.bmp")));
        EXPECT_TRUE(QFile::exists(dir.filePath("4U1UN -24MHz-020315-1234.bmp")));
        EXPECT_EQ(f.messages.size(), 1); // the 28 MHz folder again
    }
}

TEST(MainWindow, ChosenSnapshotFolderIsUsedAndKept) {
    Fixture f;
    QTemporaryDir chosen;
    const QString folder = chosen.filePath("made/by/the/program");
    f.store.setValue("Properties", "SnapshotFolder", folder);
    frmBeacons w(f.environment());
    EXPECT_TRUE(w.saveWorldDisplay(0));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);
    EXPECT_TRUE(QDir(f.snapshots.path()).isEmpty());
}

TEST(MainWindow, UnusableLocatorIsMarkedAndNamedOnTheStatusStrip) {
    Fixture f;
    f.store.setValue("Properties", "Grid", "ZZ00zz"); // the shape fits, the library refuses it
    frmBeacons w(f.environment());
    frmStation* station = w.stationSetup();
    EXPECT_TRUE(station->gridUnusable());
    const QLabel* indicator = w.fraHFBeacons->indicator("Locator");
    ASSERT_NE(indicator, nullptr);
    EXPECT_EQ(indicator->text(), "Locator \"ZZ00zz\" is not a six-character Maidenhead locator");
    EXPECT_EQ(w.tables.beaconDistKm[0], 0); // the zeros stay

    // The user opens Station Setup, types a good locator over the old one and presses Enter.
    w.mnuFileStationSetup->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowActive(station));
    station->mebGrid->setFocus();
    station->mebGrid->selectAll();
    QTest::keyClicks(QApplication::focusWidget(), "CM87xh");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(station->gridUnusable());
    EXPECT_EQ(w.fraHFBeacons->indicator("Locator"), nullptr);
    EXPECT_EQ(w.tables.beaconDistKm[0], 4112); // 4U1UN from CM87xh
}

// ZS6DN's table locator once lay in the Indian Ocean, and from the default locator the
// strip showed it at 296 degrees, where Pretoria lies at about 74: a rotator turned nearly
// the wrong way. The strip shows the bearing of the published site during its slot.
TEST(MainWindow, StatusStripShowsZS6DNOnItsTrueBearing) {
    Fixture f;
    frmBeacons w(f.environment());
    ASSERT_EQ(w.stationSetup()->grid(), "CM87xh");
    // ZS6DN (beacon 10) sends in slot 10 on 14 MHz: 12:01:40 to 12:01:50.
    f.clock.set(QDateTime(QDate(2024, 6, 1), QTime(12, 1, 39)));
    w.scanTick();
    f.clock.set(QDateTime(QDate(2024, 6, 1), QTime(12, 1, 40)));
    w.scanTick();
    ASSERT_EQ(w.fraHFBeacons->lblCall->text(), "ZS6DN");
    const int shortPath = w.fraHFBeacons->lblSPdeg->text().trimmed().toInt();
    EXPECT_NEAR(shortPath, 74, 2) << w.fraHFBeacons->lblSPdeg->text().toStdString();
    EXPECT_NEAR(w.fraHFBeacons->lblLPdeg->text().trimmed().toInt(), shortPath + 180, 1);
    // Pretoria is about 16 900 km from CM87xh.
    EXPECT_NEAR(w.fraHFBeacons->lblDISTkm->text().trimmed().toInt(), 16900, 200);
}

// Escape closed some dialogs and not others (Time Setup, Radio Setup). Escape, sent to the
// control that has the focus in each dialog as the user opens it, does what the dialog's
// own Exit or close does.
TEST(MainWindow, EscapeDoesWhatEachDialogsExitDoes) {
    Fixture f;
    BeaconsEnvironment env = f.environment();
    env.messageBox = nullptr; // the About box as the user gets it
    frmBeacons w(env);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const struct {
        const char* name;
        QAction* entry;
        std::function<bool()> keptForNextUse; // null: nothing is kept
    } rows[] = {
        {"Radio Setup", w.mnuFileRadioSetup, [&w] { return w.radioSetupExists(); }},
        {"Station Setup", w.mnuFileStationSetup, [&w] { return w.stationSetupExists(); }},
        {"Time Setup", w.mnuFileTimeSetup, nullptr},
        {"Audio Input", w.mnuFileAudioInput, nullptr},
        {"Receivers", w.mnuFileReceivers, nullptr},
        {"Export History", w.mnuFileExportHistory, nullptr},
        {"Save View As", w.mnuFileSaveViewAs, nullptr},
        {"Alerts", w.mnuFileAlerts, nullptr},
        {"About", w.mnuAbout, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        QPointer<QWidget> dialog;
        QString focused;
        bool escaped = false;
        bool shownAfterEscape = true;
        // Once the dialog is in front with a control in focus, Escape to that control; a
        // modal dialog is reached from inside its own loop.
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* front = QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                               : QApplication::activeWindow();
            QWidget* focus = QApplication::focusWidget();
            if (escaped || !front || front == &w || !focus || focus->window() != front)
                return;
            dialog = front;
            focused = QString::fromLatin1(focus->metaObject()->className());
            escaped = true;
            poll.stop();
            QTest::keyClick(focus, Qt::Key_Escape);
            shownAfterEscape = dialog && dialog->isVisible();
            // A modal dialog that stays is closed, so that the test goes on.
            if (shownAfterEscape && QApplication::activeModalWidget() == dialog)
                dialog->close();
        });
        poll.start();
        row.entry->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return escaped; }, 10000)) << "no control in focus";
        EXPECT_FALSE(shownAfterEscape) << "Escape to " << focused.toStdString();
        if (row.keptForNextUse)
            EXPECT_TRUE(row.keptForNextUse()) << "Exit keeps the dialog for the next use";
        if (dialog && dialog->isVisible())
            dialog->close();
    }
}

// File > Save View As... shows the Propagation tab and writes what it shows
// as a PNG picture under the name typed.
TEST(MainWindow, SaveViewAsWritesThePropagationTabsViewAsPng) {
    Fixture f;
    frmBeacons w(f.environment());
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(&w, Qt::Key_F, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.mnuFile->isVisible(); }, 2000));
    QTest::keyClick(w.mnuFile, Qt::Key_V);
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            dialog = w.findChild<QFileDialog*>(QStringLiteral("dlgSaveViewAs"));
            return dialog && dialog->isVisible();
        },
        5000));
    EXPECT_EQ(w.tabHFBeacons->currentWidget(), w.propagationTab);
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    // The dialog opens in the snapshot folder.
    const QString file = QDir(f.snapshots.path()).filePath(QStringLiteral("club-newsletter"));
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("club-newsletter"));
    QTest::keyClick(name, Qt::Key_Return);
    const QString png = file + QStringLiteral(".png");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(png); }, 5000));
    const QImage saved(png);
    EXPECT_EQ(saved.size(), w.propagationTab->viewImage().size());
    EXPECT_GT(saved.width(), 500);
    EXPECT_TRUE(w.fraHFBeacons->currentMessage().startsWith(QLatin1String("Saved ")));
}

// Enter in Station Setup did nothing the user could see. Enter in either of its fields
// accepts them as the dialog's accept path does: the locator is stored at once and the
// distances are worked out from it, and the status strip says so.
TEST(MainWindow, EnterInStationSetupsFieldsAcceptsThem) {
    const struct {
        const char* name;
        const char* locator;
        bool fromTheSlider; // Enter pressed with the centre-frequency slider in focus
        int16_t km4U1UN;    // 4U1UN's distance from the locator
    } rows[] = {
        {"locator field", "FN30as", false, 0},
        {"centre frequency slider", "JO65ab", true, 6178},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        frmBeacons w(f.environment());
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.mnuFileStationSetup->trigger();
        frmStation* station = w.stationSetup();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == station; }));
        ASSERT_EQ(QApplication::focusWidget(), station->mebGrid);
        QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(row.locator));
        ASSERT_EQ(station->grid(), row.locator);
        for (int tabs = 0; row.fromTheSlider && tabs < 4; ++tabs) {
            if (QApplication::focusWidget() == station->sldAudioCenter)
                break;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        ASSERT_EQ(QApplication::focusWidget(), row.fromTheSlider
                                                   ? static_cast<QWidget*>(station->sldAudioCenter)
                                                   : static_cast<QWidget*>(station->mebGrid));
        const int centre = station->audioCenter();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

        EXPECT_EQ(f.store.value("Properties", "Grid"), row.locator);
        EXPECT_NEAR(w.tables.beaconDistKm[0], row.km4U1UN, 1);
        EXPECT_TRUE(w.fraHFBeacons->currentMessage().contains(row.locator))
            << w.fraHFBeacons->currentMessage().toStdString();
        EXPECT_EQ(station->audioCenter(), centre); // Enter moves nothing
        EXPECT_TRUE(station->isVisible());         // and closes nothing
    }
}

// Export History ignored what the Propagation tab showed: with the simulated receiver's
// reports shown there, a first export wrote 0 reports. The dialog starts from the tab's
// reception and span.
TEST(MainWindow, ExportHistoryStartsFromWhatThePropagationTabShows) {
    Fixture f;
    const int64_t now = f.clock.now().toSecsSinceEpoch();
    {
        SqliteHistoryStore history(QDir(f.userData.path()).filePath("history.sqlite"));
        std::vector<SlotReport> reports;
        for (int i = 0; i < 5; ++i)
            reports.push_back(heardReport(now / 180 * 180 - (i + 1) * 86400, 0, 0, 2, 10.0,
                                          ReportSource::Simulated));
        reports.push_back(heardReport(now / 180 * 180 - 3600, 1, 1, 1, 5.0));
        ASSERT_TRUE(history.addAll(reports).ok()) << history.error().toStdString();
    }
    frmBeacons w(f.environment());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    // The user opens the Propagation tab, ticks the simulated reports and picks 7 days.
    QTabBar* tabs = w.tabHFBeacons->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(7).center());
    ASSERT_EQ(w.tabHFBeacons->currentWidget(), w.propagationTab);
    PropagationTab* tab = w.propagationTab;
    QTest::mouseClick(tab->chkSimulated, Qt::LeftButton, {},
                      QPoint(8, tab->chkSimulated->height() / 2));
    ASSERT_TRUE(tab->chkSimulated->isChecked());
    tab->cmbSpan->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    ASSERT_EQ(tab->cmbSpan->currentText(), "Last 7 days");

    const auto openExport = [&w]() -> ExportHistoryDialog* {
        w.mnuFileExportHistory->trigger();
        QTest::qWaitFor(
            [] { return qobject_cast<ExportHistoryDialog*>(QApplication::activeWindow()); });
        return qobject_cast<ExportHistoryDialog*>(QApplication::activeWindow());
    };
    ExportHistoryDialog* dialog = openExport();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->chkSimulated->isChecked());
    EXPECT_EQ(dialog->cmbRange->currentIndex(), ExportHistoryDialog::Last7Days);
    dialog->txtFile->setText(QDir(f.userData.path()).filePath("export.csv"));
    QSignalSpy finished(dialog, &ExportHistoryDialog::finished);
    QTest::mouseClick(dialog->cmdExport, Qt::LeftButton);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_TRUE(dialog->lblResult->text().startsWith("Wrote 5 reports"))
        << dialog->lblResult->text().toStdString();
    QPointer<ExportHistoryDialog> first = dialog;
    dialog->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }));

    // Three hours on the tab: the dialog's times are those three hours, up to now.
    QTest::mouseClick(tab->chkSimulated, Qt::LeftButton, {},
                      QPoint(8, tab->chkSimulated->height() / 2));
    tab->cmbSpan->setCurrentIndex(0);
    ASSERT_EQ(tab->cmbSpan->currentText(), "Last 3 hours");
    dialog = openExport();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->chkSimulated->isChecked());
    EXPECT_EQ(dialog->cmbRange->currentIndex(), ExportHistoryDialog::ChosenTimes);
    EXPECT_EQ(dialog->txtFrom->text(), formatUtc(now - 3 * 3600));
    EXPECT_EQ(dialog->txtTo->text(), QString());
    dialog->close();
}

TEST(MainWindow, SimulatedSignalsAreMarkedEverywhereTheyShow) {
    Fixture f;
    BeaconsEnvironment env = f.environment();
    Receiver* component = nullptr;
    env.makeReceiver = [&](SettingsStore& s, Clock& c) {
        auto receiver = std::make_unique<Receiver>(&s, c);
        receiver->setAudioSource(std::make_unique<SimulatedReceiver>(c));
        component = receiver.get();
        return receiver;
    };
    frmBeacons w(env);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.windowTitle(), "Beacons - simulated receiver");
    const QLabel* marker = w.fraHFBeacons->indicator("Simulated");
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->text(), "SIMULATED");
    EXPECT_TRUE(marker->isVisible());
    for (BandTab* tab : w.bandTabs) {
        w.tabHFBeacons->setCurrentWidget(tab);
        const QLabel* line = tab->lblSimulated;
        EXPECT_TRUE(line->isVisible()) << line->objectName().toStdString();
        EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->contentsRect().width())
            << "the line is cut";
    }

    // The user picks a real input: every mark goes.
    component->setAudioSource(std::make_unique<SilentInput>());
    EXPECT_EQ(w.windowTitle(), "Beacons");
    EXPECT_EQ(w.fraHFBeacons->indicator("Simulated"), nullptr);
    for (BandTab* tab : w.bandTabs)
        EXPECT_FALSE(tab->lblSimulated->isVisibleTo(tab));
}

// Lines from the simulated receiver or a played file stayed in the waterfalls
// after a real input was chosen, with nothing telling them apart.
TEST(MainWindow, ASourceChangeIsMarkedInEveryWaterfall) {
    Fixture f;
    BeaconsEnvironment env = f.environment();
    Receiver* receiver = nullptr;
    SteppedPacing pacing;
    env.makeReceiver = [&](SettingsStore& s, Clock& c) {
        auto made = std::make_unique<Receiver>(&s, c, pacing.factory());
        made->setAudioSource(std::make_unique<SimulatedReceiver>(c, BeaconSignalModel::Options(),
                                                                 pacing.factory()()));
        receiver = made.get();
        return made;
    };
    frmBeacons w(env);
    for (int n = 0; n < kWaterfallCount; ++n)
        ASSERT_FALSE(isSourceMark(w.picWaterfall[n]->image(), 0)) << "marked at start " << n;
    w.waterfalls->drawLine(7);
    ASSERT_FALSE(isSourceMark(w.picWaterfall[7]->image(), 0));

    // The user picks a real input.
    receiver->setAudioSource(std::make_unique<SilentInput>());
    for (int n = 0; n < kWaterfallCount; ++n)
        EXPECT_TRUE(isSourceMark(w.picWaterfall[n]->image(), 0)) << "waterfall " << n;
    // The next line goes above the mark, the simulated one stays below it.
    w.waterfalls->drawLine(7);
    EXPECT_FALSE(isSourceMark(w.picWaterfall[7]->image(), 0));
    EXPECT_TRUE(isSourceMark(w.picWaterfall[7]->image(), 1));
    // The same input again is no change.
    receiver->setAudioSource(std::make_unique<SilentInput>());
    EXPECT_FALSE(isSourceMark(w.picWaterfall[7]->image(), 0));
    EXPECT_TRUE(isSourceMark(w.picWaterfall[8]->image(), 0));
    EXPECT_FALSE(isSourceMark(w.picWaterfall[8]->image(), 1));
}

// File > Receivers... as the user goes: one receiver per band, inputs picked by
// typing in each band's list, Enter; then back to one receiver.
TEST(MainWindow, TheReceiversDialogGivesBandsReceiversOfTheirOwnAndBack) {
    Fixture f;
    frmBeacons w(f.environment());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_FALSE(w.receivers().perBand());

    auto answer = [&](const std::function<void(ReceiversDialog&)>& steps) {
        bool answered = false;
        QTimer::singleShot(200, &w, [&] {
            auto* dialog = qobject_cast<ReceiversDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            steps(*dialog);
            answered = true;
        });
        w.mnuFileReceivers->trigger();
        return answered;
    };
    ASSERT_TRUE(answer([](ReceiversDialog& d) {
        QTest::mouseClick(d.optPerBand, Qt::LeftButton, {}, QPoint(4, d.optPerBand->height() / 2));
        for (int band : {0, 2}) {
            QComboBox* box = d.cmbBandInput[size_t(band)];
            box->setFocus();
            QTest::keyClicks(QApplication::focusWidget(), "Simulated");
        }
        EXPECT_TRUE(d.lblSummary->text().startsWith("Heard in every slot: 14 MHz, 21 MHz."))
            << d.lblSummary->text().toStdString();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }));
    EXPECT_EQ(f.store.value("Properties", "ReceiverMode"), "bands");
    EXPECT_EQ(f.store.value("Properties", "BandInput14"), "Simulated receiver");
    EXPECT_EQ(f.store.value("Properties", "BandInput18"), "None");
    EXPECT_EQ(f.store.value("Properties", "BandInput21"), "Simulated receiver");
    ASSERT_TRUE(w.receivers().perBand());
    EXPECT_NE(w.receivers().receiverOfBand(0), nullptr);
    EXPECT_EQ(w.receivers().receiverOfBand(1), nullptr);
    EXPECT_NE(w.receivers().receiverOfBand(2), nullptr);
    EXPECT_EQ(w.WinPSKX1->receiver(), w.receivers().receiverOfBand(0)); // the watched band's
    // Audio Input belongs to the one receiver that follows the schedule.
    w.mnuFileAudioInput->trigger();
    EXPECT_TRUE(w.fraHFBeacons->currentMessage().contains("File > Receivers"));

    ASSERT_TRUE(answer([](ReceiversDialog& d) {
        QTest::mouseClick(d.optFollowSchedule, Qt::LeftButton, {},
                          QPoint(4, d.optFollowSchedule->height() / 2));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }));
    EXPECT_FALSE(w.receivers().perBand());
    EXPECT_NE(w.receivers().scheduleReceiver(), nullptr);
    EXPECT_EQ(w.WinPSKX1->receiver(), w.receivers().scheduleReceiver());
    EXPECT_EQ(f.store.value("Properties", "BandInput21"), "Simulated receiver"); // kept
}

// The SDR's part of File > Receivers...: the devices found, the rate typed
// and which bands its span covers, the settings as typed.
TEST(ReceiversDialogSdr, ListsDevicesAndSaysWhichBandsTheSpanCovers) {
    SdrSettings current;
    current.deviceArgs = "driver=gone";
    current.rateHz = 2.4e6;
    ReceiversDialog d(ReceiverPlan(), QStringList(), 0);
    d.showSdr(current, {{"Test SDR", "driver=beaconstest,file=/x"}}, 800);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    ASSERT_EQ(d.cmbSdrDevice->count(), 3); // the first found, the one listed, the one set up
    EXPECT_EQ(d.cmbSdrDevice->currentText(), "driver=gone (not found now)");
    EXPECT_TRUE(d.lblSdrSpan->text().endsWith("covers: 14 MHz."))
        << d.lblSdrSpan->text().toStdString();
    EXPECT_GE(d.cmbBandInput[3]->findData(QString::fromLatin1(kSdrBandInput)), 0);
    struct Case {
        const char* rate;
        const char* said;
    };
    for (const Case& c : {Case{"16000000", "covers: 14 MHz, 18 MHz, 21 MHz, 24 MHz, 28 MHz."},
                          Case{"8000000", "covers: 14 MHz, 18 MHz, 21 MHz."},
                          Case{"2400100", "whole multiple of 250 Hz"}}) {
        d.txtSdrRate->selectAll();
        d.txtSdrRate->setFocus();
        QTest::keyClicks(d.txtSdrRate, c.rate);
        EXPECT_TRUE(d.lblSdrSpan->text().contains(c.said)) << d.lblSdrSpan->text().toStdString();
    }
    d.cmbSdrDevice->setFocus();
    QTest::keyClicks(d.cmbSdrDevice, "Test");
    d.txtSdrGain->selectAll();
    QTest::keyClicks(d.txtSdrGain, "32.5");
    QTest::keyClicks(d.txtSdrPpm, "1");
    QTest::keyClicks(d.txtSdrAntenna, "RX");
    const SdrSettings s = d.sdrSettings();
    EXPECT_EQ(s.deviceArgs, "driver=beaconstest,file=/x");
    EXPECT_EQ(s.rateHz, 2400100.0);
    EXPECT_EQ(s.gainDb, 32.5);
    EXPECT_EQ(s.ppm, 1.0);
    EXPECT_EQ(s.antenna, "RX");
}

TEST(MainWindow, WaterfallsSurviveARestartAndDamagedImagesStartEmpty) {
    Fixture f;
    BeaconsEnvironment env = f.environment();
    RecordingReceiver* component = nullptr;
    env.makeReceiver = recordingReceivers(&f.log, &component);
    QImage drawn;
    QImage empty;
    {
        frmBeacons w(env);
        empty = w.picWaterfall[12]->image().copy();
        std::fill(std::begin(component->spectrum), std::end(component->spectrum), 200);
        for (int n : {7, 12, 13})
            w.waterfalls->drawLine(n);
        drawn = w.picWaterfall[7]->image().copy();
        ASSERT_NE(drawn, empty);
        w.close();
    }
    const QDir kept(f.userData.filePath("waterfalls"));
    EXPECT_EQ(kept.entryList({"*.png"}, QDir::Files).size(), 90);
    {
        QFile damaged(kept.filePath("12.png"));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write("not a picture");
    }
    ASSERT_TRUE(QImage(10, 10, QImage::Format_RGB32).save(kept.filePath("13.png")));

    frmBeacons w(env);
    EXPECT_EQ(w.picWaterfall[7]->image().convertToFormat(QImage::Format_RGB32),
              drawn.convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(w.picWaterfall[12]->image(), empty) << "damaged file";
    EXPECT_EQ(w.picWaterfall[13]->image(), empty) << "image of another size";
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

namespace {

// A working folder with the two help pages the main window opens by itself, made the
// process's current folder for the life of the object.
class HelpFolder {
public:
    HelpFolder() : old_(QDir::currentPath()) {
        for (const char* name : {"Welcome.htm", "ScanningTabHelp.htm"}) {
            QFile page(dir_.filePath(name));
            EXPECT_TRUE(page.open(QIODevice::WriteOnly));
            page.write(QStringLiteral("<html><title>%1</title><body>Beacons</body></html>")
                           .arg(QFileInfo(name).baseName())
                           .toUtf8());
        }
        QDir::setCurrent(dir_.path());
    }
    ~HelpFolder() { QDir::setCurrent(old_); }

private:
    QTemporaryDir dir_;
    QString old_;
};

// Processes of the browser engine started by this one (its renderers and helpers).
int browserEngineProcesses() {
    int count = 0;
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat("/proc/" + pid + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...
        const QString line = QString::fromLatin1(stat.readAll());
        const int close = line.lastIndexOf(')');
        const QString comm = line.mid(line.indexOf('(') + 1, close - line.indexOf('(') - 1);
        const QStringList rest = line.mid(close + 2).split(' ');
        if (rest.size() > 1 && rest[1] == self && comm.startsWith("QtWebEngine"))
            ++count;
    }
    return count;
}

QString shownUrl(const frmBeacons& w) {
    return w.webPane && w.webPane->webBeacons
               ? w.webPane->webBeacons->property("url").toUrl().toString()
               : QString();
}

} // namespace

namespace {

int countPixels(const QImage& image, const std::function<bool(QRgb)>& counted) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            count += counted(argb.pixel(x, y)) ? 1 : 0;
    return count;
}

} // namespace

// What the first sight of the window shows, drawn without the desktop's icon
// theme, and the signal that work waiting for that first sight follows.
TEST(MainWindow, FirstPaintingIsAnnouncedOnceWithMapAndButtonPicturesDrawn) {
    HelpFolder help;
    Fixture f;
    BeaconsEnvironment env = f.environment();
    env.browser = true;
    frmBeacons w(env);
    QSignalSpy painted(&w, &frmBeacons::firstPainted);
    w.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return painted.count() == 1; }, 5000));
    w.update();
    QTest::qWait(100);
    EXPECT_EQ(painted.count(), 1);

    const struct {
        const char* name;
        QAbstractButton* button;
    } buttons[] = {{"more help", w.setupTab->cmdHelpMoreHelp},
                   {"scan help", w.setupTab->cmdScanHelp},
                   {"back", w.webPane->cmdWebDirection[0]},
                   {"forward", w.webPane->cmdWebDirection[1]},
                   {"stop", w.webPane->cmdWebDirection[3]}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        EXPECT_GT(countPixels(b.button->icon().pixmap(16, 16).toImage(),
                              [](QRgb p) { return qAlpha(p) > 128; }),
                  40);
    }
    // Back and forward point different ways.
    EXPECT_NE(w.webPane->cmdWebDirection[0]->icon().pixmap(16, 16).toImage(),
              w.webPane->cmdWebDirection[1]->icon().pixmap(16, 16).toImage());

    // The map's land, in its dark green.
    EXPECT_GT(countPixels(w.worldTab->picWorld->image(),
                          [](QRgb p) { return (p & 0xffffffu) == 0x003300u; }),
              45000);
}

TEST(MainWindow, StartUpLeavesTheBrowserEngineToItsFirstShowing) {
    HelpFolder help;
    Fixture f;
    BeaconsEnvironment env = f.environment();
    env.browser = true;
    frmBeacons w(env);
    ASSERT_NE(w.webPane, nullptr);
    QTest::qWait(300);
    EXPECT_FALSE(w.webPane->hasBrowser());
    for (const QWidget* child : w.findChildren<QWidget*>())
        EXPECT_FALSE(child->inherits("QWebEngineView"));
    EXPECT_EQ(browserEngineProcesses(), 0);
    const auto fixed = fixedWebAddresses(f.store);
    EXPECT_EQ(w.webPane->history().entries(), (QStringList{fixed[0], fixed[1], fixed[2]}));

    // The window opens on the Setup tab, so the browser comes right after it.
    w.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.webPane->hasBrowser(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownUrl(w).endsWith("/Welcome.htm"); }, 20000))
        << shownUrl(w).toStdString();
    EXPECT_EQ(w.webPane->history().entries(),
              (QStringList{fixed[0], fixed[1], fixed[2], shownUrl(w)}));
    EXPECT_EQ(w.webPane->cmbWebAddresses->currentText(), shownUrl(w));
    EXPECT_GT(browserEngineProcesses(), 0) << "the process count above proves nothing";
}

TEST(MainWindow, HelpWorksBeforeTheBrowserWasEverShown) {
    enum class Way { AboutByF1, ScanHelpThenSetupTab, AboutWithoutBrowser };
    const struct {
        const char* name;
        Way way;
    } rows[] = {{"about_by_f1", Way::AboutByF1},
                {"scan_help_then_setup_tab", Way::ScanHelpThenSetupTab},
                {"about_without_browser", Way::AboutWithoutBrowser}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HelpFolder help;
        Fixture f;
        BeaconsEnvironment env = f.environment();
        env.browser = row.way != Way::AboutWithoutBrowser;
        frmBeacons w(env);
        // The user is on the World tab from the first painting on.
        w.tabHFBeacons->setCurrentIndex(0);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        QTest::qWait(200);
        if (w.webPane) {
            EXPECT_FALSE(w.webPane->hasBrowser());
        }

        switch (row.way) {
        case Way::AboutByF1:
        case Way::AboutWithoutBrowser:
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w,
                            Qt::Key_F1);
            EXPECT_EQ(w.tabHFBeacons->currentIndex(), 6);
            ASSERT_EQ(f.messages.size(), 1);
            EXPECT_TRUE(f.messages[0].endsWith(": Beacons - V1.0 - 010701"));
            if (row.way == Way::AboutWithoutBrowser) {
                EXPECT_EQ(w.webPane, nullptr);
                break;
            }
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return shownUrl(w).endsWith("/Welcome.htm"); }, 20000))
                << shownUrl(w).toStdString();
            break;
        case Way::ScanHelpThenSetupTab: {
            w.setupTab->cmdScanHelp->click();
            QTest::qWait(200);
            EXPECT_FALSE(w.webPane->hasBrowser());
            QTabBar* tabs = w.tabHFBeacons->tabBar();
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(6).center());
            ASSERT_EQ(w.tabHFBeacons->currentIndex(), 6);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return shownUrl(w).endsWith("/ScanningTabHelp.htm") &&
                           w.webPane->lblWebStatusInformation->text() == "Done";
                },
                20000))
                << shownUrl(w).toStdString();
            // Back leads to the start page, as when the browser had been there all along.
            w.webPane->cmdWebDirection[0]->click();
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return shownUrl(w).endsWith("/Welcome.htm"); }, 20000))
                << shownUrl(w).toStdString();
            break;
        }
        }
    }
}

namespace {

// A clock setter that answers only when told to, like the system's time service
// while it waits for the user's permission.
class DeferredClockSetter : public ClockSetter {
public:
    void setSystemTime(const SystemTimeRecord& utc, Done done) override {
        requests.push_back(utc);
        pending = std::move(done);
    }
    void answer(bool accepted) {
        Done done = std::move(pending);
        pending = nullptr;
        if (done)
            done(accepted, accepted ? QString() : QStringLiteral("refused"));
    }
    std::vector<SystemTimeRecord> requests;
    Done pending;
};

// One Time Protocol reply of 2024-06-01 12:00:00 UTC to every client, on loopback.
class OneReplyServer : public QObject {
public:
    OneReplyServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                s->write(QByteArray::fromHex("ea058bc0"));
                s->disconnectFromHost();
            }
        });
    }
    quint16 port() const { return server_.serverPort(); }

private:
    QTcpServer server_;
};

} // namespace

TEST(MainWindow, TimeDialogIsOwnedCentredAndClosesWithAnIdleMainWindow) {
    Fixture f;
    frmBeacons w(f.environment());
    w.move(40, 30);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.mnuFileTimeSetup->trigger();
    QPointer<frmTime> dialog = w.findChild<frmTime*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_EQ(dialog->parentWidget(), &w);
    EXPECT_EQ(dialog->windowHandle()->transientParent(), w.windowHandle());
    const QPoint offCentre = dialog->frameGeometry().center() - w.frameGeometry().center();
    EXPECT_LE(offCentre.manhattanLength(), 2)
        << dialog->frameGeometry().x() << "," << dialog->frameGeometry().y();
    // The menu entry again shows the same dialog.
    w.mnuFileTimeSetup->trigger();
    EXPECT_EQ(w.findChildren<frmTime*>().size(), 1);

    w.close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 2000));
}

TEST(MainWindow, ClosingTheMainWindowLetsAClockSettingFinishThenEnds) {
    enum class Stage { WaitingForTheSystem, WaitingForTheUser };
    for (const Stage stage : {Stage::WaitingForTheSystem, Stage::WaitingForTheUser}) {
        SCOPED_TRACE(stage == Stage::WaitingForTheSystem ? "system" : "user");
        OneReplyServer server;
        DeferredClockSetter setter;
        Fixture f;
        // Two hours behind the server when the user is to be asked, on time otherwise.
        f.clock.set(QDateTime(QDate(2024, 6, 1),
                              QTime(stage == Stage::WaitingForTheUser ? 10 : 12, 0),
                              QTimeZone::utc()));
        BeaconsEnvironment env = f.environment();
        env.clockSetter = &setter;
        frmBeacons w(env);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QPointer<frmTime> dialog = w.showTimeSetup();
        dialog->setEarliestTime(QDateTime(QDate(2020, 1, 1), QTime(0, 0), QTimeZone::utc()));
        dialog->exchange().setPort(server.port());
        std::function<void(bool)> answerQuestion;
        dialog->askQuestion = [&](const QString&, const QString&, std::function<void(bool)> a) {
            answerQuestion = std::move(a);
        };
        dialog->cmbSynchTime->setEditText("127.0.0.1");
        dialog->cmdSynchTime->click();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return stage == Stage::WaitingForTheSystem ? bool(setter.pending)
                                                           : bool(answerQuestion);
            },
            5000));

        bool keptOpen = false;
        bool wwvEnabled = true;
        bool timedOut = false;
        QTimer::singleShot(0, &w, [&] { w.close(); });
        QTimer::singleShot(300, [&] {
            keptOpen = dialog && dialog->isVisible();
            wwvEnabled = dialog && dialog->cmdTimeToWWV->isEnabled();
            if (answerQuestion)
                answerQuestion(true);
            setter.answer(true);
        });
        QTimer::singleShot(10000, [&] {
            timedOut = true;
            QCoreApplication::exit(1);
        });
        EXPECT_EQ(QApplication::exec(), 0);
        EXPECT_FALSE(timedOut) << "the program did not end after the clock was set";
        EXPECT_TRUE(keptOpen) << "the dialog went with the main window";
        EXPECT_FALSE(wwvEnabled);
        ASSERT_EQ(setter.requests.size(), 1u);
        EXPECT_TRUE(setter.requests[0] == (SystemTimeRecord{2024, 6, 0, 1, 12, 0, 0, 0}));
        EXPECT_EQ(f.messages.filter("Clock synchronized succesfully.").size(), 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(dialog.isNull());
    }
}

TEST(MainWindow, SetupDialogsAreOwnedAndInFrontOfTheMainWindow) {
    Fixture f;
    frmBeacons w(f.environment());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const struct {
        const char* name;
        QAction* entry;
    } rows[] = {{"radio", w.mnuFileRadioSetup},
                {"station", w.mnuFileStationSetup},
                {"time", w.mnuFileTimeSetup},
                {"audio input", w.mnuFileAudioInput},
                {"receivers", w.mnuFileReceivers}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QWidget* shown = nullptr;
        QWindow* transientFor = nullptr;
        QWidget* owner = nullptr;
        // The audio input dialog is modal: look at it from inside its own loop.
        QTimer::singleShot(300, &w, [&] {
            shown = QApplication::activeModalWidget();
            if (shown) {
                transientFor = shown->windowHandle()->transientParent();
                owner = shown->parentWidget();
                shown->close();
            }
        });
        QWidget* before = QApplication::activeWindow();
        row.entry->trigger();
        if (!shown) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() != before; }));
            shown = QApplication::activeWindow();
            ASSERT_NE(shown, nullptr);
            transientFor = shown->windowHandle()->transientParent();
            owner = shown->parentWidget();
            shown->hide();
            QTest::qWait(350); // past the timer above
        }
        EXPECT_NE(shown, &w);
        EXPECT_EQ(owner, &w);
        EXPECT_EQ(transientFor, w.windowHandle());
    }
}

BEACONS_GUI_TEST_MAIN()
