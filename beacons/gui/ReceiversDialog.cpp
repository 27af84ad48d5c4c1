#include "ReceiversDialog.h"

#include "AudioSource.h"
#include "Channelizer.h"
#include "SdrSpan.h"
#include "SoundCardSource.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>

namespace beacons {

namespace {

// What an entry of a band's list stands for: a band input as stored, or the
// entry that asks for a recording.
constexpr int kInputRole = Qt::UserRole;
constexpr int kWavRole = Qt::UserRole + 1;

} // namespace

ReceiversDialog::ReceiversDialog(const ReceiverPlan& current, QWidget* parent) : QDialog(parent) {
    build(current, availableAudioInputs(), 0);
}

ReceiversDialog::ReceiversDialog(const ReceiverPlan& current, const QStringList& inputs,
                                 unsigned sdrBands, QWidget* parent)
    : QDialog(parent) {
    build(current, inputs, sdrBands);
}

void ReceiversDialog::build(const ReceiverPlan& current, const QStringList& inputs,
                            unsigned sdrBands) {
    setObjectName(QStringLiteral("frmReceivers"));
    setWindowTitle(QStringLiteral("Receivers"));
    auto* layout = new QVBoxLayout(this);

    auto* modes = new QGroupBox(QStringLiteral("Receivers"), this);
    auto* modesLayout = new QVBoxLayout(modes);
    optFollowSchedule = new QRadioButton(
        QStringLiteral("&One receiver follows the schedule (the radio is tuned band by band)"),
        modes);
    optPerBand = new QRadioButton(QStringLiteral("One receiver &per band"), modes);
    auto* group = new QButtonGroup(this);
    group->addButton(optFollowSchedule);
    group->addButton(optPerBand);
    modesLayout->addWidget(optFollowSchedule);
    modesLayout->addWidget(optPerBand);
    layout->addWidget(modes);

    auto* bands = new QGroupBox(QStringLiteral("Input of each band's receiver"), this);
    auto* form = new QFormLayout(bands);
    for (int k = 0; k < kBandCount; ++k) {
        auto* box = new QComboBox(bands);
        box->setObjectName(QStringLiteral("cmbBandInput%1").arg(k));
        cmbBandInput[size_t(k)] = box;
        fillBand(k, current.bandInputs[size_t(k)], inputs, (sdrBands >> k) & 1u);
        form->addRow(QStringLiteral("&%1:").arg(bandTabCaption(int16_t(k))), box);
        connect(box, &QComboBox::activated, this, [this, k](int index) {
            if (cmbBandInput[size_t(k)]->itemData(index, kWavRole).toBool())
                chooseWav(k);
            showSummary();
        });
    }
    layout->addWidget(bands);

    lblSummary = new QLabel(this);
    lblSummary->setObjectName(QStringLiteral("lblReceiversSummary"));
    lblSummary->setWordWrap(true);
    layout->addWidget(lblSummary);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    (current.mode == ReceiverMode::PerBand ? optPerBand : optFollowSchedule)->setChecked(true);
    bands->setEnabled(optPerBand->isChecked());
    connect(optPerBand, &QRadioButton::toggled, bands, [this, bands](bool on) {
        bands->setEnabled(on);
        showSummary();
    });
    showSummary();
}

void ReceiversDialog::fillBand(int band, const QString& current, const QStringList& inputs,
                               bool sdr) {
    QComboBox* box = cmbBandInput[size_t(band)];
    auto add = [box](const QString& text, const QString& stored) {
        box->addItem(text, stored);
        return box->count() - 1;
    };
    add(QStringLiteral("None"), QString::fromLatin1(kNoBandInput));
    add(QStringLiteral("System default input"), QString());
    for (const QString& name : inputs) {
        add(name, name);
        add(QStringLiteral("%1 - left channel").arg(name),
            soundCardChoiceText(name, SoundCardSource::kLeftChannel));
        add(QStringLiteral("%1 - right channel").arg(name),
            soundCardChoiceText(name, SoundCardSource::kRightChannel));
    }
    if (sdr)
        add(QStringLiteral("SDR channel"), QString::fromLatin1(kSdrBandInput));
    add(QString::fromLatin1(kSimulatedReceiverChoice),
        QString::fromLatin1(kSimulatedReceiverChoice));
    const QString wavPrefix = QString::fromLatin1(kWavFileChoicePrefix);
    if (current.startsWith(wavPrefix, Qt::CaseInsensitive))
        wavPaths_[size_t(band)] = current.mid(wavPrefix.size()).trimmed();
    const QString& wav = wavPaths_[size_t(band)];
    const int wavEntry =
        add(wav.isEmpty() ? QStringLiteral("WAV file…")
                          : QStringLiteral("WAV file: %1").arg(QFileInfo(wav).fileName()),
            wav.isEmpty() ? QString() : wavPrefix + wav);
    box->setItemData(wavEntry, true, kWavRole);

    int index = box->findData(current);
    if (index < 0 && !wav.isEmpty())
        index = wavEntry;
    if (index < 0) {
        // An input set up before that is not present now: kept, so OK keeps it.
        index = add(QStringLiteral("%1 (not present)").arg(current), current);
    }
    box->setCurrentIndex(index);
}

void ReceiversDialog::chooseWav(int band) {
    QComboBox* box = cmbBandInput[size_t(band)];
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("WAV file"), wavPaths_[size_t(band)],
                                     QStringLiteral("WAV files (*.wav *.WAV)"));
    for (int i = 0; i < box->count(); ++i) {
        if (!box->itemData(i, kWavRole).toBool())
            continue;
        if (!path.isEmpty()) {
            wavPaths_[size_t(band)] = path;
            box->setItemText(i, QStringLiteral("WAV file: %1").arg(QFileInfo(path).fileName()));
            box->setItemData(i, QString::fromLatin1(kWavFileChoicePrefix) + path, kInputRole);
        } else if (wavPaths_[size_t(band)].isEmpty()) {
            box->setCurrentIndex(0); // nothing chosen: no receiver rather than no file
        }
    }
}

ReceiverPlan ReceiversDialog::plan() const {
    ReceiverPlan p;
    p.mode = optPerBand->isChecked() ? ReceiverMode::PerBand : ReceiverMode::FollowSchedule;
    for (int k = 0; k < kBandCount; ++k)
        p.bandInputs[size_t(k)] = cmbBandInput[size_t(k)]->currentData(kInputRole).toString();
    return p;
}

void ReceiversDialog::showSummary() {
    const ReceiverPlan p = plan();
    if (p.mode == ReceiverMode::FollowSchedule) {
        lblSummary->setText(QStringLiteral("One band in five is heard at a time: the scan moves "
                                           "the radio to the next band every three minutes."));
        return;
    }
    QStringList heard, silent;
    for (int k = 0; k < kBandCount; ++k)
        (p.bandHasInput(k) ? heard : silent) << bandTabCaption(int16_t(k));
    if (heard.isEmpty())
        lblSummary->setText(QStringLiteral("No band has an input: nothing will be heard."));
    else if (silent.isEmpty())
        lblSummary->setText(
            QStringLiteral("Every band is heard in every slot; no radio is tuned."));
    else
        lblSummary->setText(
            QStringLiteral("Heard in every slot: %1. Not heard: %2. No radio is "
                           "tuned.")
                .arg(heard.join(QStringLiteral(", ")), silent.join(QStringLiteral(", "))));
}

} // namespace beacons

namespace beacons {

void ReceiversDialog::showSdr(const SdrSettings& current, const std::vector<SdrDeviceInfo>& devices,
                              int audioCentreHz) {
    sdr_ = current;
    sdr_.audioCentreHz = audioCentreHz;
    auto* group = new QGroupBox(QStringLiteral("SDR"), this);
    auto* form = new QFormLayout(group);
    cmbSdrDevice = new QComboBox(group);
    cmbSdrDevice->setObjectName(QStringLiteral("cmbSdrDevice"));
    cmbSdrDevice->addItem(QStringLiteral("First device found"), QString());
    for (const SdrDeviceInfo& d : devices)
        cmbSdrDevice->addItem(QString::fromStdString(d.label), QString::fromStdString(d.args));
    const QString args = QString::fromStdString(current.deviceArgs);
    int index = cmbSdrDevice->findData(args);
    if (index < 0) {
        cmbSdrDevice->addItem(QStringLiteral("%1 (not found now)").arg(args), args);
        index = cmbSdrDevice->count() - 1;
    }
    cmbSdrDevice->setCurrentIndex(index);
    const auto edit = [group](const char* name, const QString& text) {
        auto* line = new QLineEdit(text, group);
        line->setObjectName(QString::fromLatin1(name));
        return line;
    };
    txtSdrRate = edit("txtSdrRate", QString::number(current.rateHz, 'f', 0));
    txtSdrGain = edit("txtSdrGain", std::isnan(current.gainDb) ? QStringLiteral("auto")
                                                               : QString::number(current.gainDb));
    txtSdrPpm = edit("txtSdrPpm", QString::number(current.ppm));
    txtSdrAntenna = edit("txtSdrAntenna", QString::fromStdString(current.antenna));
    lblSdrSpan = new QLabel(group);
    lblSdrSpan->setObjectName(QStringLiteral("lblSdrSpan"));
    lblSdrSpan->setWordWrap(true);
    form->addRow(QStringLiteral("&Device:"), cmbSdrDevice);
    form->addRow(QStringLiteral("Sample &rate (Hz):"), txtSdrRate);
    form->addRow(QStringLiteral("&Gain (dB or auto):"), txtSdrGain);
    form->addRow(QStringLiteral("Frequency &correction (ppm):"), txtSdrPpm);
    form->addRow(QStringLiteral("&Antenna:"), txtSdrAntenna);
    form->addRow(lblSdrSpan);
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    layout->insertWidget(layout->indexOf(lblSummary), group);
    // Every band is offered its SDR channel; the span says which it covers.
    for (QComboBox* box : cmbBandInput)
        if (box->findData(QString::fromLatin1(kSdrBandInput)) < 0)
            box->insertItem(box->count() - 2, QStringLiteral("SDR channel"),
                            QString::fromLatin1(kSdrBandInput));
    connect(txtSdrRate, &QLineEdit::textChanged, this, &ReceiversDialog::showSdrSpan);
    showSdrSpan();
}

SdrSettings ReceiversDialog::sdrSettings() const {
    SdrSettings s = sdr_;
    if (!cmbSdrDevice)
        return s;
    s.deviceArgs = cmbSdrDevice->currentData().toString().toStdString();
    bool ok = false;
    const double rate = txtSdrRate->text().trimmed().toDouble(&ok);
    if (ok && rate > 0)
        s.rateHz = rate;
    const double gain = txtSdrGain->text().trimmed().toDouble(&ok);
    s.gainDb = ok ? gain : std::nan("");
    const double ppm = txtSdrPpm->text().trimmed().toDouble(&ok);
    s.ppm = ok ? ppm : 0.0;
    s.antenna = txtSdrAntenna->text().trimmed().toStdString();
    return s;
}

void ReceiversDialog::showSdrSpan() {
    const SdrSettings s = sdrSettings();
    if (!Channelizer::rateSupported(s.rateHz)) {
        lblSdrSpan->setText(QStringLiteral("The sample rate must be a whole multiple of 250 Hz "
                                           "from 32000 Hz."));
        return;
    }
    const double centre = bestCentreHz(s.rateHz, s.audioCentreHz);
    QStringList covered;
    for (int band : bandsInSpan(s.rateHz, centre, s.audioCentreHz))
        covered << bandTabCaption(int16_t(band));
    lblSdrSpan->setText(covered.isEmpty()
                            ? QStringLiteral("At this rate the span holds no beacon frequency.")
                            : QStringLiteral("Tuned to %1 MHz, the span covers: %2.")
                                  .arg(centre / 1e6, 0, 'f', 4)
                                  .arg(covered.join(QStringLiteral(", "))));
}

} // namespace beacons
