#pragma once
// The radio setup dialog: edits the make of receiver, the serial port and its speed, the
// Icom bus address, the Hamlib radio (model, port, speed, mode USB) and the rotator, shows
// what the radio and the rotator report, and carries the Kachina's audio gain and IF
// bandwidth controls. It owns nothing: the radio control behind it holds the values and
// the links, and the rotator control the rotator.
//
// Creating the dialog is a use of the radio control (which restores its settings and runs
// Go if it has not since the last Save). Its "E&xit" only hides it; closing it (close box,
// program end) runs the radio control's and the rotator control's Save.

#include "SetupDialog.h"

#include <array>
#include <cstdint>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;

namespace beacons {

class RadioControl;
class RotatorControl;

class frmRadioSetup : public SetupDialog {
    Q_OBJECT
public:
    using TextHook = std::function<void(const QString&)>;

    // radio: the radio control to edit; rotator: the rotator control, or null to leave the
    // rotator controls disabled; both must outlive the dialog. showHelpPage opens a help
    // page by file name.
    frmRadioSetup(RadioControl& radio, RotatorControl* rotator, TextHook showHelpPage,
                  QWidget* owner = nullptr);
    ~frmRadioSetup() override;

    // The Go action with the address box's text and the selected port entry (the Go
    // button), then goPressed.
    void go();

    QGroupBox* fraRadioSetup;
    QGroupBox* fraRadiosRadioButtons;
    std::array<QRadioButton*, 6> optRadio;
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

    // Hamlib radio.
    QGroupBox* fraHamlib;
    QLineEdit* txtHamlibFilter;
    QListWidget* lstHamlibModels; // item data: Hamlib's model number
    QLabel* lblHamlibPort;
    QComboBox* cmbHamlibPort;
    QLabel* lblHamlibSpeed;
    QComboBox* cmbHamlibSpeed; // item data: bit/s, 0 for the model's default
    QCheckBox* chkHamlibSetMode;
    QLabel* lblHamlibState;

    // Rotator.
    QGroupBox* fraRotator;
    QLabel* lblRotatorModel;
    QComboBox* cmbRotatorModel; // item data: Hamlib's model number, 0 for none
    QLabel* lblRotatorPort;
    QComboBox* cmbRotatorPort;
    QLabel* lblRotatorSpeed;
    QComboBox* cmbRotatorSpeed;
    QLabel* lblRotatorTarget;
    QRadioButton* optRotatorMap;
    QRadioButton* optRotatorOff;
    QCheckBox* chkRotatorLongPath;
    QLabel* lblRotatorState;

signals:
    // The user's Go has run: the radio may have been (re)opened on a frequency of its own.
    void goPressed();

protected:
    void saveSettings() override;
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void buildHamlibControls(QWidget* parent);
    void buildRotatorControls(QWidget* parent);
    void fillLists();
    void showValues();
    void chooseRadio(int index);
    void chooseSpeed();
    void filterHamlibModels(const QString& filter);
    void takeHamlibValues();
    void takeRotatorValues();
    void showRadioHelp();

    RadioControl& radio_;
    RotatorControl* rotator_;
    TextHook showHelpPage_;
    bool showingValues_ = false; // controls are being filled from the values
    bool placed_ = false;        // centred on the owner at the first showing
};

} // namespace beacons
