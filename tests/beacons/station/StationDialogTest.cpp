// The station dialog: locator restore and store, the locator mask, the centre
// frequency applied to the spectrum component, and Enter recomputing the
// distance tables through the real signal library.

#include "BeaconTables.h"
#include "GridStuff.h"
#include "SettingsStore.h"
#include "WinPSKX.h"
#include "frmStation.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace beacons {
namespace {

const QString kSection = QStringLiteral("Properties");

// Records what the dialog hands the component.
class RecordingSpectrum : public WinPSKX {
public:
    void setAnalyzerCenterFreq(int32_t hz) override { centre = hz; }
    int32_t AnalyzerCenterFreq() const override { return centre; }
    void SetDisplaySpan(int32_t lowerHz, int32_t upperHz) override {
        spans.emplace_back(lowerHz, upperHz);
    }
    void setToolTipText(const QString& text) override { toolTip = text; }

    int32_t centre = 0;
    std::vector<std::pair<int32_t, int32_t>> spans;
    QString toolTip;
};

class StationDialogTest : public ::testing::Test {
protected:
    std::unique_ptr<frmStation> makeDialog(std::function<void()> onEnter = {}) {
        return std::make_unique<frmStation>(store, &spectrum, std::move(onEnter));
    }

    MemorySettingsStore store;
    RecordingSpectrum spectrum;
};

TEST_F(StationDialogTest, FirstStartWithNothingStored) {
    auto dialog = makeDialog();
    EXPECT_EQ(dialog->mebGrid->text(), QStringLiteral("CM87xh"));
    EXPECT_EQ(dialog->mebGrid->selectedText(), QStringLiteral("CM87xh"));
    EXPECT_EQ(dialog->audioCenter(), 800);
    EXPECT_EQ(dialog->fraAudioFreq->title(), QStringLiteral("Displaying 800Hz +/- 250 Hz"));
    EXPECT_EQ(spectrum.toolTip, QStringLiteral("Displaying 800Hz +/- 250 Hz"));
    EXPECT_EQ(spectrum.centre, 800);
    ASSERT_FALSE(spectrum.spans.empty());
    EXPECT_EQ(spectrum.spans.back(), std::make_pair(550, 1050));
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(StationDialogTest, StoredLocatorIsShownOnlyWhenSixCharactersLong) {
    struct Row {
        const char* name;
        const char* stored;
        const char* shown;
    };
    const Row rows[] = {
        {"six characters", "FN30as", "FN30as"},
        {"case kept", "fn30AS", "fn30AS"},
        {"four characters", "FN30", "CM87xh"},
        {"too long", "FN30asx", "CM87xh"},
        {"six, but not a locator shape", "FN3?as", "CM87xh"},
    };
    for (const Row& row : rows) {
        store.setValue(kSection, QStringLiteral("Grid"), QString::fromLatin1(row.stored));
        auto dialog = makeDialog();
        EXPECT_EQ(dialog->grid(), QString::fromLatin1(row.shown)) << row.name;
        // Closing stores what the field shows, so a replaced value is stored replaced.
        dialog->closeAndDiscard();
        EXPECT_EQ(store.value(kSection, QStringLiteral("Grid")), QString::fromLatin1(row.shown))
            << row.name;
    }
}

TEST_F(StationDialogTest, MaskTakesLettersOrDigitsAroundTwoDigits) {
    struct Row {
        const char* name;
        const char* typed;
        const char* text;
        const char* shown;
    };
    const Row rows[] = {
        {"full locator", "JO65ha", "JO65ha", "JO65ha"},
        {"digits in letter places", "123456", "123456", "123456"},
        {"incomplete", "FN3", "FN3", "FN3___"},
        {"letter refused in a digit place", "FNx30as", "FN30as", "FN30as"},
        {"punctuation refused", "F-N30as", "FN30as", "FN30as"},
    };
    for (const Row& row : rows) {
        auto dialog = makeDialog();
        dialog->mebGrid->clear();
        dialog->mebGrid->setCursorPosition(0);
        QTest::keyClicks(dialog->mebGrid, QString::fromLatin1(row.typed));
        EXPECT_EQ(dialog->mebGrid->text(), QString::fromLatin1(row.text)) << row.name;
        EXPECT_EQ(dialog->mebGrid->displayText(), QString::fromLatin1(row.shown)) << row.name;
    }
}

TEST_F(StationDialogTest, IncompleteLocatorIsStoredAsTyped) {
    auto dialog = makeDialog();
    dialog->mebGrid->clear();
    dialog->mebGrid->setCursorPosition(0);
    QTest::keyClicks(dialog->mebGrid, QStringLiteral("FN3"));
    dialog->closeAndDiscard();
    EXPECT_EQ(store.value(kSection, QStringLiteral("Grid")), QStringLiteral("FN3"));
    // The next creation replaces it.
    EXPECT_EQ(makeDialog()->grid(), QStringLiteral("CM87xh"));
}

TEST_F(StationDialogTest, SliderSetsCaptionTooltipAndSpan) {
    struct Row {
        int hz;
        const char* caption;
        std::pair<int32_t, int32_t> span;
    };
    const Row rows[] = {
        {300, "Displaying 300Hz +/- 250 Hz", {50, 550}},
        {1000, "Displaying 1000Hz +/- 250 Hz", {750, 1250}},
        {800, "Displaying 800Hz +/- 250 Hz", {550, 1050}},
    };
    auto dialog = makeDialog();
    for (const Row& row : rows) {
        dialog->sldAudioCenter->setValue(row.hz);
        EXPECT_EQ(dialog->fraAudioFreq->title(), QString::fromLatin1(row.caption)) << row.hz;
        EXPECT_EQ(spectrum.toolTip, QString::fromLatin1(row.caption)) << row.hz;
        EXPECT_EQ(spectrum.centre, row.hz);
        EXPECT_EQ(spectrum.spans.back(), row.span) << row.hz;
    }
    // Range 300..1000: nothing outside reaches the component.
    dialog->sldAudioCenter->setValue(1200);
    EXPECT_EQ(spectrum.centre, 1000);
    dialog->sldAudioCenter->setValue(100);
    EXPECT_EQ(spectrum.centre, 300);
}

TEST_F(StationDialogTest, ArrowKeysStepOneHertzPageKeysOneHundred) {
    auto dialog = makeDialog();
    QTest::keyClick(dialog->sldAudioCenter, Qt::Key_Right);
    EXPECT_EQ(dialog->audioCenter(), 801);
    QTest::keyClick(dialog->sldAudioCenter, Qt::Key_PageUp);
    EXPECT_EQ(dialog->audioCenter(), 901);
    EXPECT_EQ(spectrum.centre, 901);
}

TEST_F(StationDialogTest, WithoutSpectrumComponentOnlyTheCaptionFollows) {
    frmStation dialog(store, nullptr, {});
    dialog.sldAudioCenter->setValue(1000);
    EXPECT_EQ(dialog.fraAudioFreq->title(), QStringLiteral("Displaying 1000Hz +/- 250 Hz"));
}

TEST_F(StationDialogTest, ExitHidesAndKeepsValuesCloseBoxStoresAndDiscards) {
    store.setValue(kSection, QStringLiteral("Grid"), QStringLiteral("FN30as"));
    DialogOnFirstUse<frmStation> holder(
        [this] { return new frmStation(store, &spectrum, std::function<void()>{}); });
    frmStation* first = holder.get();
    first->show();
    first->sldAudioCenter->setValue(1000);
    first->mebGrid->setText(QStringLiteral("JO65ha"));
    first->mnuExit->trigger();
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(holder.get(), first);
    EXPECT_EQ(first->audioCenter(), 1000);
    EXPECT_EQ(first->grid(), QStringLiteral("JO65ha"));
    EXPECT_EQ(store.value(kSection, QStringLiteral("Grid")), QStringLiteral("FN30as"));

    first->show();
    first->close(); // the close box
    EXPECT_EQ(store.value(kSection, QStringLiteral("Grid")), QStringLiteral("JO65ha"));
    frmStation* second = holder.get();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->audioCenter(), 800);
    EXPECT_EQ(second->grid(), QStringLiteral("JO65ha"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Enter in the locator field runs the distance recomputation, here wired as the
// main window wires it, through the real library.
class StationEnterTest : public StationDialogTest {
protected:
    void SetUp() override {
        tables.fill();
        dialog = makeDialog([this] {
            ++recomputations;
            populateDistBearingRevBearing(dialog->grid(), loader, tables);
        });
        ASSERT_TRUE(populateDistBearingRevBearing(dialog->grid(), loader, tables));
    }
    void retype(const char* text) {
        dialog->mebGrid->clear();
        dialog->mebGrid->setCursorPosition(0);
        QTest::keyClicks(dialog->mebGrid, QString::fromLatin1(text));
    }

    KeyloomLoader loader;
    BeaconTables tables;
    std::unique_ptr<frmStation> dialog;
    int recomputations = 0;
};

TEST_F(StationEnterTest, EnterRecomputesTypingAloneDoesNot) {
    ASSERT_EQ(tables.beaconDistKm[0], 4112);
    retype("FN30as"); // 4U1UN's own locator
    EXPECT_EQ(recomputations, 0);
    EXPECT_EQ(tables.beaconDistKm[0], 4112);

    QTest::keyClick(dialog->mebGrid, Qt::Key_Return);
    EXPECT_EQ(recomputations, 1);
    EXPECT_EQ(tables.beaconDistKm[0], 0);
    EXPECT_NE(tables.beaconDistKm[1], 0);

    // The keypad's Enter key does the same.
    retype("CM87xh");
    QTest::keyClick(dialog->mebGrid, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(recomputations, 2);
    EXPECT_EQ(tables.beaconDistKm[0], 4112);
}

TEST_F(StationEnterTest, EnterOnAnIncompleteLocatorGivesZeros) {
    retype("CM8");
    QTest::keyClick(dialog->mebGrid, Qt::Key_Return);
    EXPECT_EQ(recomputations, 1);
    for (int i = 0; i < kBeaconCount; ++i)
        EXPECT_EQ(tables.beaconDistKm[i], 0) << kBeacons[i].call;
}

} // namespace
} // namespace beacons

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
