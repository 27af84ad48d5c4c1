// The station dialog and the station's values: locator restore and store, the
// locator mask, the centre frequency told to every part that reads it, and
// Enter recomputing the distance tables through the real signal library.

#include "BeaconTables.h"
#include "GridStuff.h"
#include "SettingsStore.h"
#include "StationSettings.h"
#include "frmStation.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace beacons {
namespace {

const QString kSection = QStringLiteral("Properties");

class StationDialogTest : public ::testing::Test {
protected:
    // A dialog on the station's values, which are read from the store when
    // first needed (the program's start).
    std::unique_ptr<frmStation> makeDialog(std::function<void()> onEnter = {}) {
        if (!station) {
            station = std::make_unique<Station>(store);
            QObject::connect(station.get(), &Station::changed,
                             [this](const StationSettings& s) { told.push_back(s); });
        }
        return std::make_unique<frmStation>(*station, std::move(onEnter));
    }
    // The program starts again: the values are read from the store anew.
    void restart() { station.reset(); }

    MemorySettingsStore store;
    std::unique_ptr<Station> station;
    std::vector<StationSettings> told; // every change the station announced
};

TEST_F(StationDialogTest, FirstStartWithNothingStored) {
    auto dialog = makeDialog();
    EXPECT_EQ(dialog->mebGrid->text(), QStringLiteral("CM87xh"));
    EXPECT_EQ(dialog->mebGrid->selectedText(), QStringLiteral("CM87xh"));
    EXPECT_EQ(dialog->audioCenter(), 800);
    EXPECT_EQ(dialog->fraAudioFreq->title(), QStringLiteral("Displaying 800Hz +/- 250 Hz"));
    EXPECT_EQ(station->audioCentreHz(), 800);
    EXPECT_FALSE(station->locatorStored());
    EXPECT_TRUE(told.empty()); // showing the values changes none
    EXPECT_FALSE(dialog->isVisible());
    // Closed untouched: the default nobody chose is not stored, so the next
    // start still asks for the station's own.
    dialog->closeAndDiscard();
    EXPECT_EQ(store.value(kSection, QStringLiteral("Grid"), QStringLiteral("none")), "none");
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
        restart();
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
    EXPECT_EQ(station->locator(), QStringLiteral("FN3")); // every part reads what is typed
    dialog->closeAndDiscard();
    EXPECT_EQ(store.value(kSection, QStringLiteral("Grid")), QStringLiteral("FN3"));
    EXPECT_FALSE(station->locatorStored()); // incomplete: still no locator of the station's
    // The next start replaces it.
    restart();
    EXPECT_EQ(makeDialog()->grid(), QStringLiteral("CM87xh"));
}

TEST_F(StationDialogTest, SliderSetsCaptionAndTellsTheCentre) {
    struct Row {
        int hz;
        const char* caption;
    };
    const Row rows[] = {
        {300, "Displaying 300Hz +/- 250 Hz"},
        {1000, "Displaying 1000Hz +/- 250 Hz"},
        {800, "Displaying 800Hz +/- 250 Hz"},
    };
    auto dialog = makeDialog();
    for (const Row& row : rows) {
        dialog->sldAudioCenter->setValue(row.hz);
        EXPECT_EQ(dialog->fraAudioFreq->title(), QString::fromLatin1(row.caption)) << row.hz;
        EXPECT_EQ(displayingText(row.hz), QString::fromLatin1(row.caption));
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told.back().audioCentreHz, row.hz);
    }
    // Range 300..1000: nothing outside reaches the station's values, set by
    // the slider or by any other part.
    dialog->sldAudioCenter->setValue(1200);
    EXPECT_EQ(station->audioCentreHz(), 1000);
    dialog->sldAudioCenter->setValue(100);
    EXPECT_EQ(station->audioCentreHz(), 300);
    station->setAudioCentre(5000);
    EXPECT_EQ(station->audioCentreHz(), 1000);
    EXPECT_EQ(dialog->sldAudioCenter->value(), 1000); // the dialog shows a change made elsewhere
    EXPECT_EQ(dialog->fraAudioFreq->title(), QStringLiteral("Displaying 1000Hz +/- 250 Hz"));
}

TEST_F(StationDialogTest, StackedVisitsAreKeptAtOnceWithinTwoToEight) {
    // What the store holds at start, what the spin box then shows, and what
    // a few Up presses leave in the station and the store.
    struct Row {
        const char* stored; // nullptr: nothing
        int shown;
        int ups;
        int after;
    };
    const Row rows[] = {
        {nullptr, 4, 1, 5}, {"7", 7, 3, 8}, {"2", 2, 0, 2}, {"12", 8, 1, 8}, {"many", 4, 2, 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored ? row.stored : "nothing");
        store = MemorySettingsStore();
        if (row.stored)
            store.setValue(kSection, QStringLiteral("StackVisits"),
                           QString::fromLatin1(row.stored));
        restart();
        auto dialog = makeDialog();
        EXPECT_EQ(dialog->spnStackVisits->value(), row.shown);
        EXPECT_EQ(station->stackVisits(), row.shown);
        for (int i = 0; i < row.ups; ++i)
            QTest::keyClick(dialog->spnStackVisits, Qt::Key_Up);
        EXPECT_EQ(station->stackVisits(), row.after);
        if (row.after != row.shown) {
            EXPECT_EQ(store.value(kSection, QStringLiteral("StackVisits")),
                      QString::number(row.after));
        }
        restart();
        EXPECT_EQ(makeDialog()->spnStackVisits->value(), row.after);
    }
}

TEST_F(StationDialogTest, ArrowKeysStepOneHertzPageKeysOneHundred) {
    auto dialog = makeDialog();
    QTest::keyClick(dialog->sldAudioCenter, Qt::Key_Right);
    EXPECT_EQ(dialog->audioCenter(), 801);
    QTest::keyClick(dialog->sldAudioCenter, Qt::Key_PageUp);
    EXPECT_EQ(dialog->audioCenter(), 901);
    EXPECT_EQ(station->audioCentreHz(), 901);
}

TEST_F(StationDialogTest, ExitHidesAndKeepsValuesCloseBoxStoresAndDiscards) {
    store.setValue(kSection, QStringLiteral("Grid"), QStringLiteral("FN30as"));
    makeDialog();
    DialogOnFirstUse<frmStation> holder(
        [this] { return new frmStation(*station, std::function<void()>{}); });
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
    // The values outlive the dialog: the centre chosen stays in use.
    EXPECT_EQ(second->audioCenter(), 1000);
    EXPECT_EQ(second->sldAudioCenter->value(), 1000);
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
