#include "frmRadioSetup.h"

#include "CivFrame.h"
#include "KachinaKontrol.h"
#include "NumberText.h"
#include "RadioDispatch.h"
#include "SerialPortLink.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "Twips.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSlider>
#include <QStyle>
#include <QTimer>

namespace beacons {

namespace {

void place(QWidget* widget, int left, int top, int width, int height) {
    widget->setGeometry(twipsRect(left, top, width, height));
}

const char* const kRadioCaptions[] = {"Yaesu", "Icom", "Ten-Tec", "Kenwood", "Kachina"};
const char* const kSpeeds[] = {"57600", "38400", "19200", "9600", "4800", "2400", "1200"};
constexpr int kPortEntries = 11; // "OFF", "COM1" .. "COM10"
const QString kLineFormat = QStringLiteral(",N,8,1");

int selectedRow(const QListWidget* list) {
    const QList<QListWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->row(selected.first());
}

void selectRow(QListWidget* list, int row) {
    list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    list->scrollToItem(list->item(row), QAbstractItemView::PositionAtTop);
}

QListWidget* oneRowList(QWidget* parent) {
    auto* list = new QListWidget(parent);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return list;
}

QLabel* rightAlignedLabel(const QString& caption, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

frmRadioSetup::frmRadioSetup(SettingsStore& store, int16_t& currentRadio, TextHook showHelpPage,
                             std::unique_ptr<SerialLink> link, QWidget* owner, TextHook showWarning)
    : SetupDialog(owner), MSComm1(link ? std::move(link) : std::make_unique<SerialPortLink>(store)),
      store_(store), currentRadio_(currentRadio), showHelpPage_(std::move(showHelpPage)),
      showWarning_(std::move(showWarning)) {
    if (!showWarning_) {
        showWarning_ = [this](const QString& text) {
            QMessageBox box(QMessageBox::Warning, QStringLiteral("Beacons"), text, QMessageBox::Ok,
                            this);
            box.exec();
        };
    }
    // A link that fails under way is already closed; say so once the writer has returned,
    // so that no message loop runs inside a tuning request.
    MSComm1->setLostHandler([this](const QString& text) {
        QTimer::singleShot(0, this, [this, text] { showWarning_(text); });
    });
    setWindowTitle(QStringLiteral("Radio Setup"));
    buildControls();
    restore();
}

frmRadioSetup::~frmRadioSetup() {
    MSComm1->setLostHandler({});
}

void frmRadioSetup::buildControls() {
    mnuRadioSettingsExit = exitAction();
    QWidget* body = makeBody(4215, 3855);
    fraRadioSetup = new QGroupBox(body);
    place(fraRadioSetup, 120, 0, 4215, 3855);

    fraRadiosRadioButtons = new QGroupBox(QStringLiteral("Select Radio"), fraRadioSetup);
    place(fraRadiosRadioButtons, 120, 120, 1215, 3615);
    auto* radios = new QButtonGroup(this);
    const int optionTops[] = {720, 1200, 1680, 2160, 2640};
    for (int i = 0; i < 5; ++i) {
        optRadio[i] =
            new QRadioButton(QString::fromLatin1(kRadioCaptions[i]), fraRadiosRadioButtons);
        place(optRadio[i], 120, optionTops[i], 975, 255);
        radios->addButton(optRadio[i], i);
    }
    // Selecting an option by program acts like the user's choice, as Restore relies on.
    connect(radios, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            chooseRadio(id);
    });

    fraRadios = new QGroupBox(QStringLiteral("Settings"), fraRadioSetup);
    place(fraRadios, 1440, 120, 2655, 3615);

    cmdGo = new QPushButton(QStringLiteral("Go"), fraRadios);
    place(cmdGo, 120, 240, 615, 375);
    connect(cmdGo, &QPushButton::clicked, this, &frmRadioSetup::go);

    cmdRadioHelp = new QPushButton(fraRadios);
    place(cmdRadioHelp, 2160, 240, 375, 375);
    cmdRadioHelp->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
    cmdRadioHelp->setToolTip(QStringLiteral("Help for the selected radio"));
    connect(cmdRadioHelp, &QPushButton::clicked, this, &frmRadioSetup::showRadioHelp);

    lblBaudRate = rightAlignedLabel(QStringLiteral("Baud Rate:"), fraRadios);
    place(lblBaudRate, 360, 840, 975, 255);
    lstBaudRates = oneRowList(fraRadios);
    place(lstBaudRates, 1440, 840, 975, 255);
    connect(lstBaudRates, &QListWidget::itemSelectionChanged, this, &frmRadioSetup::chooseSpeed);

    lblCOMport = rightAlignedLabel(QStringLiteral("COM port:"), fraRadios);
    place(lblCOMport, 600, 1320, 735, 255);
    lstCOMport = oneRowList(fraRadios);
    place(lstCOMport, 1440, 1320, 975, 255);

    lblIcomAddress = rightAlignedLabel(QStringLiteral("Radio Address:"), fraRadios);
    place(lblIcomAddress, 480, 1800, 1215, 255);
    mebRadioAddress = new QLineEdit(fraRadios);
    place(mebRadioAddress, 1920, 1800, 495, 255);
    mebRadioAddress->setToolTip(QStringLiteral("Enter the radio address of your Icom radio."));
    connect(mebRadioAddress, &QLineEdit::returnPressed, this, [this] { takeAddressFromBox(); });

    fraVolume = new QGroupBox(QStringLiteral("AF Gain"), fraRadios);
    place(fraVolume, 120, 2160, 2415, 615);
    sldKachinaVolume = new QSlider(Qt::Horizontal, fraVolume);
    place(sldKachinaVolume, 120, 240, 2175, 255);
    sldKachinaVolume->setRange(0, 99);
    sldKachinaVolume->setSingleStep(1);
    sldKachinaVolume->setPageStep(5);
    sldKachinaVolume->setTickInterval(10);
    sldKachinaVolume->setTickPosition(QSlider::TicksBelow);
    sldKachinaVolume->setValue(0);
    connect(sldKachinaVolume, &QSlider::valueChanged, this,
            [this](int value) { setKachinaVolume(*MSComm1, static_cast<int16_t>(value)); });

    fraBW = new QGroupBox(QStringLiteral("IF Bandwidth"), fraRadios);
    place(fraBW, 120, 2880, 2415, 615);
    optWide = new QRadioButton(QStringLiteral("3.5 kHz"), fraBW);
    place(optWide, 120, 240, 855, 255);
    optNarrow = new QRadioButton(QStringLiteral("500 Hz"), fraBW);
    place(optNarrow, 1320, 240, 855, 255);
    auto* bandwidths = new QButtonGroup(this);
    bandwidths->addButton(optWide);
    bandwidths->addButton(optNarrow);
    connect(optWide, &QRadioButton::clicked, this, [this] { setKachinaBandwidth(*MSComm1, 3500); });
    connect(optNarrow, &QRadioButton::clicked, this,
            [this] { setKachinaBandwidth(*MSComm1, 500); });
}

void frmRadioSetup::fillLists() {
    lstCOMport->clear();
    lstCOMport->addItem(QStringLiteral("OFF"));
    lstCOMport->item(0)->setToolTip(QStringLiteral("No port: the radio is not tuned"));
    for (int16_t port = 1; port < kPortEntries; ++port) {
        lstCOMport->addItem(QStringLiteral("COM%1").arg(port));
        lstCOMport->item(port)->setToolTip(
            QStringLiteral("COM%1 opens %2 (key COM%1 in section [Ports] of the settings "
                           "file names another device)")
                .arg(port)
                .arg(portDeviceName(store_, port)));
    }
    lstBaudRates->clear();
    for (const char* speed : kSpeeds)
        lstBaudRates->addItem(QString::fromLatin1(speed));
}

void frmRadioSetup::restore() {
    fillLists();

    RadioSettings = store_.value(settings::kProperties, settings::kRadioSettings);
    const double storedSpeed = leadingNumber(RadioSettings);
    for (int row = 0; row < lstBaudRates->count(); ++row) {
        if (lstBaudRates->item(row)->text().toInt() == storedSpeed) {
            selectRow(lstBaudRates, row); // sets RadioSettings through chooseSpeed
            break;
        }
    }

    ourCOMport =
        roundToInt16(leadingNumber(store_.value(settings::kProperties, settings::kComPort)));
    const QString storedPort = QStringLiteral("COM%1").arg(ourCOMport);
    for (int row = 0; row < lstCOMport->count(); ++row) {
        if (lstCOMport->item(row)->text() == storedPort) {
            selectRow(lstCOMport, row);
            break;
        }
    }

    const QString storedAddress = store_.value(settings::kProperties, settings::kRadioAddress);
    mebRadioAddress->setText(storedAddress);
    // A stored address that fits no byte is not taken; Go below says so.
    ourRadioAddress = civAddressFromText(storedAddress) ? storedAddress : QString();

    if (currentRadio_ >= 0 && currentRadio_ < static_cast<int>(optRadio.size()) &&
        !optRadio[currentRadio_]->isChecked())
        optRadio[currentRadio_]->setChecked(true); // runs chooseRadio
    else
        chooseRadio(currentRadio_); // no make matches: nothing is sent until one is picked

    go();
}

void frmRadioSetup::chooseRadio(int index) {
    currentRadio_ = static_cast<int16_t>(index);
    const bool kachina = index == kRadioKachina;
    const bool icom = index == kRadioIcom;
    lblBaudRate->setVisible(!kachina);
    lstBaudRates->setVisible(!kachina);
    lblIcomAddress->setVisible(icom);
    mebRadioAddress->setVisible(icom);
    fraVolume->setVisible(kachina);
    fraBW->setVisible(kachina);
}

void frmRadioSetup::chooseSpeed() {
    const int row = selectedRow(lstBaudRates);
    if (row >= 0)
        RadioSettings = lstBaudRates->item(row)->text() + kLineFormat;
}

bool frmRadioSetup::takeAddressFromBox() {
    const QString text = mebRadioAddress->text();
    if (!civAddressFromText(text)) {
        showWarning_(QStringLiteral("The radio address \"%1\" is above FF (hexadecimal) and "
                                    "fits in no address byte. The address \"%2\" stays in "
                                    "use.")
                         .arg(text, ourRadioAddress));
        return false;
    }
    ourRadioAddress = text;
    return true;
}

void frmRadioSetup::go() {
    takeAddressFromBox();
    const int port = selectedRow(lstCOMport);
    if (port < 0)
        return;
    if (MSComm1->PortOpen() && !MSComm1->setPortOpen(false)) {
        showWarning_(MSComm1->errorText());
        return;
    }
    MSComm1->setCommPort(static_cast<int16_t>(port));
    MSComm1->setSettings(RadioSettings);
    if (!MSComm1->setPortOpen(true)) {
        showWarning_(MSComm1->errorText());
        return;
    }
    ourCOMport = MSComm1->CommPort();
    if (currentRadio_ == kRadioIcom) {
        if (const std::optional<uint8_t> address = civAddressFromText(ourRadioAddress))
            MSComm1->Output(civModeFrame(*address));
    } else if (currentRadio_ == kRadioTenTec) {
        MSComm1->Output(civModeFrame(kTenTecCivAddress));
    }
}

void frmRadioSetup::saveSettings() {
    store_.setValue(settings::kProperties, settings::kComPort, numberText(ourCOMport));
    store_.setValue(settings::kProperties, settings::kRadioSettings, RadioSettings);
    store_.setValue(settings::kProperties, settings::kRadioAddress, ourRadioAddress);
    store_.sync();
    MSComm1->setPortOpen(false);
}

void frmRadioSetup::showEvent(QShowEvent* event) {
    // Opens centred on its owner the first time it is shown; later it keeps its place.
    if (!event->spontaneous() && !placed_) {
        placed_ = true;
        if (QWidget* owner = parentWidget()) {
            const QRect area = owner->window()->frameGeometry();
            move(area.center() - rect().center());
        }
    }
    SetupDialog::showEvent(event);
}

void frmRadioSetup::showRadioHelp() {
    if (showHelpPage_)
        showHelpPage_(radioHelpPage(currentRadio_));
}

} // namespace beacons
