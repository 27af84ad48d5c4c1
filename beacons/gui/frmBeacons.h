#pragma once
// The main window: owns the beacon tables, the 90 waterfall images and the
// scheduler state for the life of the program, lays out the HF view (World,
// five band tabs, Setup) and the status strip, and wires the tabs, the spectrum
// component and the setup dialogs together. Start-up never stops on an error.

#include "BandTab.h"
#include "BeaconTables.h"
#include "Clock.h"
#include "PictureBox.h"
#include "SettingsStore.h"
#include "SetupTab.h"
#include "StatusStrip.h"
#include "WorldTab.h"

#include <QMainWindow>
#include <QMessageBox>
#include <array>
#include <functional>
#include <memory>

namespace beacons {

class WinPSKX;

// What the main window needs from the world; every member may be left empty
// for the real thing.
struct BeaconsEnvironment {
    SettingsStore* store = nullptr; // null: the user's settings
    Clock* clock = nullptr;         // null: the system clock
    // Creates the spectrum component; null: the real one.
    std::function<WinPSKX*(SettingsStore&, Clock&)> makeSpectrum;
    // Shows a modal message box; null: QMessageBox. Tests capture the text.
    std::function<void(QMessageBox::Icon, const QString& title, const QString& text)> messageBox;
};

class frmBeacons : public QMainWindow {
    Q_OBJECT
public:
    explicit frmBeacons(BeaconsEnvironment environment = {}, QWidget* parent = nullptr);
    ~frmBeacons() override;

    // Members other windows read and write.
    int16_t currentRadio = 0; // 0 Yaesu, 1 Icom, 2 Ten-Tec, 3 Kenwood, 4 Kachina
    QString myColorFile;      // palette file in use; empty: the built-in colour map
    BeaconTables tables;

    // Shows f + analyser centre on the band label and tunes the radio to f (Hz).
    void setRxFrequency(int32_t frequencyHz);
    // Analyser centre frequency in Hz (300 to 1000), from the station dialog.
    int32_t audioCentre();
    // True when at least one band box is ticked or grey.
    bool anyBandEnabled() const;

    // Controls, under the names other parts of the program know them by.
    QTabWidget* tabHFBeacons;
    QTabWidget* tabVHFBeacons;
    StatusStrip* fraHFBeacons;
    QGroupBox* fraVHFBeacons;
    WorldTab* worldTab;
    std::array<BandTab*, 5> bandTabs{};
    SetupTab* setupTab;
    WinPSKX* WinPSKX1 = nullptr;
    std::array<PictureBox*, 90> picWaterfall{};

    QMenu* mnuFile;
    QAction* mnuFileRadioSetup;
    QAction* mnuFileStationSetup;
    QAction* mnuFileTimeSetup;
    QAction* mnuFileAudioInput;
    QAction* ExitNow;
    QMenu* mnuView;
    QAction* mnuViewBrowser;
    QAction* mnuViewHFBeacons;
    QAction* mnuViewVHFBeacons;
    QMenu* mnuHelp;
    QAction* mnuAbout;

    SettingsStore& store() { return *store_; }
    Clock& clock() { return *clock_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildLayout();
    void buildMenus();
    void startUp();
    void closeDown();
    void showMessage(QMessageBox::Icon icon, const QString& title, const QString& text);
    void showHFView();

    BeaconsEnvironment env_;
    std::unique_ptr<SettingsStore> ownStore_;
    std::unique_ptr<Clock> ownClock_;
    SettingsStore* store_;
    Clock* clock_;
    bool closedDown_ = false;
};

} // namespace beacons
