#pragma once
// The radio setup dialog: the make of receiver, the serial port and its speed, the Icom
// bus address, and for a Kachina its audio gain and IF bandwidth. It owns the program's
// one serial link to the radio, MSComm1, and is the only place that opens and closes it;
// the tuning code asks the link whether it is open and writes to it.
//
// Creation restores the stored settings and runs Go, so the link comes up without the
// window being shown. Closing (close box, program end) stores the settings and closes
// the port. Settings in section "Properties": "RadioSettings" (line settings text),
// "COMPort" (number of the last port opened successfully, as number text, e.g. " 3"),
// "RadioAddress" (the Icom address as typed, hexadecimal).

#include "SerialLink.h"
#include "SetupDialog.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;

namespace beacons {

class SettingsStore;

class frmRadioSetup : public SetupDialog {
    Q_OBJECT
public:
    using TextHook = std::function<void(const QString&)>;

    // store: settings store, must outlive the dialog. currentRadio: the main window's
    // radio index (0 Yaesu, 1 Icom, 2 Ten-Tec, 3 Kenwood, 4 Kachina), shown here and set
    // when the user picks a make. showHelpPage: opens a help page by file name. link: the
    // serial link to own; none gives the real serial port. showWarning: shows a failure to
    // the user; none gives a modal warning box titled "Beacons".
    frmRadioSetup(SettingsStore& store, int16_t& currentRadio, TextHook showHelpPage,
                  std::unique_ptr<SerialLink> link = {}, QWidget* owner = nullptr,
                  TextHook showWarning = {});
    ~frmRadioSetup() override;

    // The Go action: takes the address from its box, then (re)opens the selected port
    // with RadioSettings and, for Icom and Ten-Tec, puts the radio into upper sideband.
    // Does nothing more when no port entry is selected.
    void go();

    // The serial link to the radio.
    std::unique_ptr<SerialLink> MSComm1;
    // Line settings, the chosen speed followed by ",N,8,1"; empty until one is chosen.
    QString RadioSettings;
    // Number of the port last opened successfully, 1 to 10; 0 before any.
    int16_t ourCOMport = 0;
    // The Icom address as typed (hexadecimal, 00 to FF).
    QString ourRadioAddress;

    QGroupBox* fraRadioSetup;
    QGroupBox* fraRadiosRadioButtons;
    std::array<QRadioButton*, 5> optRadio;
    QGroupBox* fraRadios;
    QPushButton* cmdGo;
    QPushButton* cmdRadioHelp;
    QLabel* lblBaudRate;
    QListWidget* lstBaudRates;
    QLabel* lblCOMport;
    QListWidget* lstCOMport;
    QLabel* lblIcomAddress;
    QLineEdit* mebRadioAddress;
    QGroupBox* fraVolume;
    QSlider* sldKachinaVolume;
    QGroupBox* fraBW;
    QRadioButton* optWide;
    QRadioButton* optNarrow;
    QAction* mnuRadioSettingsExit;

protected:
    void saveSettings() override;
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void fillLists();
    void restore();
    void chooseRadio(int index);
    void chooseSpeed();
    // ourRadioAddress := the box's text, unless it reads above FF: then a warning, and
    // the previous address stays. Returns whether the text was taken.
    bool takeAddressFromBox();
    void showRadioHelp();

    SettingsStore& store_;
    int16_t& currentRadio_;
    TextHook showHelpPage_;
    TextHook showWarning_;
    bool placed_ = false; // centred on the owner at the first showing
};

} // namespace beacons
