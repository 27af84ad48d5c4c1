// The radio setup dialog's controls, Restore, Go and Save, over a recording link.

#include "Frames.h"
#include "RadioDispatch.h"
#include "RecordingSerialLink.h"
#include "SettingsStore.h"
#include "frmRadioSetup.h"

#include <QAction>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

namespace beacons {
namespace {

QString selectedText(const QListWidget* list) {
    const QList<QListWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}

void selectEntry(QListWidget* list, const QString& text) {
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    list->setCurrentItem(found.first(), QItemSelectionModel::ClearAndSelect);
}

class RadioSetup : public testing::Test {
protected:
    // Stored settings of a station with a Ten-Tec on COM3 at 9600 baud.
    void storeTenTecOnCom3() {
        store.setValue("Properties", "COMPort", " 3");
        store.setValue("Properties", "RadioSettings", "9600,N,8,1");
        currentRadio = kRadioTenTec;
    }

    frmRadioSetup& create() {
        auto recording = std::make_unique<RecordingSerialLink>();
        recording->refusal = refusal;
        link = recording.get();
        dialog = std::make_unique<frmRadioSetup>(
            store, currentRadio, [this](const QString& page) { helpPages.append(page); },
            std::move(recording), nullptr, [this](const QString& text) { warnings.append(text); });
        return *dialog;
    }

    MemorySettingsStore store;
    int16_t currentRadio = kRadioYaesu;
    QString refusal;
    QStringList warnings;
    QStringList helpPages;
    RecordingSerialLink* link = nullptr;
    std::unique_ptr<frmRadioSetup> dialog;
};

TEST_F(RadioSetup, WindowIsTheOuterFramePlusItsMargins) {
    frmRadioSetup& d = create();
    EXPECT_EQ(d.size(), QSize((4215 + 360) / 15, (3855 + 720) / 15));
    EXPECT_EQ(d.windowTitle(), "Radio Setup");
    EXPECT_EQ(d.lstCOMport->count(), 11);
    EXPECT_EQ(d.lstCOMport->item(0)->text(), "OFF");
    EXPECT_EQ(d.lstCOMport->item(10)->text(), "COM10");
    EXPECT_EQ(d.lstBaudRates->item(0)->text(), "57600");
    EXPECT_EQ(d.lstBaudRates->item(6)->text(), "1200");
}

TEST_F(RadioSetup, EmptyStoreSelectsYaesuAndOpensNothing) {
    frmRadioSetup& d = create();
    EXPECT_TRUE(d.optRadio[kRadioYaesu]->isChecked());
    EXPECT_EQ(selectedText(d.lstBaudRates), QString());
    EXPECT_EQ(selectedText(d.lstCOMport), QString());
    EXPECT_EQ(d.RadioSettings, QString());
    EXPECT_EQ(d.mebRadioAddress->text(), QString());
    EXPECT_EQ(link->openAttempts, 0);
    EXPECT_FALSE(link->PortOpen());
    EXPECT_TRUE(warnings.isEmpty());
}

TEST_F(RadioSetup, RestoreSelectsStoredSpeedAndPortThenOpensAndSetsUsb) {
    storeTenTecOnCom3();
    frmRadioSetup& d = create();
    EXPECT_EQ(selectedText(d.lstBaudRates), "9600");
    EXPECT_EQ(selectedText(d.lstCOMport), "COM3");
    EXPECT_TRUE(d.optRadio[kRadioTenTec]->isChecked());
    EXPECT_EQ(link->openedPort, 3);
    EXPECT_EQ(link->openedSettings, "9600,N,8,1");
    EXPECT_EQ(d.ourCOMport, 3);
    EXPECT_EQ(framesToText(link->writes), "FE FE 04 E0 06 01 FD");
    EXPECT_TRUE(warnings.isEmpty());
}

TEST_F(RadioSetup, StoredSpeedNotInTheListIsUsedUnchanged) {
    storeTenTecOnCom3();
    store.setValue("Properties", "RadioSettings", "115200,N,8,1");
    frmRadioSetup& d = create();
    EXPECT_EQ(selectedText(d.lstBaudRates), QString());
    EXPECT_EQ(d.RadioSettings, "115200,N,8,1");
    EXPECT_EQ(link->openedSettings, "115200,N,8,1");
}

struct VisibilityCase {
    const char* name;
    int16_t radio;
    bool speedShown;
    bool addressShown;
    bool kachinaShown;
    friend void PrintTo(const VisibilityCase& c, std::ostream* os) { *os << c.name; }
};

const VisibilityCase kVisibilityCases[] = {
    {"yaesu", kRadioYaesu, true, false, false},     {"icom", kRadioIcom, true, true, false},
    {"tenTec", kRadioTenTec, true, false, false},   {"kenwood", kRadioKenwood, true, false, false},
    {"kachina", kRadioKachina, false, false, true},
};

class RadioChoice : public RadioSetup, public testing::WithParamInterface<VisibilityCase> {};

TEST_P(RadioChoice, ShowsAndHidesControlsAndLeavesThePortAlone) {
    const VisibilityCase& c = GetParam();
    storeTenTecOnCom3();
    currentRadio = c.radio == kRadioYaesu ? kRadioKenwood : kRadioYaesu;
    frmRadioSetup& d = create();
    const int opens = link->openAttempts;
    link->writes.clear();

    d.optRadio[c.radio]->click();

    EXPECT_EQ(currentRadio, c.radio);
    EXPECT_EQ(!d.lblBaudRate->isHidden(), c.speedShown);
    EXPECT_EQ(!d.lstBaudRates->isHidden(), c.speedShown);
    EXPECT_EQ(!d.lblIcomAddress->isHidden(), c.addressShown);
    EXPECT_EQ(!d.mebRadioAddress->isHidden(), c.addressShown);
    EXPECT_EQ(!d.fraVolume->isHidden(), c.kachinaShown);
    EXPECT_EQ(!d.fraBW->isHidden(), c.kachinaShown);
    EXPECT_FALSE(d.lstCOMport->isHidden());
    EXPECT_EQ(link->openAttempts, opens);
    EXPECT_TRUE(link->PortOpen());
    EXPECT_TRUE(link->writes.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Makes, RadioChoice, testing::ValuesIn(kVisibilityCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RadioSetup, StoredRadioIndexOutOfRangeSelectsNoMake) {
    currentRadio = 7;
    frmRadioSetup& d = create();
    for (QRadioButton* option : d.optRadio)
        EXPECT_FALSE(option->isChecked());
    EXPECT_EQ(currentRadio, 7);
    EXPECT_TRUE(d.mebRadioAddress->isHidden());
    EXPECT_TRUE(d.fraVolume->isHidden());
}

TEST_F(RadioSetup, SpeedChoiceSetsRadioSettingsForTheNextGo) {
    storeTenTecOnCom3();
    frmRadioSetup& d = create();
    selectEntry(d.lstBaudRates, "4800");
    EXPECT_EQ(d.RadioSettings, "4800,N,8,1");
    EXPECT_EQ(link->openedSettings, "9600,N,8,1");
    d.optRadio[kRadioKachina]->click(); // hides the list; the speed stays in force
    d.cmdGo->click();
    EXPECT_EQ(link->openedSettings, "4800,N,8,1");
}

struct GoCase {
    const char* name;
    int16_t radio;
    const char* address;
    const char* writes;
    friend void PrintTo(const GoCase& c, std::ostream* os) { *os << c.name; }
};

const GoCase kGoCases[] = {
    {"yaesu", kRadioYaesu, "58", ""},
    // The mode frame reads the address as hexadecimal, as the frequency frame does, so
    // that both reach the same radio.
    {"icomHexAddress", kRadioIcom, "58", "FE FE 58 E0 06 01 FD"},
    {"icomHexLetters", kRadioIcom, "5C", "FE FE 5C E0 06 01 FD"},
    {"tenTec", kRadioTenTec, "58", "FE FE 04 E0 06 01 FD"},
    {"kenwood", kRadioKenwood, "58", ""},
    {"kachina", kRadioKachina, "58", ""},
};

class GoAction : public RadioSetup, public testing::WithParamInterface<GoCase> {};

TEST_P(GoAction, ReopensAndWritesTheModeFrameOnlyForCiv) {
    const GoCase& c = GetParam();
    storeTenTecOnCom3();
    frmRadioSetup& d = create();
    d.optRadio[c.radio]->click();
    d.mebRadioAddress->setText(QString::fromLatin1(c.address));
    selectEntry(d.lstCOMport, "COM5");
    link->writes.clear();

    d.cmdGo->click();

    EXPECT_EQ(link->closes, 1);
    EXPECT_EQ(link->openedPort, 5);
    EXPECT_EQ(d.ourCOMport, 5);
    EXPECT_EQ(d.ourRadioAddress, QString::fromLatin1(c.address));
    EXPECT_EQ(framesToText(link->writes), framesToText(framesFromText(c.writes)));
}

INSTANTIATE_TEST_SUITE_P(Makes, GoAction, testing::ValuesIn(kGoCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RadioSetup, FailedOpenWarnsKeepsPortNumberAndWritesNothing) {
    storeTenTecOnCom3();
    refusal = "COM3 (/dev/ttyUSB2): Permission denied";
    frmRadioSetup& d = create();
    EXPECT_EQ(warnings, QStringList{refusal});
    EXPECT_FALSE(link->PortOpen());
    EXPECT_EQ(d.ourCOMport, 3);
    EXPECT_TRUE(link->writes.isEmpty());
}

TEST_F(RadioSetup, GoWithoutSelectedPortDoesNothing) {
    frmRadioSetup& d = create();
    d.mebRadioAddress->setText("5C");
    d.cmdGo->click();
    EXPECT_EQ(link->openAttempts, 0);
    EXPECT_EQ(d.ourRadioAddress, "5C"); // step 1 still takes the box's text
    EXPECT_TRUE(warnings.isEmpty());
}

struct AddressEntryCase {
    const char* name;
    const char* typed;
    const char* kept;
    bool warned;
    friend void PrintTo(const AddressEntryCase& c, std::ostream* os) { *os << c.name; }
};

const AddressEntryCase kAddressEntryCases[] = {
    {"decimalLooking", "58", "58", false},
    {"hexStaysAsTyped", "5C", "5C", false},
    {"empty", "", "", false},
    {"aboveFFRefused", "100", "6E", true},
};

class AddressEnter : public RadioSetup, public testing::WithParamInterface<AddressEntryCase> {};

TEST_P(AddressEnter, TakesTheTypedAddressUnlessAboveFF) {
    const AddressEntryCase& c = GetParam();
    store.setValue("Properties", "RadioAddress", "6E");
    currentRadio = kRadioIcom;
    frmRadioSetup& d = create();
    d.mebRadioAddress->setText(QString::fromLatin1(c.typed));
    QTest::keyClick(d.mebRadioAddress, Qt::Key_Return);
    EXPECT_EQ(d.ourRadioAddress, QString::fromLatin1(c.kept));
    EXPECT_EQ(d.mebRadioAddress->text(), QString::fromLatin1(c.typed));
    EXPECT_EQ(warnings.size(), c.warned ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Texts, AddressEnter, testing::ValuesIn(kAddressEntryCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RadioSetup, StoredAddressAboveFFIsRefusedOnceAndNotStoredAgain) {
    storeTenTecOnCom3();
    currentRadio = kRadioIcom;
    store.setValue("Properties", "RadioAddress", "1A0");
    frmRadioSetup& d = create();
    EXPECT_EQ(warnings.size(), 1);
    EXPECT_EQ(d.ourRadioAddress, QString());
    EXPECT_EQ(framesToText(link->writes), "FE FE 00 E0 06 01 FD");
    d.close();
    EXPECT_EQ(store.value("Properties", "RadioAddress"), QString());
}

TEST_F(RadioSetup, CloseBoxStoresSettingsClosesThePortAndDiscards) {
    storeTenTecOnCom3();
    currentRadio = kRadioIcom;
    frmRadioSetup& d = create();
    selectEntry(d.lstBaudRates, "19200");
    d.mebRadioAddress->setText("5C");
    QTest::keyClick(d.mebRadioAddress, Qt::Key_Enter);
    QSignalSpy discarded(&d, &SetupDialog::discarded);
    d.show();

    d.close();

    EXPECT_EQ(discarded.count(), 1);
    EXPECT_FALSE(link->PortOpen());
    EXPECT_EQ(store.value("Properties", "COMPort"), " 3");
    EXPECT_EQ(store.value("Properties", "RadioSettings"), "19200,N,8,1");
    EXPECT_EQ(store.value("Properties", "RadioAddress"), "5C");
}

TEST_F(RadioSetup, ExitHidesKeepsThePortOpenAndStoresNothing) {
    storeTenTecOnCom3();
    frmRadioSetup& d = create();
    d.show();
    selectEntry(d.lstBaudRates, "1200");
    d.mnuRadioSettingsExit->trigger();
    EXPECT_TRUE(d.isHidden());
    EXPECT_TRUE(link->PortOpen());
    EXPECT_EQ(store.value("Properties", "RadioSettings"), "9600,N,8,1");
}

TEST_F(RadioSetup, KachinaControlsSendWhileOpenOnly) {
    storeTenTecOnCom3();
    currentRadio = kRadioKachina;
    frmRadioSetup& d = create();
    EXPECT_EQ(d.sldKachinaVolume->value(), 0);
    EXPECT_FALSE(d.optWide->isChecked() || d.optNarrow->isChecked());
    EXPECT_TRUE(link->writes.isEmpty()); // nothing at open

    d.sldKachinaVolume->setValue(50);
    d.optWide->click();
    d.optNarrow->click();
    EXPECT_EQ(framesToText(link->writes), "02 56 32 03|02 42 01 03|02 42 07 03");

    link->setPortOpen(false);
    link->writes.clear();
    d.sldKachinaVolume->setValue(99);
    d.optWide->click();
    EXPECT_TRUE(link->writes.isEmpty());
}

TEST_F(RadioSetup, HelpButtonOpensTheSelectedMakesPage) {
    frmRadioSetup& d = create();
    const std::pair<int16_t, const char*> pages[] = {
        {kRadioYaesu, "YaesuTabHelp.htm"},     {kRadioIcom, "IcomTabHelp.htm"},
        {kRadioTenTec, "TenTecTabHelp.htm"},   {kRadioKenwood, "Welcome.htm"},
        {kRadioKachina, "KachinaTabHelp.htm"},
    };
    for (const auto& [radio, page] : pages) {
        d.optRadio[radio]->click();
        d.cmdRadioHelp->click();
        EXPECT_EQ(helpPages.last(), QString::fromLatin1(page));
    }
}

TEST_F(RadioSetup, LinkLostUnderWayWarnsAfterTheWriterReturns) {
    storeTenTecOnCom3();
    create();
    link->loseDevice("COM3 (/dev/ttyUSB2): Input/output error");
    EXPECT_TRUE(warnings.isEmpty()); // not inside the failing write
    QCoreApplication::processEvents();
    EXPECT_EQ(warnings, QStringList{"COM3 (/dev/ttyUSB2): Input/output error"});
}

} // namespace
} // namespace beacons
