#include "frmRadioSetup.h"

#include "ButtonIcons.h"
#include "HamlibModels.h"
#include "HamlibRotator.h"
#include "RadioControl.h"
#include "RadioDispatch.h"
#include "SerialLink.h"
#include "Twips.h"
#include "Widgets.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPortInfo>
#include <QShowEvent>
#include <QSlider>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>

namespace beacons {

namespace {

void place(QWidget* widget, int left, int top, int width, int height) {
    widget->setGeometry(twipsRect(left, top, width, height));
}

int selectedRow(const QListWidget* list) {
    const QList<QListWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->row(selected.first());
}

void selectRow(QListWidget* list, int row) {
    list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    list->scrollToItem(list->item(row), QAbstractItemView::PositionAtTop);
}

// A list box one entry high whose entry on show is the entry chosen. The mouse wheel and
// the arrow keys step the selection and the view follows it; nothing else scrolls it. With
// nothing selected it shows a prompt and no entry, so that what Go uses is always what the
// list shows. No scroll bars (they would cover the entry).
class OneRowList : public QListWidget {
public:
    explicit OneRowList(QWidget* parent) : QListWidget(parent) {
        setSelectionMode(QAbstractItemView::SingleSelection);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        setUniformItemSizes(true);
        connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
            if (row >= 0)
                scrollToItem(item(row), QAbstractItemView::PositionAtTop);
        });
        connect(this, &QListWidget::itemSelectionChanged, viewport(),
                qOverload<>(&QWidget::update));
    }

    // What the list shows while nothing is selected.
    void setPrompt(const QString& prompt) {
        prompt_ = prompt;
        viewport()->update();
    }

protected:
    void wheelEvent(QWheelEvent* event) override {
        // One step per notch (120 eighths of a degree); a touchpad's small turns add up.
        wheelAngle_ += event->angleDelta().y();
        while (std::abs(wheelAngle_) >= kNotch) {
            const int towardsTop = wheelAngle_ > 0 ? 1 : -1;
            wheelAngle_ -= towardsTop * kNotch;
            step(-towardsTop);
        }
        event->accept();
    }

    void keyPressEvent(QKeyEvent* event) override {
        // From nothing chosen, the first step chooses the first entry: the view's own
        // step would go on from the entry it holds current without showing it.
        if (selectedRow(this) < 0 && event->modifiers() == Qt::NoModifier &&
            (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
            step(0);
            event->accept();
            return;
        }
        QListWidget::keyPressEvent(event);
    }

    void paintEvent(QPaintEvent* event) override {
        if (selectedRow(this) >= 0) {
            QListWidget::paintEvent(event);
            return;
        }
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), palette().brush(QPalette::Base));
        QFont italic = font();
        italic.setItalic(true);
        painter.setFont(italic);
        painter.setPen(palette().color(QPalette::PlaceholderText));
        const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
        painter.drawText(viewport()->rect().adjusted(margin, 0, -margin, 0),
                         Qt::AlignLeft | Qt::AlignVCenter, prompt_);
    }

private:
    static constexpr int kNotch = 120;

    // Selects the entry `rows` after the selected one (before it when negative), or the
    // first entry when none is selected, and shows it.
    void step(int rows) {
        if (count() == 0)
            return;
        const int from = selectedRow(this);
        selectRow(this, from < 0 ? 0 : std::clamp(from + rows, 0, count() - 1));
    }

    QString prompt_ = QStringLiteral("choose");
    int wheelAngle_ = 0; // eighths of a degree turned and not yet stepped
};

OneRowList* oneRowList(QWidget* parent) {
    return new OneRowList(parent);
}

// Gives a one-row list the height of one entry in its font, centred on the row of the
// layout it was placed on.
void fitOneRow(QListWidget* list) {
    const int rowHeight =
        list->count() > 0 ? list->sizeHintForRow(0) : list->fontMetrics().height();
    const int height = rowHeight + 2 * list->frameWidth();
    const QRect placed = list->geometry();
    list->setGeometry(placed.x(), placed.center().y() - height / 2 + 1, placed.width(), height);
}

QLabel* rightAlignedLabel(const QString& caption, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// The serial devices present, for the port boxes, and suggestion (a host:port) after them.
void fillPortBox(QComboBox* box, const QString& suggestion) {
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts())
        box->addItem(port.systemLocation());
    box->addItem(suggestion);
}

void fillSpeedBox(QComboBox* box) {
    box->addItem(QStringLiteral("Model's default"), 0);
    for (int speed : hamlibSpeeds())
        box->addItem(QString::number(speed), speed);
}

void showSpeed(QComboBox* box, int speed) {
    int index = box->findData(speed);
    if (index < 0) {
        box->addItem(QString::number(speed), speed);
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);
}

} // namespace

frmRadioSetup::frmRadioSetup(RadioControl& radio, RotatorControl* rotator, TextHook showHelpPage,
                             QWidget* owner)
    : SetupDialog(owner), radio_(radio), rotator_(rotator), showHelpPage_(std::move(showHelpPage)) {
    // Only the user opens this dialog: what its restore meets is theirs to see.
    radio_.ensureRestored(true);
    setWindowTitle(QStringLiteral("Radio Setup"));
    setFont(designFont());
    buildControls();
    fillLists();
    showValues();
    connect(&radio_, &RadioControl::hamlibStateChanged, lblHamlibState,
            [this](const QString& text) {
                lblHamlibState->setText(text);
                lblHamlibState->setToolTip(text);
            });
    if (rotator_) {
        connect(rotator_, &RotatorControl::message, lblRotatorState,
                [this](const QString& text, int) {
                    lblRotatorState->setText(text);
                    lblRotatorState->setToolTip(text);
                });
    }
}

frmRadioSetup::~frmRadioSetup() = default;

void frmRadioSetup::buildControls() {
    mnuRadioSettingsExit = exitAction();
    // The original layout (make, port, speed, address, Kachina) on the left, the Hamlib
    // radio beside it and the rotator across the bottom.
    QWidget* body = makeBody(8175, 5670);
    fraRadioSetup = new QGroupBox(body);
    place(fraRadioSetup, 120, 0, 8175, 5670);

    fraRadiosRadioButtons = new QGroupBox(QStringLiteral("Select Radio"), fraRadioSetup);
    place(fraRadiosRadioButtons, 120, 120, 1335, 3615);
    auto* radios = new QButtonGroup(this);
    const int optionTops[] = {720, 1200, 1680, 2160, 2640, 3120};
    for (int i = 0; i < kRadioMakeCount; ++i) {
        optRadio[i] =
            new QRadioButton(QString::fromLatin1(radioMakes()[i].caption), fraRadiosRadioButtons);
        place(optRadio[i], 120, optionTops[i], 1155, 255);
        radios->addButton(optRadio[i], i);
    }
    // Selecting an option by program acts like the user's choice.
    connect(radios, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            chooseRadio(id);
    });

    fraRadios = new QGroupBox(QStringLiteral("Settings"), fraRadioSetup);
    place(fraRadios, 1560, 120, 2655, 3615);

    cmdGo = new QPushButton(QStringLiteral("Go"), fraRadios);
    place(cmdGo, 120, 240, 615, 375);
    connect(cmdGo, &QPushButton::clicked, this, &frmRadioSetup::go);

    cmdRadioHelp = new QPushButton(fraRadios);
    place(cmdRadioHelp, 2160, 240, 375, 375);
    cmdRadioHelp->setIcon(buttonIcon(ButtonPicture::Help));
    cmdRadioHelp->setToolTip(QStringLiteral("Help for the selected radio"));
    connect(cmdRadioHelp, &QPushButton::clicked, this, &frmRadioSetup::showRadioHelp);

    lblBaudRate = rightAlignedLabel(QStringLiteral("Baud Rate:"), fraRadios);
    place(lblBaudRate, 60, 840, 1275, 255);
    lstBaudRates = oneRowList(fraRadios);
    place(lstBaudRates, 1440, 840, 975, 255);
    lstBaudRates->setToolTip(QStringLiteral("Speed of the serial port: arrow keys or mouse wheel "
                                            "to choose, Go to use it"));
    connect(lstBaudRates, &QListWidget::itemSelectionChanged, this, &frmRadioSetup::chooseSpeed);

    lblCOMport = rightAlignedLabel(QStringLiteral("COM port:"), fraRadios);
    place(lblCOMport, 60, 1320, 1275, 255);
    lstCOMport = oneRowList(fraRadios);
    place(lstCOMport, 1440, 1320, 975, 255);

    lblIcomAddress = rightAlignedLabel(QStringLiteral("Radio Address:"), fraRadios);
    place(lblIcomAddress, 60, 1800, 1800, 255);
    mebRadioAddress = new QLineEdit(fraRadios);
    place(mebRadioAddress, 1920, 1770, 495, 315);
    mebRadioAddress->setToolTip(QStringLiteral("Enter the radio address of your Icom radio."));
    connect(mebRadioAddress, &QLineEdit::returnPressed, this,
            [this] { radio_.takeAddress(mebRadioAddress->text()); });

    fraVolume = new QGroupBox(QStringLiteral("AF Gain"), fraRadios);
    place(fraVolume, 120, 2160, 2415, 615);
    sldKachinaVolume = new QSlider(Qt::Horizontal, fraVolume);
    place(sldKachinaVolume, 120, 240, 2175, 315);
    sldKachinaVolume->setRange(0, 99);
    sldKachinaVolume->setSingleStep(1);
    sldKachinaVolume->setPageStep(5);
    sldKachinaVolume->setTickInterval(10);
    sldKachinaVolume->setTickPosition(QSlider::TicksBelow);
    sldKachinaVolume->setValue(0);
    // A drag sends one command, when the slider is let go; keys and clicks on the groove
    // send each step. A radio on a slow link would fall behind a command per pixel.
    sldKachinaVolume->setTracking(false);
    connect(sldKachinaVolume, &QSlider::valueChanged, this,
            [this](int value) { radio_.sendKachinaVolume(static_cast<int16_t>(value)); });

    fraBW = new QGroupBox(QStringLiteral("IF Bandwidth"), fraRadios);
    place(fraBW, 120, 2880, 2415, 615);
    optWide = new QRadioButton(QStringLiteral("3.5 kHz"), fraBW);
    place(optWide, 120, 240, 1095, 255);
    optNarrow = new QRadioButton(QStringLiteral("500 Hz"), fraBW);
    place(optNarrow, 1260, 240, 1095, 255);
    auto* bandwidths = new QButtonGroup(this);
    bandwidths->addButton(optWide);
    bandwidths->addButton(optNarrow);
    connect(optWide, &QRadioButton::clicked, this, [this] { radio_.sendKachinaBandwidth(3500); });
    connect(optNarrow, &QRadioButton::clicked, this, [this] { radio_.sendKachinaBandwidth(500); });

    buildHamlibControls(fraRadioSetup);
    buildRotatorControls(fraRadioSetup);
}

void frmRadioSetup::buildHamlibControls(QWidget* parent) {
    fraHamlib = new QGroupBox(QStringLiteral("Hamlib radio"), parent);
    place(fraHamlib, 4320, 120, 3735, 3615);

    txtHamlibFilter = new QLineEdit(fraHamlib);
    place(txtHamlibFilter, 120, 270, 3495, 315);
    txtHamlibFilter->setPlaceholderText(QStringLiteral("Filter the models, e.g. IC-7300"));
    txtHamlibFilter->setClearButtonEnabled(true);
    connect(txtHamlibFilter, &QLineEdit::textChanged, this, &frmRadioSetup::filterHamlibModels);

    lstHamlibModels = new QListWidget(fraHamlib);
    place(lstHamlibModels, 120, 645, 3495, 1335);
    lstHamlibModels->setSelectionMode(QAbstractItemView::SingleSelection);
    lstHamlibModels->setToolTip(QStringLiteral("The radio model; \"Hamlib NET rigctl\" reaches "
                                               "a radio shared through rigctld"));
    connect(lstHamlibModels, &QListWidget::itemSelectionChanged, this,
            &frmRadioSetup::takeHamlibValues);

    lblHamlibPort = rightAlignedLabel(QStringLiteral("Port:"), fraHamlib);
    place(lblHamlibPort, 120, 2070, 720, 315);
    cmbHamlibPort = new QComboBox(fraHamlib);
    place(cmbHamlibPort, 900, 2070, 2715, 315);
    cmbHamlibPort->setToolTip(QStringLiteral("A serial device such as /dev/ttyUSB0, or host:port "
                                             "of a rigctld for Hamlib NET rigctl"));

    lblHamlibSpeed = rightAlignedLabel(QStringLiteral("Speed:"), fraHamlib);
    place(lblHamlibSpeed, 120, 2460, 720, 315);
    cmbHamlibSpeed = new QComboBox(fraHamlib);
    place(cmbHamlibSpeed, 900, 2460, 1800, 315);

    chkHamlibSetMode = new QCheckBox(QStringLiteral("Also set mode USB"), fraHamlib);
    place(chkHamlibSetMode, 120, 2850, 3495, 255);

    lblHamlibState = new QLabel(fraHamlib);
    place(lblHamlibState, 120, 3120, 3495, 435);
    lblHamlibState->setWordWrap(true);
    lblHamlibState->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void frmRadioSetup::buildRotatorControls(QWidget* parent) {
    fraRotator = new QGroupBox(QStringLiteral("Rotator"), parent);
    place(fraRotator, 120, 3810, 7935, 1740);

    lblRotatorModel = rightAlignedLabel(QStringLiteral("Model:"), fraRotator);
    place(lblRotatorModel, 120, 270, 720, 315);
    cmbRotatorModel = new QComboBox(fraRotator);
    place(cmbRotatorModel, 900, 270, 3300, 315);

    lblRotatorPort = rightAlignedLabel(QStringLiteral("Port:"), fraRotator);
    place(lblRotatorPort, 4260, 270, 600, 315);
    cmbRotatorPort = new QComboBox(fraRotator);
    place(cmbRotatorPort, 4920, 270, 2895, 315);
    cmbRotatorPort->setToolTip(QStringLiteral("A serial device such as /dev/ttyUSB1, or "
                                              "host:port of a rotctld for Hamlib NET rotctl"));

    lblRotatorSpeed = rightAlignedLabel(QStringLiteral("Speed:"), fraRotator);
    place(lblRotatorSpeed, 120, 660, 720, 315);
    cmbRotatorSpeed = new QComboBox(fraRotator);
    place(cmbRotatorSpeed, 900, 660, 1800, 315);

    lblRotatorTarget = rightAlignedLabel(QStringLiteral("Turn to:"), fraRotator);
    place(lblRotatorTarget, 2760, 660, 840, 315);
    optRotatorMap = new QRadioButton(QStringLiteral("Beacon clicked on the map"), fraRotator);
    place(optRotatorMap, 3660, 660, 2760, 315);
    optRotatorOff = new QRadioButton(QStringLiteral("Off"), fraRotator);
    place(optRotatorOff, 6480, 660, 840, 315);
    auto* targets = new QButtonGroup(this);
    targets->addButton(optRotatorMap);
    targets->addButton(optRotatorOff);
    chkRotatorLongPath = new QCheckBox(QStringLiteral("Long path"), fraRotator);
    place(chkRotatorLongPath, 3660, 1050, 1320, 315);

    lblRotatorState = new QLabel(fraRotator);
    place(lblRotatorState, 120, 1380, 7695, 285);
}

void frmRadioSetup::fillLists() {
    for (int port = 0; port < kPortEntryCount; ++port) {
        lstCOMport->addItem(portEntryText(port));
        lstCOMport->item(port)->setToolTip(
            port == 0 ? QStringLiteral("No port: the radio is not tuned")
                      : QStringLiteral("COM%1 opens %2 (key COM%1 in section [Ports] of the "
                                       "settings file names another device)")
                            .arg(port)
                            .arg(portDeviceName(radio_.store(), static_cast<int16_t>(port))));
    }
    lstBaudRates->addItems(serialSpeedEntries());
    fitOneRow(lstCOMport);
    fitOneRow(lstBaudRates);

    for (const HamlibModel& model : hamlibRigModels()) {
        auto* item = new QListWidgetItem(hamlibModelCaption(model), lstHamlibModels);
        item->setData(Qt::UserRole, model.number);
    }
    fillPortBox(cmbHamlibPort, QStringLiteral("localhost:4532"));
    fillSpeedBox(cmbHamlibSpeed);

    cmbRotatorModel->addItem(QStringLiteral("None"), 0);
    for (const HamlibModel& model : hamlibRotatorModels())
        cmbRotatorModel->addItem(hamlibModelCaption(model), model.number);
    fillPortBox(cmbRotatorPort, QStringLiteral("localhost:4533"));
    fillSpeedBox(cmbRotatorSpeed);
}

void frmRadioSetup::showValues() {
    showingValues_ = true;
    for (int row = 0; row < lstBaudRates->count(); ++row) {
        if (lineSettingsForSpeed(lstBaudRates->item(row)->text()) == radio_.RadioSettings) {
            selectRow(lstBaudRates, row);
            break;
        }
    }
    // A stored speed outside the list is opened as stored: the list shows that speed
    // rather than asking for a choice.
    if (selectedRow(lstBaudRates) < 0 && !radio_.RadioSettings.isEmpty())
        static_cast<OneRowList*>(lstBaudRates)
            ->setPrompt(radio_.RadioSettings.section(QLatin1Char(','), 0, 0));
    if (radio_.ourCOMport >= 1 && radio_.ourCOMport < kPortEntryCount)
        selectRow(lstCOMport, radio_.ourCOMport);
    mebRadioAddress->setText(radio_.ourRadioAddress);

    const HamlibRigSettings& hamlib = radio_.hamlib;
    for (int row = 0; row < lstHamlibModels->count(); ++row) {
        if (lstHamlibModels->item(row)->data(Qt::UserRole).toInt() == hamlib.model) {
            lstHamlibModels->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
            lstHamlibModels->scrollToItem(lstHamlibModels->item(row),
                                          QAbstractItemView::PositionAtCenter);
            break;
        }
    }
    cmbHamlibPort->setCurrentText(hamlib.port);
    showSpeed(cmbHamlibSpeed, hamlib.speed);
    chkHamlibSetMode->setChecked(hamlib.setModeUsb);

    if (rotator_) {
        const RotatorSettings& rotator = rotator_->settings();
        int model = cmbRotatorModel->findData(rotator.model);
        if (model < 0) {
            cmbRotatorModel->addItem(QStringLiteral("Model %1").arg(rotator.model), rotator.model);
            model = cmbRotatorModel->count() - 1;
        }
        cmbRotatorModel->setCurrentIndex(model);
        cmbRotatorPort->setCurrentText(rotator.port);
        showSpeed(cmbRotatorSpeed, rotator.speed);
        (rotator.target == RotatorTarget::MapClick ? optRotatorMap : optRotatorOff)
            ->setChecked(true);
        chkRotatorLongPath->setChecked(rotator.longPath);
    } else {
        fraRotator->setEnabled(false);
    }
    showingValues_ = false;

    connect(cmbHamlibPort, &QComboBox::currentTextChanged, this, &frmRadioSetup::takeHamlibValues);
    connect(cmbHamlibSpeed, &QComboBox::currentIndexChanged, this,
            &frmRadioSetup::takeHamlibValues);
    connect(chkHamlibSetMode, &QCheckBox::toggled, this, &frmRadioSetup::takeHamlibValues);
    connect(cmbRotatorModel, &QComboBox::currentIndexChanged, this,
            &frmRadioSetup::takeRotatorValues);
    connect(cmbRotatorPort, &QComboBox::currentTextChanged, this,
            &frmRadioSetup::takeRotatorValues);
    connect(cmbRotatorSpeed, &QComboBox::currentIndexChanged, this,
            &frmRadioSetup::takeRotatorValues);
    connect(optRotatorMap, &QRadioButton::toggled, this, &frmRadioSetup::takeRotatorValues);
    connect(chkRotatorLongPath, &QCheckBox::toggled, this, &frmRadioSetup::takeRotatorValues);

    const int16_t index = radio_.currentRadio();
    if (index >= 0 && index < kRadioMakeCount && !optRadio[index]->isChecked())
        optRadio[index]->setChecked(true); // runs chooseRadio
    else
        chooseRadio(index); // no make matches: nothing is sent until one is picked
}

void frmRadioSetup::chooseRadio(int index) {
    radio_.setCurrentRadio(static_cast<int16_t>(index));
    const RadioMake* make = radioMake(static_cast<int16_t>(index));
    const unsigned needs = make ? make->needs : kNeedsSerialPort | kNeedsSerialSpeed;
    lblBaudRate->setVisible(needs & kNeedsSerialSpeed);
    lstBaudRates->setVisible(needs & kNeedsSerialSpeed);
    lblCOMport->setVisible(needs & kNeedsSerialPort);
    lstCOMport->setVisible(needs & kNeedsSerialPort);
    lblIcomAddress->setVisible(needs & kNeedsCivAddress);
    mebRadioAddress->setVisible(needs & kNeedsCivAddress);
    fraVolume->setVisible(needs & kNeedsKachinaControls);
    fraBW->setVisible(needs & kNeedsKachinaControls);
    fraHamlib->setEnabled(needs & kNeedsHamlibRadio);
}

void frmRadioSetup::chooseSpeed() {
    const int row = selectedRow(lstBaudRates);
    if (row >= 0 && !showingValues_)
        radio_.RadioSettings = lineSettingsForSpeed(lstBaudRates->item(row)->text());
}

void frmRadioSetup::filterHamlibModels(const QString& filter) {
    const QList<HamlibModel>& models = hamlibRigModels();
    for (int row = 0; row < lstHamlibModels->count(); ++row) {
        QListWidgetItem* item = lstHamlibModels->item(row);
        const int number = item->data(Qt::UserRole).toInt();
        const auto model =
            std::find_if(models.begin(), models.end(),
                         [number](const HamlibModel& m) { return m.number == number; });
        item->setHidden(model != models.end() && !hamlibModelMatches(*model, filter));
    }
    if (QListWidgetItem* current = lstHamlibModels->currentItem(); current && !current->isHidden())
        lstHamlibModels->scrollToItem(current, QAbstractItemView::PositionAtCenter);
}

void frmRadioSetup::takeHamlibValues() {
    if (showingValues_)
        return;
    HamlibRigSettings& hamlib = radio_.hamlib;
    const QList<QListWidgetItem*> selected = lstHamlibModels->selectedItems();
    if (!selected.isEmpty())
        hamlib.model = selected.first()->data(Qt::UserRole).toInt();
    hamlib.port = cmbHamlibPort->currentText().trimmed();
    hamlib.speed = cmbHamlibSpeed->currentData().toInt();
    hamlib.setModeUsb = chkHamlibSetMode->isChecked();
}

void frmRadioSetup::takeRotatorValues() {
    if (showingValues_ || !rotator_)
        return;
    RotatorSettings settings;
    settings.model = cmbRotatorModel->currentData().toInt();
    settings.port = cmbRotatorPort->currentText().trimmed();
    settings.speed = cmbRotatorSpeed->currentData().toInt();
    settings.target = optRotatorOff->isChecked() ? RotatorTarget::Off : RotatorTarget::MapClick;
    settings.longPath = chkRotatorLongPath->isChecked();
    rotator_->setSettings(settings);
}

void frmRadioSetup::go() {
    radio_.go(mebRadioAddress->text(), selectedRow(lstCOMport));
    emit goPressed();
}

void frmRadioSetup::saveSettings() {
    radio_.save();
    if (rotator_)
        rotator_->save();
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
        showHelpPage_(radioHelpPage(radio_.currentRadio()));
}

} // namespace beacons
