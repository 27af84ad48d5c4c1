#pragma once
// File > Receivers...: which receivers the program runs. "One receiver
// follows the schedule" (the radio is tuned from band to band; its input is
// chosen in Audio Input), or "One receiver per band", each band's input
// chosen from the sound card inputs (a whole input, or the left or the right
// channel of a stereo one), the SDR's channel of the band, a recording or the
// simulated receiver, or none. It returns the choice as a ReceiverPlan;
// applying and keeping it is the caller's (ReceiverSet::apply).

#include "ReceiverSet.h"
#include "SdrStream.h"

#include <QDialog>
#include <QStringList>

#include <array>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace beacons {

class ReceiversDialog : public QDialog {
    Q_OBJECT
public:
    // current: the plan in use, shown. inputs: the audio inputs to offer;
    // queried from Qt Multimedia when not given. sdrBands: bit k set when the
    // SDR set up covers band k (its channel is then offered there).
    ReceiversDialog(const ReceiverPlan& current, QWidget* parent = nullptr);
    ReceiversDialog(const ReceiverPlan& current, const QStringList& inputs, unsigned sdrBands,
                    QWidget* parent = nullptr);

    // The plan as the dialog shows it now.
    ReceiverPlan plan() const;

    // Adds the SDR's set-up: the devices found (devices), and the current
    // settings' sample rate, gain, frequency correction and antenna; the
    // bands its span covers are said as the rate changes, and each band is
    // offered its SDR channel. audioCentreHz: the station's.
    void showSdr(const SdrSettings& current, const std::vector<SdrDeviceInfo>& devices,
                 int audioCentreHz);
    // The SDR's settings as the dialog shows them; without showSdr(), the
    // defaults.
    SdrSettings sdrSettings() const;

    QRadioButton* optFollowSchedule;
    QRadioButton* optPerBand;
    std::array<QComboBox*, kBandCount> cmbBandInput{};
    QLabel* lblSummary;
    QComboBox* cmbSdrDevice = nullptr;
    QLineEdit* txtSdrRate = nullptr;
    QLineEdit* txtSdrGain = nullptr;
    QLineEdit* txtSdrPpm = nullptr;
    QLineEdit* txtSdrAntenna = nullptr;
    QLabel* lblSdrSpan = nullptr;

private:
    void build(const ReceiverPlan& current, const QStringList& inputs, unsigned sdrBands);
    void fillBand(int band, const QString& current, const QStringList& inputs, bool sdr);
    void chooseWav(int band);
    void showSummary();
    void showSdrSpan();

    std::array<QString, kBandCount> wavPaths_{};
    SdrSettings sdr_;
};

} // namespace beacons
