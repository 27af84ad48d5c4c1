#include "../radio/RecordingSerialLink.h"
#include "GuiTestMain.h"
#include "RecordingDoubles.h"

#include "Twips.h"
#include "frmBeacons.h"
#include "frmRadioSetup.h"

#include <QMenuBar>
#include <QRegularExpression>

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
    EXPECT_EQ(w.size(), QSize(913, 633));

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
        EXPECT_EQ(w.currentRadio, row.expected) << row.stored;
    }
}

TEST(MainWindow, FirstTuningOpensTheStoredPortAndTunesTheRadio) {
    Fixture f;
    f.store.setValue("Properties", "CurrentRadio", " 2"); // Ten-Tec
    f.store.setValue("Properties", "COMPort", " 3");
    f.store.setValue("Properties", "RadioSettings", "9600,N,8,1");
    frmBeacons w(f.environment());
    ASSERT_TRUE(w.radioSetupExists());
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

BEACONS_GUI_TEST_MAIN()
