// The spectrum display as a view of a receiver: what it draws of the
// receiver's spectra, its palettes, the caption naming the receiver's input,
// taking another receiver; and the dialog that picks a receiver's input.
#include "GuiTestMain.h"

#include "../analyser/TestSupport.h"
#include "AudioInputDialog.h"
#include "AudioSource.h"
#include "Clock.h"
#include "Pacer.h"
#include "Receiver.h"
#include "SettingsStore.h"
#include "WinPSKX.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>

#include <array>

using namespace beacons;
using namespace beacons::test;

namespace {

// A receiver of the choice given, stepped through time, shown by a view.
struct Shown {
    MemorySettingsStore store;
    SettableClock clock;
    SteppedPacing pacing;
    std::unique_ptr<Receiver> r;
    WinPSKX view;
    explicit Shown(const QString& choice = QStringLiteral("Simulated receiver")) {
        store.setValue("Properties", "AudioInput", choice);
        r = std::make_unique<Receiver>(&store, clock, pacing.factory());
        view.setReceiver(r.get());
    }
    void run(qint64 ms) { runFor(clock, pacing, ms); }
};

} // namespace

TEST(SpectrumDisplay, PaintsTheReceiversSpectraOverTheSpanInThePalette) {
    Shown s;
    WinPSKX& w = s.view;
    w.SetDisplaySpan(550, 1050);
    w.resize(300, 120);
    w.show();
    s.r->setReceiverFrequency(14100000 - 800);
    ASSERT_TRUE(s.r->StartSoundCard(-1, 1));
    s.run(1500);
    const QImage img = w.displayImage();
    EXPECT_EQ(img.width(), 129); // 550..1050 Hz: bins 141..269
    EXPECT_EQ(img.height(), WinPSKX::kDisplayRows);
    // The top row is painted from the latest bins in the built-in map, and
    // the rows below from the spectra before, one row each.
    const SpectrumArray& bins = s.r->bins();
    for (int x = 0; x < img.width(); ++x)
        EXPECT_EQ(img.pixel(x, 0) & 0xffffff, w.displayColor(bins[141 + x]) & 0xffffff) << x;
    // In a palette without black: one row for each spectrum so far, and
    // below them the black of a fresh display.
    QTemporaryDir dir;
    QByteArray white;
    for (int i = 0; i < 256; ++i)
        white += "255 255 255\n";
    ASSERT_TRUE(writeFile(dir.filePath("white.pal"), white));
    w.LoadPaletteFile(dir.filePath("white.pal"));
    s.view.setReceiver(nullptr);
    s.view.setReceiver(s.r.get());
    const qint64 before = s.r->spectrumCount();
    s.run(1000);
    const int rowsDrawn = int(s.r->spectrumCount() - before);
    ASSERT_EQ(rowsDrawn, 10);
    EXPECT_EQ(w.displayImage().pixel(5, rowsDrawn - 1) & 0xffffff, 0xffffffu);
    EXPECT_EQ(w.displayImage().pixel(5, rowsDrawn) & 0xffffff, 0u);
    const QPixmap shot = w.grab();
    EXPECT_EQ(shot.size(), QSize(300, 120));
    EXPECT_EQ(w.ToolTipText(), QString());
    w.setToolTipText("Centre 1000 Hz");
    EXPECT_EQ(w.toolTip(), "Centre 1000 Hz");
}

TEST(SpectrumDisplay, FollowsTheReceiverItIsGivenAndForgetsOneThatGoes) {
    Shown s;
    ASSERT_TRUE(s.r->StartSoundCard(-1, 1));
    s.run(500);
    EXPECT_EQ(s.view.inputCaption(), "SIMULATED RECEIVER - not real signals");
    // Another receiver, on a missing input: a fresh display and its caption.
    MemorySettingsStore otherStore;
    otherStore.setValue("Properties", "AudioInput", "No Such Input 5c1e");
    Receiver other(&otherStore, s.clock, s.pacing.factory());
    other.setAudioSource(nullptr);
    s.view.setReceiver(&other);
    EXPECT_EQ(s.view.receiver(), &other);
    EXPECT_EQ(s.view.displayImage().pixel(5, 0) & 0xffffff, 0u);
    EXPECT_EQ(s.view.inputCaption(), "No audio input");
    // The first receiver's spectra no longer reach the view.
    s.run(500);
    EXPECT_EQ(s.view.displayImage().pixel(5, 0) & 0xffffff, 0u);
    // A receiver that goes is forgotten, not read.
    {
        MemorySettingsStore store;
        store.setValue("Properties", "AudioInput", "Simulated receiver");
        auto gone = std::make_unique<Receiver>(&store, s.clock, s.pacing.factory());
        s.view.setReceiver(gone.get());
    }
    EXPECT_EQ(s.view.receiver(), nullptr);
    s.view.grab(); // paints without a receiver
}

TEST(SpectrumDisplay, PalettesLoadRobustly) {
    WinPSKX w;
    QTemporaryDir dir;
    // Built-in map first.
    EXPECT_EQ(w.displayColor(0), qRgb(0, 0, 0));
    EXPECT_EQ(w.displayColor(50), qRgb(0, 0, 0));
    EXPECT_EQ(w.displayColor(51), qRgb(0, 0, 255));
    EXPECT_EQ(w.displayColor(100), qRgb(227, 17, 251));
    EXPECT_EQ(w.displayColor(110), qRgb(45, 253, 15));
    EXPECT_EQ(w.displayColor(120), qRgb(251, 40, 17));
    EXPECT_EQ(w.displayColor(255), qRgb(248, 253, 53));
    EXPECT_EQ(w.displayColor(256), qRgb(0, 0, 255));
    // A full palette, "r g b" per line.
    QByteArray full;
    for (int i = 0; i < 256; ++i)
        full += QByteArray::number(i) + " " + QByteArray::number(255 - i) + " 7\n";
    const QString fullPath = dir.filePath("full.pal");
    ASSERT_TRUE(writeFile(fullPath, full));
    w.LoadPaletteFile(fullPath);
    EXPECT_EQ(w.displayColor(0), qRgb(0, 255, 7));
    EXPECT_EQ(w.displayColor(200), qRgb(200, 55, 7));
    EXPECT_EQ(w.displayColor(255), qRgb(255, 0, 7));
    // The waterfalls' rules: 256 is the never-loaded entry, anything outside blue.
    EXPECT_EQ(w.displayColor(256), qRgb(0, 0, 0));
    EXPECT_EQ(w.displayColor(-5), qRgb(0, 0, 255));
    // Ten groups, commas: entries 10..255 keep the older colours.
    const QString shortPath = dir.filePath("short.pal");
    ASSERT_TRUE(writeFile(
        shortPath, "1,2,3\n1,2,3\n1,2,3\n1,2,3\n1,2,3\n1,2,3\n1,2,3\n1,2,3\n1,2,3\n9,9,9\n"));
    w.LoadPaletteFile(shortPath);
    EXPECT_EQ(w.displayColor(0), qRgb(1, 2, 3));
    EXPECT_EQ(w.displayColor(9), qRgb(9, 9, 9));
    EXPECT_EQ(w.displayColor(10), qRgb(10, 245, 7));
    // A fault after a group keeps what came before it.
    const QString laterFaultPath = dir.filePath("later.pal");
    ASSERT_TRUE(writeFile(laterFaultPath, "4 5 6\n5 5 five\n6 6 6\n"));
    w.LoadPaletteFile(laterFaultPath);
    EXPECT_EQ(w.displayColor(0), qRgb(4, 5, 6));
    EXPECT_EQ(w.displayColor(1), qRgb(1, 2, 3)); // the half group "5 5" is not used
    // A number above 255 in the first group, bytes that are no numbers, a
    // missing file, an empty name: the built-in map.
    const QString oddPath = dir.filePath("odd.pal");
    ASSERT_TRUE(writeFile(oddPath, "999 -4 12.6\n5 5 five\n6 6 6\n"));
    w.LoadPaletteFile(oddPath);
    EXPECT_EQ(w.displayColor(100), qRgb(227, 17, 251));
    const QString junkPath = dir.filePath("junk.pal");
    ASSERT_TRUE(writeFile(junkPath, QByteArray("\x00\xff\x10garbage", 11)));
    w.LoadPaletteFile(fullPath);
    w.LoadPaletteFile(junkPath);
    EXPECT_EQ(w.displayColor(100), qRgb(227, 17, 251));
    w.LoadPaletteFile(fullPath);
    w.LoadPaletteFile(dir.filePath("missing.pal"));
    EXPECT_EQ(w.displayColor(100), qRgb(227, 17, 251));
    w.LoadPaletteFile(fullPath);
    w.LoadPaletteFile(QString());
    EXPECT_EQ(w.displayColor(100), qRgb(227, 17, 251));
    // A directory, a huge file: no crash.
    w.LoadPaletteFile(dir.path());
    const QString hugePath = dir.filePath("huge.pal");
    ASSERT_TRUE(writeFile(hugePath, QByteArray(4 << 20, '1')));
    w.LoadPaletteFile(hugePath);
}

TEST(SpectrumDisplay, TheBannerOfAMissingInputFitsTheDisplay) {
    struct Row {
        const char* name;
        QSize size;
        QString choice;
        bool endShown; // the caption is shown to its end (a long word may be cut in its middle)
    };
    const QString longPath = "WAV file:/home/operator/recordings/" + QString(60, QLatin1Char('x')) +
                             "/beacons-2024-06-01.wav";
    const Row rows[] = {
        {"world_tab_spot", QSize(568, 128), "USB Audio CODEC Analog Stereo", true},
        {"world_tab_spot_long_path", QSize(568, 128), longPath, true},
        {"narrow", QSize(180, 60), "USB Audio CODEC Analog Stereo", false},
        {"one_line_high", QSize(400, 24), "USB Audio CODEC Analog Stereo", false},
    };
    const QString shots = qEnvironmentVariable("BEACONS_SCREENSHOT_DIR");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Shown s(row.choice);
        WinPSKX& w = s.view;
        w.resize(row.size);
        w.show();
        s.r->StartSoundCard(-1, 1);
        ASSERT_TRUE(s.r->isStandingIn());
        auto* label = w.findChild<QLabel*>("lblAudioInput");
        ASSERT_TRUE(label);
        // The label lies inside the display, and its text, wrapped in the
        // label's font, inside the label.
        EXPECT_TRUE(w.rect().contains(label->geometry()))
            << label->geometry().width() << "x" << label->geometry().height();
        const QRect inside = label->contentsRect();
        const QRect need = QFontMetrics(label->font())
                               .boundingRect(QRect(0, 0, inside.width(), 1 << 20), Qt::TextWordWrap,
                                             label->text());
        EXPECT_LE(need.width(), inside.width());
        EXPECT_LE(need.height(), inside.height());
        EXPECT_TRUE(label->font().bold());
        const std::string shown = label->text().toStdString();
        EXPECT_EQ(label->text().left(8), w.inputCaption().left(8)) << shown;
        if (row.endShown) {
            EXPECT_TRUE(label->text().endsWith("- not real signals")) << shown;
            if (row.choice.startsWith("WAV"))
                EXPECT_TRUE(label->text().contains("/beacons-2024-06-01.wav: cannot be opened"))
                    << shown;
            else
                EXPECT_EQ(label->text(), w.inputCaption());
        } else {
            EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << shown;
        }
        // Drawn in the warning colour.
        const QImage shot = w.grab().toImage();
        const QRgb banner = shot.pixel(label->geometry().left() + 1, label->geometry().top() + 1);
        EXPECT_GT(qRed(banner), 150);
        EXPECT_LT(qGreen(banner), 40);
        if (!shots.isEmpty())
            shot.save(QDir(shots).filePath(QString::fromLatin1(row.name) + ".png"));
    }
}

TEST(AudioInputDialog, ListsInputsByNamePlusTheSimulatedReceiver) {
    AudioInputDialog dlg(QStringLiteral("Line B"),
                         {QStringLiteral("Mic A"), QStringLiteral("Line B")});
    QListWidget* list = dlg.list();
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    EXPECT_TRUE(texts.contains("Mic A"));
    EXPECT_TRUE(texts.contains("Line B"));
    EXPECT_TRUE(texts.contains("Simulated receiver"));
    EXPECT_TRUE(texts.first().startsWith("System default input"));
    EXPECT_EQ(dlg.choice(), "Line B");
    list->setCurrentRow(texts.indexOf("Simulated receiver"));
    EXPECT_EQ(dlg.choice(), "Simulated receiver");
    list->setCurrentRow(0);
    EXPECT_EQ(dlg.choice(), QString());
}

TEST(AudioInputDialog, WithoutInputsTheSimulatedReceiverIsPreselected) {
    AudioInputDialog dlg{QString(), QStringList()};
    EXPECT_EQ(dlg.choice(), "Simulated receiver");
    auto* note = dlg.findChild<QLabel*>("lblNoInput");
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->text().contains("no audio input"));
}

TEST(AudioInputDialog, AStoredInputThatIsAbsentStaysTheChoice) {
    AudioInputDialog dlg(QStringLiteral("Gone Device"), {QStringLiteral("Mic A")});
    EXPECT_EQ(dlg.choice(), "Gone Device");
    AudioInputDialog wav(QStringLiteral("WAV file:/data/rec.wav"), {QStringLiteral("Mic A")});
    EXPECT_EQ(wav.choice(), "WAV file:/data/rec.wav");
}
