// The radio setup dialog's controls and the radio control's Restore, Go and Save, over a
// recording link.

#include "Frames.h"
#include "HamlibRotator.h"
#include "RadioControl.h"
#include "RadioDispatch.h"
#include "RecordingSerialLink.h"
#include "SettingsStore.h"
#include "frmRadioSetup.h"

#include "Widgets.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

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
        radio = std::make_unique<RadioControl>(store, std::move(recording));
        radio->setCurrentRadio(currentRadio);
        radio->setWarningHook([this](const QString& text) { warnings.append(text); });
        QObject::connect(radio.get(), &RadioControl::failed,
                         [this](const QString& text) { underWay.append(text); });
        connect();
        dialog = std::make_unique<frmRadioSetup>(
            *radio, nullptr, [this](const QString& page) { helpPages.append(page); });
        return *dialog;
    }

    // Status strip messages of the radio control.
    void connect() {
        QObject::connect(radio.get(), &RadioControl::message,
                         [this](const QString& text, int) { messages.append(text); });
    }

    MemorySettingsStore store;
    int16_t currentRadio = kRadioYaesu;
    std::unique_ptr<RadioControl> radio;
    QStringList messages;
    QString refusal;
    QStringList warnings; // boxes the user met while acting
    QStringList underWay; // failures told by signal, met under way
    QStringList helpPages;
    RecordingSerialLink* link = nullptr;
    std::unique_ptr<frmRadioSetup> dialog;
};

TEST_F(RadioSetup, WindowIsTheOuterFramePlusItsMargins) {
    frmRadioSetup& d = create();
    // The outer frame holds the serial makes' settings, the Hamlib radio and the rotator.
    EXPECT_EQ(d.size(), QSize((8175 + 360) / 15, (5670 + 720) / 15));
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
    EXPECT_EQ(radio->RadioSettings, QString());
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
    EXPECT_EQ(radio->ourCOMport, 3);
    EXPECT_EQ(framesToText(link->writes), "FE FE 04 E0 06 01 FD");
    EXPECT_TRUE(warnings.isEmpty());
}

TEST_F(RadioSetup, StoredSpeedNotInTheListIsUsedUnchanged) {
    storeTenTecOnCom3();
    store.setValue("Properties", "RadioSettings", "115200,N,8,1");
    frmRadioSetup& d = create();
    EXPECT_EQ(selectedText(d.lstBaudRates), QString());
    EXPECT_EQ(radio->RadioSettings, "115200,N,8,1");
    EXPECT_EQ(link->openedSettings, "115200,N,8,1");
}

struct VisibilityCase {
    const char* name;
    int16_t radio;
    bool speedShown;
    bool addressShown;
    bool kachinaShown;
    bool portShown;
    bool hamlibEnabled;
    friend void PrintTo(const VisibilityCase& c, std::ostream* os) { *os << c.name; }
};

const VisibilityCase kVisibilityCases[] = {
    {"yaesu", kRadioYaesu, true, false, false, true, false},
    {"icom", kRadioIcom, true, true, false, true, false},
    {"tenTec", kRadioTenTec, true, false, false, true, false},
    {"kenwood", kRadioKenwood, true, false, false, true, false},
    {"kachina", kRadioKachina, false, false, true, true, false},
    {"hamlib", kRadioHamlib, false, false, false, false, true},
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

    EXPECT_EQ(radio->currentRadio(), c.radio);
    EXPECT_EQ(!d.lblBaudRate->isHidden(), c.speedShown);
    EXPECT_EQ(!d.lstBaudRates->isHidden(), c.speedShown);
    EXPECT_EQ(!d.lblIcomAddress->isHidden(), c.addressShown);
    EXPECT_EQ(!d.mebRadioAddress->isHidden(), c.addressShown);
    EXPECT_EQ(!d.fraVolume->isHidden(), c.kachinaShown);
    EXPECT_EQ(!d.fraBW->isHidden(), c.kachinaShown);
    EXPECT_EQ(!d.lstCOMport->isHidden(), c.portShown);
    EXPECT_EQ(d.fraHamlib->isEnabled(), c.hamlibEnabled);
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
    EXPECT_EQ(radio->currentRadio(), 7);
    EXPECT_TRUE(d.mebRadioAddress->isHidden());
    EXPECT_TRUE(d.fraVolume->isHidden());
}

TEST_F(RadioSetup, SpeedChoiceSetsRadioSettingsForTheNextGo) {
    storeTenTecOnCom3();
    frmRadioSetup& d = create();
    selectEntry(d.lstBaudRates, "4800");
    EXPECT_EQ(radio->RadioSettings, "4800,N,8,1");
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
    EXPECT_EQ(radio->ourCOMport, 5);
    EXPECT_EQ(radio->ourRadioAddress, QString::fromLatin1(c.address));
    EXPECT_EQ(framesToText(link->writes), framesToText(framesFromText(c.writes)));
}

INSTANTIATE_TEST_SUITE_P(Makes, GoAction, testing::ValuesIn(kGoCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RadioSetup, FailedOpenWarnsKeepsPortNumberAndWritesNothing) {
    storeTenTecOnCom3();
    refusal = "COM3 (/dev/ttyUSB2): Permission denied";
    create();
    EXPECT_EQ(warnings, QStringList{refusal});
    EXPECT_FALSE(link->PortOpen());
    EXPECT_EQ(radio->ourCOMport, 3);
    EXPECT_TRUE(link->writes.isEmpty());
}

TEST_F(RadioSetup, GoWithoutSelectedPortDoesNothing) {
    frmRadioSetup& d = create();
    d.mebRadioAddress->setText("5C");
    d.cmdGo->click();
    EXPECT_EQ(link->openAttempts, 0);
    EXPECT_EQ(radio->ourRadioAddress, "5C"); // step 1 still takes the box's text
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
    EXPECT_EQ(radio->ourRadioAddress, QString::fromLatin1(c.kept));
    EXPECT_EQ(d.mebRadioAddress->text(), QString::fromLatin1(c.typed));
    EXPECT_EQ(warnings.size(), c.warned ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Texts, AddressEnter, testing::ValuesIn(kAddressEntryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A stored address above FF once became the empty address, and the frames went to 00,
// the broadcast address every radio on the bus obeys.
TEST_F(RadioSetup, StoredAddressAboveFFSendsNothingToTheIcomAndSaysSoOnce) {
    storeTenTecOnCom3();
    currentRadio = kRadioIcom;
    store.setValue("Properties", "RadioAddress", "1A0");
    frmRadioSetup& d = create();
    EXPECT_TRUE(link->PortOpen());
    EXPECT_TRUE(warnings.isEmpty()); // no modal box inside start-up
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("\"1A0\"")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("nothing is sent")) << messages[0].toStdString();
    EXPECT_EQ(d.mebRadioAddress->text(), "1A0");

    radio->tune(14099200);
    radio->tune(10000000);
    EXPECT_TRUE(link->writes.isEmpty()) << framesToText(link->writes);
    EXPECT_EQ(messages.size(), 1);

    // A valid address typed and entered: tuning reaches that radio.
    d.mebRadioAddress->setText("58");
    QTest::keyClick(d.mebRadioAddress, Qt::Key_Return);
    radio->tune(14099200);
    EXPECT_EQ(framesToText(link->writes), "FE FE 58 E0 05|00|92|09|14|00|00|FD");
}

TEST_F(RadioSetup, StoredAddressAboveFFIsKeptAsStored) {
    storeTenTecOnCom3();
    currentRadio = kRadioIcom;
    store.setValue("Properties", "RadioAddress", "1A0");
    frmRadioSetup& d = create();
    d.close();
    EXPECT_EQ(store.value("Properties", "RadioAddress"), "1A0");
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
        {kRadioKachina, "KachinaTabHelp.htm"}, {kRadioHamlib, "HamlibTabHelp.htm"},
    };
    for (const auto& [radio, page] : pages) {
        d.optRadio[radio]->click();
        d.cmdRadioHelp->click();
        EXPECT_EQ(helpPages.last(), QString::fromLatin1(page));
    }
}

TEST_F(RadioSetup, LinkLostUnderWayIsToldWithoutABoxAfterTheWriterReturns) {
    storeTenTecOnCom3();
    create();
    link->loseDevice("COM3 (/dev/ttyUSB2): Input/output error");
    EXPECT_TRUE(underWay.isEmpty()); // not inside the failing write
    QCoreApplication::processEvents();
    // Met under way, not while the user acted: told, never a box.
    EXPECT_EQ(underWay, QStringList{"COM3 (/dev/ttyUSB2): Input/output error"});
    EXPECT_TRUE(warnings.isEmpty());
}

// What the user sees: the dialog in the design font, every caption whole in that font on
// this machine (before, "COM port:" lost its C and "Kenwood" its end), and the one-row
// lists showing their entry (before, a scroll bar filled them and no entry showed).
class RadioSetupLook : public RadioSetup {
protected:
    // The dialog shown and active, as the user has it.
    frmRadioSetup& shown() {
        storeTenTecOnCom3();
        frmRadioSetup& d = create();
        d.show();
        QApplication::setActiveWindow(&d);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        return d;
    }

    // Space a caption needs beside what it is drawn in: text plus a margin, in pixels.
    static void expectFits(const QWidget* control, const QString& text, int needed) {
        EXPECT_LE(needed, control->width())
            << control->metaObject()->className() << " \"" << text.toStdString() << "\" needs "
            << needed << " px in " << control->font().family().toStdString() << " "
            << control->font().pointSizeF() << " pt, has " << control->width();
    }
};

TEST_F(RadioSetupLook, EveryCaptionFitsItsControlInTheDesignFont) {
    frmRadioSetup& d = shown();
    const QFontInfo used(d.font());
    EXPECT_EQ(used.family(), QFontInfo(designFont()).family());
    EXPECT_DOUBLE_EQ(d.font().pointSizeF(), 8.25);

    int checked = 0;
    for (QWidget* w : d.findChildren<QWidget*>()) {
        const QFontMetrics fm(w->font());
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->wordWrap() || label->text().isEmpty())
                continue; // the state lines wrap and carry their whole text as tooltip
            expectFits(label, label->text(),
                       fm.horizontalAdvance(label->text()) + label->contentsMargins().left() +
                           label->contentsMargins().right());
        } else if (auto* option = qobject_cast<QRadioButton*>(w)) {
            expectFits(option, option->text(), option->sizeHint().width());
        } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
            expectFits(box, box->text(), box->sizeHint().width());
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            if (!button->text().isEmpty())
                expectFits(button, button->text(), fm.horizontalAdvance(button->text()) + 8);
        } else if (auto* frame = qobject_cast<QGroupBox*>(w)) {
            if (!frame->title().isEmpty())
                expectFits(frame, frame->title(), fm.horizontalAdvance(frame->title()) + 16);
        } else {
            continue;
        }
        ++checked;
    }
    EXPECT_GE(checked, 30); // the makes, the labels, the frames: a sanity floor, not a count
}

TEST_F(RadioSetupLook, OneRowListsShowTheirEntryAndArrowKeysMoveIt) {
    frmRadioSetup& d = shown();
    struct Row {
        QListWidget* list;
        const char* before;
        const char* after; // after Down, then Down, then Up
    };
    for (const Row& row :
         {Row{d.lstCOMport, "COM3", "COM4"}, Row{d.lstBaudRates, "9600", "4800"}}) {
        QListWidget* list = row.list;
        const auto shows = [list](const char* text) {
            QListWidgetItem* current = list->currentItem();
            if (!current || current->text() != QLatin1String(text) || !current->isSelected())
                return false;
            const QRect drawn = list->visualItemRect(current);
            return !drawn.isEmpty() && list->viewport()->rect().contains(drawn);
        };
        EXPECT_TRUE(shows(row.before)) << row.before;
        EXPECT_EQ(list->verticalScrollBar()->isVisible(), false);

        list->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), list);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        EXPECT_TRUE(shows(row.after)) << row.after;

        // The entry is drawn: its text leaves dark pixels in the list's own picture.
        const QImage picture = list->grab().toImage();
        const QRect drawn = list->visualItemRect(list->currentItem());
        int inked = 0;
        for (int y = drawn.top(); y <= drawn.bottom(); ++y)
            for (int x = drawn.left(); x <= drawn.right(); ++x)
                inked += qGray(picture.pixel(list->viewport()->mapTo(list, QPoint(x, y)))) < 128;
        EXPECT_GT(inked, 20) << row.after;
    }
    EXPECT_EQ(radio->RadioSettings, "4800,N,8,1");

    // The whole dialog, for a look by eye when BEACONS_SCREENSHOTS names a folder.
    const QString folder = qEnvironmentVariable("BEACONS_SCREENSHOTS");
    if (!folder.isEmpty()) {
        EXPECT_TRUE(d.grab().save(QDir(folder).filePath("RadioSetup.png")));
    }
}

// A one-row list with nothing chosen still drew an entry (the first, or whichever the view
// had been scrolled to), so the user read a speed that Go did not use. With nothing chosen
// it draws its prompt and no entry, wherever its view stands; the first step of a key
// chooses the first entry, and each entry chosen looks different from none.
TEST_F(RadioSetupLook, OneRowListWithNothingChosenDrawsNoEntry) {
    frmRadioSetup& d = create(); // nothing stored: no port, no speed
    d.show();
    QApplication::setActiveWindow(&d);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    for (QListWidget* list : {d.lstBaudRates, d.lstCOMport}) {
        SCOPED_TRACE(list == d.lstBaudRates ? "speed list" : "port list");
        ASSERT_TRUE(list->selectedItems().isEmpty());
        // In the keyboard's hands, as when the user steps through it.
        list->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), list);
        const QImage nothing = list->grab().toImage();
        // The prompt is drawn: pixels other than the background's.
        const QRgb background = nothing.pixel(nothing.width() - 3, nothing.height() / 2);
        int drawn = 0;
        for (int x = 0; x < nothing.width() / 2; ++x)
            drawn += nothing.pixel(x, nothing.height() / 2) != background;
        EXPECT_GT(drawn, 3);
        for (int row = 0; row < list->count(); ++row) {
            list->scrollToItem(list->item(row), QAbstractItemView::PositionAtTop);
            EXPECT_EQ(list->grab().toImage(), nothing) << "entry " << row << " drawn unchosen";
        }

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        ASSERT_EQ(list->selectedItems().size(), 1);
        EXPECT_EQ(list->row(list->selectedItems().first()), 0);
        std::vector<QImage> chosen;
        for (int row = 0; row < list->count(); ++row) {
            list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
            chosen.push_back(list->grab().toImage());
            EXPECT_NE(chosen.back(), nothing) << "entry " << row;
            for (int before = 0; before < row; ++before)
                EXPECT_NE(chosen.back(), chosen[size_t(before)]) << row << " looks like " << before;
        }
        // Chosen away again (Ctrl and a click on the entry): the prompt comes back.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          list->visualItemRect(list->currentItem()).center());
        EXPECT_TRUE(list->selectedItems().isEmpty());
        EXPECT_EQ(list->grab().toImage(), nothing);
    }
}

// Dragging the AF gain slider sent a command for every step of the drag.
TEST_F(RadioSetupLook, KachinaGainSendsOnReleaseAndOnEachKeyStep) {
    currentRadio = kRadioKachina;
    frmRadioSetup& d = shown();
    QSlider* slider = d.sldKachinaVolume;
    link->writes.clear();

    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.tickPosition = slider->tickPosition();
    option.tickInterval = slider->tickInterval();
    const QPoint handle =
        slider->style()
            ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
            .center();
    QTest::mousePress(slider, Qt::LeftButton, {}, handle);
    for (int step = 1; step <= 20; ++step)
        QTest::mouseMove(slider, handle + QPoint(step * 4, 0));
    EXPECT_TRUE(slider->isSliderDown());
    EXPECT_GT(slider->sliderPosition(), 20);
    EXPECT_TRUE(link->writes.isEmpty()) << framesToText(link->writes);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, handle + QPoint(80, 0));
    const int dropped = slider->value();
    ASSERT_EQ(link->writes.size(), 1) << framesToText(link->writes);
    EXPECT_EQ(link->writes[0], QByteArray("\x02\x56", 2) + char(dropped) + '\x03');

    link->writes.clear();
    slider->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp);
    ASSERT_EQ(link->writes.size(), 3) << framesToText(link->writes);
    EXPECT_EQ(link->writes[0].at(2), char(dropped + 1));
    EXPECT_EQ(link->writes[1].at(2), char(dropped + 2));
    EXPECT_EQ(link->writes[2].at(2), char(dropped + 7));
}

// Hamlib chosen the way a user does: the option, a filter typed into the filter box, the
// model picked with the arrow keys, Go; the dialog then shows what the radio reports.
TEST_F(RadioSetupLook, HamlibModelFilteredChosenAndOpenedWithGo) {
    frmRadioSetup& d = shown();
    ASSERT_TRUE(link->PortOpen());
    d.optRadio[kRadioHamlib]->click();
    EXPECT_TRUE(d.fraHamlib->isEnabled());
    EXPECT_TRUE(link->PortOpen()); // choosing a make touches no port

    d.txtHamlibFilter->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(QApplication::focusWidget(), "hamlib dummy");
    ASSERT_EQ(d.txtHamlibFilter->text(), "hamlib dummy");
    QStringList shown;
    for (int row = 0; row < d.lstHamlibModels->count(); ++row) {
        if (!d.lstHamlibModels->item(row)->isHidden())
            shown << d.lstHamlibModels->item(row)->text();
    }
    ASSERT_EQ(shown, (QStringList{"Hamlib Dummy (1)", "Hamlib Dummy No VFO (6)"}));
    QListWidgetItem* dummy = d.lstHamlibModels->findItems(shown[0], Qt::MatchExactly).first();
    QTest::mouseClick(d.lstHamlibModels->viewport(), Qt::LeftButton, {},
                      d.lstHamlibModels->visualItemRect(dummy).center());
    ASSERT_EQ(radio->hamlib.model, 1);
    d.chkHamlibSetMode->click();
    EXPECT_TRUE(radio->hamlib.setModeUsb);

    d.cmdGo->click();
    EXPECT_FALSE(link->PortOpen()); // Hamlib may drive the device the serial link held
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return d.lblHamlibState->text() == "Open: Hamlib Dummy"; }, 10000))
        << d.lblHamlibState->text().toStdString();
    radio->tune(14099200);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return d.lblHamlibState->text().contains("reads 14 099 200 Hz"); }, 10000))
        << d.lblHamlibState->text().toStdString();
    EXPECT_TRUE(link->writes.isEmpty() || framesToText(link->writes) == "FE FE 04 E0 06 01 FD");
    const QString folder = qEnvironmentVariable("BEACONS_SCREENSHOTS");
    if (!folder.isEmpty()) {
        EXPECT_TRUE(d.grab().save(QDir(folder).filePath("RadioSetupHamlib.png")));
    }

    d.close();
    EXPECT_EQ(store.value("Properties", "HamlibModel"), " 1");
    EXPECT_EQ(store.value("Properties", "HamlibSetMode"), " 1");
}

TEST_F(RadioSetupLook, RotatorSettingsEditedInTheDialogAreUsedAndStoredAtClose) {
    RotatorControl rotator(store);
    storeTenTecOnCom3();
    create();
    dialog = std::make_unique<frmRadioSetup>(*radio, &rotator, [](const QString&) {});
    frmRadioSetup& d = *dialog;
    EXPECT_EQ(d.cmbRotatorModel->currentText(), "None");
    EXPECT_TRUE(d.optRotatorMap->isChecked());
    EXPECT_FALSE(rotator.pointAtBeacon("4U1UN", 69, 249)); // no rotator yet

    d.cmbRotatorModel->setCurrentIndex(d.cmbRotatorModel->findData(1)); // Hamlib Dummy
    d.chkRotatorLongPath->click();
    EXPECT_EQ(rotator.settings().model, 1);
    EXPECT_TRUE(rotator.settings().longPath);
    QSignalSpy said(&rotator, &RotatorControl::message);
    EXPECT_TRUE(rotator.pointAtBeacon("4U1UN", 69, 249));
    ASSERT_TRUE(said.wait(10000));
    EXPECT_EQ(said.first().at(0).toString(), "Rotator: turning to 249° (4U1UN, long path)");
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.lblRotatorState->text().contains("249°"); }, 10000));

    d.optRotatorOff->click();
    EXPECT_FALSE(rotator.pointAtBeacon("4U1UN", 69, 249));
    d.close();
    EXPECT_EQ(store.value("Properties", "RotatorModel"), " 1");
    EXPECT_EQ(store.value("Properties", "RotatorTarget"), " 0");
    EXPECT_EQ(store.value("Properties", "RotatorLongPath"), " 1");
}

} // namespace
} // namespace beacons
