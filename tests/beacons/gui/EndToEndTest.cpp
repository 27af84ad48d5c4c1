// The monitor end to end without a display server: a simulated receiver whose
// samples are computed for a settable clock drives the real spectrum component
// and the real main window through one three-minute cycle on each band.

#include "GuiTestMain.h"
#include "RecordingDoubles.h"
#include "SteppedReceiver.h"

#include "AudioSource.h"
#include "BeaconSignalModel.h"
#include "FFTdisplay.h"
#include "WinPSKX.h"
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

TEST(EndToEnd, OneCycleOnEachBandFillsEachBeaconsWaterfallAtTheCentre) {
    QStringList log;
    RecordingStore store;
    SettableClock clock(QDateTime(QDate(2024, 6, 1), QTime(12, 0, 0)));
    SteppedReceiver* receiver = nullptr;

    QTemporaryDir userData;
    BeaconsEnvironment env;
    env.userDataFolder = userData.path();
    env.store = &store;
    env.clock = &clock;
    env.browser = false;
    env.messageBox = [](QMessageBox::Icon, const QString&, const QString&) {};
    env.makeSpectrum = [&](SettingsStore& s, Clock& c) {
        auto* component = new WinPSKX(&s, &c);
        auto source = std::make_unique<SteppedReceiver>(clock);
        receiver = source.get();
        component->setAudioSource(std::move(source));
        return component;
    };
    frmBeacons w(env);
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
}

BEACONS_GUI_TEST_MAIN()
