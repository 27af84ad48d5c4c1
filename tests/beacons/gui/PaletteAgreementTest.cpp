// The spectrum display and the 90 waterfalls colour every spectrum value alike, whatever palette
// file the user picks, and a palette file that cannot be read is named in the status strip.
#include "GuiTestMain.h"
#include "RecordingDoubles.h"

#include "WinPSKX.h"
#include "frmBeacons.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace beacons;
using namespace beacons::test;

namespace {

// A receiver whose spectrum is fixed, so a line of a chosen value can be
// drawn; its input is silent.
class FixedSpectrum : public Receiver {
public:
    FixedSpectrum(SettingsStore* store, Clock& clock) : Receiver(store, clock) {
        setAudioSource(std::make_unique<SilentInput>());
    }
    bool GetSpectrumBins(int32_t* bins, int32_t lower, int32_t upper) const override {
        for (int32_t i = std::max(lower, 0); i <= std::min(upper, kSpectrumBins - 1); ++i)
            bins[i] = value;
        return true;
    }
    int32_t value = 0;
};

void writeText(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

TEST(PaletteAgreement, DisplayAndWaterfallsColourEveryValueAlikeForEveryPaletteFile) {
    QTemporaryDir dir;
    const QDir data(dir.path());
    // topo.pal: 100 good groups, then a number above 255 on line 101.
    QByteArray topo;
    for (int n = 0; n < 100; ++n)
        topo += QByteArray::number(n) + ' ' + QByteArray::number(2 * n) + " 200\n";
    topo += "300 0 0\n7 7 7\n";
    writeText(data.filePath("topo.pal"), topo);
    // coldfire.pal: no colour at all; volcano.pal: not there.
    writeText(data.filePath("coldfire.pal"), "# coldfire\n0 0 0\n");

    MemorySettingsStore store;
    SettableClock clock;
    FixedSpectrum* spectrum = nullptr;
    BeaconsEnvironment env;
    env.store = &store;
    env.clock = &clock;
    env.browser = false;
    env.folders.data = data.path();
    env.folders.snapshots = data.path();
    env.userDataFolder = data.filePath("user");
    env.messageBox = [](QMessageBox::Icon, const QString&, const QString&) {};
    env.makeReceiver = [&](SettingsStore& s, Clock& c) {
        auto made = std::make_unique<FixedSpectrum>(&s, c);
        spectrum = made.get();
        return made;
    };
    {
        frmBeacons w(env);
        ASSERT_TRUE(spectrum);
        struct Step {
            QRadioButton* option;
            QString warning; // expected in the status strip; empty: none shown by this step
        };
        const Step steps[] = {
            {w.worldTab->optTopo, "Palette file \"" + data.filePath("topo.pal") +
                                      "\", line 101 \"300 0 0\": a number above "
                                      "255; only its first 100 colours are used."},
            {w.worldTab->optVolcano,
             "Palette file \"" + data.filePath("volcano.pal") + "\" cannot be read ("},
            {w.worldTab->optColdfire,
             "Palette file \"" + data.filePath("coldfire.pal") +
                 "\", line 1 \"# coldfire\": something other than numbers, "
                 "commas and blanks; no colour could be read, the built-in colours are used."},
            {w.worldTab->optTraditional, {}},
            {w.worldTab->optTopo, "Palette file \"" + data.filePath("topo.pal") + "\", line 101"},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.option->text().toStdString());
            w.fraHFBeacons->showMessage(QString());
            QTest::mouseClick(step.option, Qt::LeftButton);
            ASSERT_TRUE(step.option->isChecked());
            if (step.warning.isEmpty())
                EXPECT_EQ(w.fraHFBeacons->currentMessage(), QString());
            else
                EXPECT_TRUE(w.fraHFBeacons->currentMessage().startsWith(step.warning))
                    << w.fraHFBeacons->currentMessage().toStdString();
            // Every value the analyser may deliver, and a few it never should.
            int differing = 0;
            for (int32_t v = -2; v <= 300; ++v) {
                spectrum->value = v;
                w.waterfalls->drawLine(7);
                const QRgb waterfall = w.picWaterfall[7]->image().pixel(0, 0) | 0xff000000u;
                const QRgb display = w.WinPSKX1->displayColor(v) | 0xff000000u;
                if (waterfall != display && ++differing <= 3)
                    ADD_FAILURE() << "value " << v << ": waterfall " << std::hex << waterfall
                                  << ", display " << display;
            }
            EXPECT_EQ(differing, 0);
        }
        // Topo's own colours are in use, beyond them the entries never loaded (black).
        EXPECT_EQ(w.WinPSKX1->displayColor(99), qRgb(99, 198, 200));
        EXPECT_EQ(w.WinPSKX1->displayColor(100), qRgb(0, 0, 0));
        w.close();
    }
}
