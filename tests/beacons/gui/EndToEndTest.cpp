// The monitor end to end without a display server: a simulated receiver whose
// samples are computed for a settable clock drives the real receiver and the
// real main window through one three-minute cycle on each band.

#include "../analyser/TestSupport.h"
#include "../radio/RecordingSerialLink.h"
#include "GuiTestMain.h"
#include "RecordingDoubles.h"
#include "SteppedReceiver.h"

#include "AudioSource.h"
#include "BeaconSignalModel.h"
#include "BeaconTables.h"
#include "FFTdisplay.h"
#include "HistoryRecorder.h"
#include "LiveReception.h"
#include "Pacer.h"
#include "Receiver.h"
#include "ReceiverSet.h"
#include "ScanScheduler.h"
#include "SimulatedReceiver.h"
#include "SlotMonitor.h"
#include "SqliteHistoryStore.h"
#include "frmBeacons.h"

#include <QTemporaryDir>

#include <set>
#include <vector>

using namespace beacons;
using namespace beacons::test;

namespace {

// Every waterfall line the real main window draws, written down.
struct Line {
    int drawn;
    int onAir; // waterfall of the beacon on the air on the watched band
    int secondInSlot;
};

bool black(QRgb c) {
    return (c & 0xffffffu) == 0;
}

} // namespace

namespace {

// The real window on a stepped receiver and a settable clock starting at
// 12:00:00, with its own settings and data folder.
struct SteppedMonitor {
    // computerAheadMs: how far the window's clock runs ahead of the beacons' time.
    explicit SteppedMonitor(qint64 computerAheadMs = 0) {
        env.userDataFolder = userData.path();
        env.store = &store;
        env.clock = &clock;
        env.browser = false;
        env.messageBox = [](QMessageBox::Icon, const QString&, const QString&) {};
        env.makeReceiver = [this, computerAheadMs](SettingsStore& s, Clock& c) {
            auto made = std::make_unique<Receiver>(&s, c);
            auto source = std::make_unique<SteppedReceiver>(clock, computerAheadMs);
            receiver = source.get();
            made->setAudioSource(std::move(source));
            return made;
        };
    }
    RecordingStore store;
    SettableClock clock{QDateTime(QDate(2024, 6, 1), QTime(12, 0, 0))};
    SteppedReceiver* receiver = nullptr;
    QTemporaryDir userData;
    BeaconsEnvironment env;
};

} // namespace

TEST(EndToEnd, OneCycleOnEachBandFillsEachBeaconsWaterfallAtTheCentre) {
    SteppedMonitor m;
    SettableClock& clock = m.clock;
    frmBeacons w(m.env);
    SteppedReceiver* receiver = m.receiver;
    ASSERT_NE(receiver, nullptr);
    std::vector<Line> lines;
    QObject::connect(w.waterfalls, &WaterfallBank::lineDrawn, [&](int waterfall) {
        const QTime t = clock.now().time();
        const SlotPosition pos = slotPosition(t.minute(), t.second());
        lines.push_back({waterfall,
                         waterfallOfSlot(pos.slot, w.scanView->scheduler().currentBand()),
                         pos.secondInSlot});
    });

    std::vector<QImage> before;
    for (PictureBox* box : w.picWaterfall)
        before.push_back(box->image().copy());

    // Fifteen minutes and a slot: every band watched for one full cycle.
    const QDateTime end = clock.now().addSecs(15 * 60 + 10);
    while (clock.now() < end)
        receiver->advanceOneBlock();

    ASSERT_FALSE(lines.empty());
    std::set<int> filled;
    for (const auto& line : lines) {
        EXPECT_EQ(line.drawn, line.onAir);
        EXPECT_EQ(line.secondInSlot, 3); // "Just HiPwr Dash"
        filled.insert(line.drawn);
    }
    EXPECT_EQ(filled.size(), 90u) << "every beacon's waterfall on every band got lines";

    int farPixels = 0;
    int farLit = 0;
    for (int n = 0; n < kWaterfallCount; ++n) {
        const QImage& image = w.picWaterfall[n]->image();
        EXPECT_NE(image, before[n]) << "waterfall " << n;
        // The newest line (the end of the 100 W dash): the carrier at the analyser
        // centre (800 Hz, bin 205, pixel column 20 or 21) shows.
        const QRgb* top = reinterpret_cast<const QRgb*>(image.constScanLine(0));
        EXPECT_TRUE(!black(top[20]) || !black(top[21])) << "waterfall " << n;
        // Columns 100 Hz away hold noise, which the colour map keeps mostly black.
        for (int row = 0; row < 4; ++row) {
            const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(row));
            for (int x : {0, 1, 2, 3, 37, 38, 39, 40}) {
                ++farPixels;
                farLit += black(line[x]) ? 0 : 1;
            }
        }
    }
    EXPECT_LT(farLit * 20, farPixels) << farLit << " of " << farPixels << " noise pixels lit";

    // Every slot from the first whole one on was measured, heard (every beacon is
    // on the air at a fixed level here) and kept, flagged as simulated.
    w.historyRecorder()->waitUntilWritten();
    SqliteHistoryStore history(w.historyRecorder()->databasePath(),
                               SqliteHistoryStore::Access::Read);
    ASSERT_TRUE(history.open().ok()) << history.error().toStdString();
    EXPECT_GE(history.count(Reception::Simulated), 15 * 6 - 1);
    EXPECT_EQ(history.count(Reception::Received), 0);
    const LastVisits last = history.lastVisits(Reception::Simulated);
    for (int k = 0; k < kBandCount; ++k) {
        for (int b = 0; b < kBeaconCount; ++b) {
            const std::optional<SlotReport>& r = last[size_t(k)][size_t(b)];
            // The audio began with the first slot (4U1UN on 14 MHz), right at
            // its start: it is reported as every other.
            ASSERT_TRUE(r.has_value()) << "band " << k << " beacon " << b;
            EXPECT_TRUE(r->heard[0]) << "band " << k << " beacon " << b;
        }
    }
}

namespace {

// The real window with one receiver per band: simulated receivers hearing
// every beacon at a fixed level, stepped through time with the scan, and a
// serial link that records whether the radio is touched.
struct PerBandMonitor {
    // inputs: the band inputs as stored; a band whose input is "missing" gets
    // a sound card that is not there.
    explicit PerBandMonitor(const std::array<QString, kBandCount>& inputs) {
        store.setValue("Properties", "ReceiverMode", "bands");
        for (int k = 0; k < kBandCount; ++k)
            store.setValue("Properties", bandInputKey(k), inputs[size_t(k)]);
        env.userDataFolder = userData.path();
        env.store = &store;
        env.clock = &clock;
        env.browser = false;
        env.pacers = pacing.factory();
        env.messageBox = [this](QMessageBox::Icon, const QString&, const QString& text) {
            boxes << text;
        };
        env.makeSerialLink = [this] {
            auto made = std::make_unique<RecordingSerialLink>();
            link = made.get();
            return std::unique_ptr<SerialLink>(std::move(made));
        };
        env.makeBandSource = [this](int, const QString& choice,
                                    Clock& c) -> std::unique_ptr<AudioSource> {
            if (choice != "Simulated receiver")
                return nullptr; // the program's own inputs
            BeaconSignalModel::Options options;
            options.fixedLevelDb = 20.0; // every beacon heard, no fading
            return std::make_unique<SimulatedReceiver>(c, options, pacing.factory()());
        };
    }
    void run(qint64 ms) { runFor(clock, pacing, ms); }

    RecordingStore store;
    SettableClock clock{QDateTime(QDate(2024, 6, 1), QTime(11, 59, 55))};
    SteppedPacing pacing;
    QTemporaryDir userData;
    BeaconsEnvironment env;
    RecordingSerialLink* link = nullptr;
    QStringList boxes;
};

std::array<QString, kBandCount> allSimulated() {
    std::array<QString, kBandCount> inputs;
    inputs.fill(QStringLiteral("Simulated receiver"));
    return inputs;
}

} // namespace

// With one receiver per band every band's beacon on the air is heard in
// every slot: one three-minute cycle fills all 90 waterfalls, each line in
// the waterfall of its band's beacon, every band's reports are stored, the
// five beacons on the air are marked on the map in their bands' colours, and
// no radio is tuned.
TEST(EndToEnd, OneReceiverPerBandHearsEveryBandInEverySlotWithoutTuning) {
    PerBandMonitor m(allSimulated());
    frmBeacons w(m.env);
    ASSERT_TRUE(w.receivers().perBand());
    std::vector<Line> lines;
    QObject::connect(w.waterfalls, &WaterfallBank::lineDrawn, [&](int waterfall) {
        const QTime t = m.clock.now().time();
        const SlotPosition pos = slotPosition(t.minute(), t.second());
        lines.push_back(
            {waterfall, waterfallOfSlot(pos.slot, bandOfWaterfall(waterfall)), pos.secondInSlot});
    });
    std::vector<SlotReport> reports;
    QObject::connect(w.reception, &LiveReception::reported,
                     [&](const SlotReport& r) { reports.push_back(r); });

    m.run((3 * 60 + 10) * 1000);

    std::set<int> filled;
    for (const Line& line : lines) {
        EXPECT_EQ(line.drawn, line.onAir);
        EXPECT_EQ(line.secondInSlot, 3);
        filled.insert(line.drawn);
    }
    EXPECT_EQ(filled.size(), 90u) << "every waterfall of every band got lines in one cycle";
    // Every band, every whole slot: 18 slots of 5 bands, each heard.
    std::array<int, kBandCount> perBand{};
    for (const SlotReport& r : reports) {
        ++perBand[size_t(r.band)];
        EXPECT_TRUE(r.heard[0]) << "band " << r.band << " beacon " << r.beacon;
        EXPECT_EQ(r.beacon, beaconOnAir(int(r.slotStartUtc % 180 / 10), r.band));
        EXPECT_EQ(r.source, ReportSource::Simulated);
    }
    for (int k = 0; k < kBandCount; ++k)
        EXPECT_GE(perBand[size_t(k)], 18) << "band " << k;
    // The five beacons on the air now, each in its band's colour.
    const QTime t = m.clock.now().time();
    const int slot = slotPosition(t.minute(), t.second()).slot;
    const QImage& map = w.worldTab->picWorld->image();
    for (int k = 0; k < kBandCount; ++k) {
        const int beacon = beaconOnAir(slot, k);
        const QPoint at(w.tables.beaconMapX[beacon] / 15, w.tables.beaconMapY[beacon] / 15);
        EXPECT_EQ(map.pixel(at) | 0xff000000u, kBandMarkerColours[size_t(k)])
            << "band " << k << " " << kBeacons[size_t(beacon)].call;
    }
    // The radio stays as it is: no port opened, nothing sent.
    EXPECT_TRUE(m.link == nullptr || (m.link->openAttempts == 0 && m.link->writes.isEmpty()));
    EXPECT_TRUE(m.boxes.isEmpty()) << m.boxes.join("; ").toStdString();
}

// One band's input is missing while four run: its tab and the status strip
// say so, its waterfalls stay as they are, and the other bands go on.
TEST(EndToEnd, ABandWhoseInputIsMissingIsSaidWhileTheOthersGoOn) {
    std::array<QString, kBandCount> inputs = allSimulated();
    inputs[1] = QStringLiteral("No Such Input 9d2c");
    PerBandMonitor m(inputs);
    frmBeacons w(m.env);
    std::vector<QImage> before;
    for (PictureBox* box : w.picWaterfall)
        before.push_back(box->image().copy());
    std::array<int, kBandCount> perBand{};
    QObject::connect(w.reception, &LiveReception::reported,
                     [&](const SlotReport& r) { ++perBand[size_t(r.band)]; });

    m.run(60 * 1000);

    const QLabel* problem = w.bandTabs[1]->lblInputProblem;
    EXPECT_TRUE(problem->isVisibleTo(w.bandTabs[1]));
    EXPECT_TRUE(problem->text().startsWith("Audio input \"No Such Input 9d2c\" is missing"))
        << problem->text().toStdString();
    const QLabel* strip = w.fraHFBeacons->indicator("NoInput");
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->text(), "No audio on 18 MHz");
    for (int k : {0, 2, 3, 4}) {
        EXPECT_FALSE(w.bandTabs[size_t(k)]->lblInputProblem->isVisibleTo(w.bandTabs[size_t(k)]));
        EXPECT_GE(perBand[size_t(k)], 4) << "band " << k;
    }
    EXPECT_EQ(perBand[1], 0);
    for (int n = 18; n < 36; ++n)
        EXPECT_EQ(w.picWaterfall[n]->image(), before[size_t(n)]) << "waterfall " << n;
    EXPECT_NE(w.picWaterfall[0]->image(), before[0]);
    EXPECT_TRUE(m.boxes.isEmpty()) << "never a box for a missing input";
}

// The clock check on the status strip, with the computer clock off by known
// amounts: the beacons key on true time, the window runs on the computer's.
TEST(EndToEnd, ClockCheckShowsHowFarTheComputerClockIsOff) {
    for (const double error : {-0.8, -0.2, 0.3, 0.9}) {
        SCOPED_TRACE(error);
        SteppedMonitor m(qint64(error * 1000));
        SettableClock& clock = m.clock;
        frmBeacons w(m.env);
        SteppedReceiver* receiver = m.receiver;
        std::vector<SlotReport> reports;
        QObject::connect(w.slotMonitor, &SlotMonitor::reported,
                         [&](const SlotReport& r) { reports.push_back(r); });

        // Two slots: not yet three beacons, nothing shown.
        const QDateTime start = clock.now();
        while (clock.now() < start.addSecs(25))
            receiver->advanceOneBlock();
        ASSERT_GE(reports.size(), 1u);
        EXPECT_EQ(w.fraHFBeacons->indicator("Clock"), nullptr);

        while (clock.now() < start.addSecs(90))
            receiver->advanceOneBlock();
        ASSERT_GE(reports.size(), 6u);
        const QLabel* shown = w.fraHFBeacons->indicator("Clock");
        ASSERT_NE(shown, nullptr);
        const QString text = shown->text(); // "Clock +0.30 s"
        ASSERT_TRUE(text.startsWith("Clock ")) << text.toStdString();
        EXPECT_NEAR(text.mid(6).chopped(2).toDouble(), error, 0.02) << text.toStdString();
        EXPECT_EQ(!shown->styleSheet().isEmpty(), std::abs(error) > 0.5) << "warning colour";
        w.close();
    }
}

BEACONS_GUI_TEST_MAIN()
