#pragma once
// The main window: owns the beacon tables, the 90 waterfall images and the
// scheduler state for the life of the program, lays out the HF view (World,
// five band tabs, Setup) and the status strip, and wires the tabs, the spectrum
// component and the setup dialogs together. Start-up never stops on an error.

#include "BandTab.h"
#include "BeaconTables.h"
#include "Clock.h"
#include "FFTdisplay.h"
#include "GridStuff.h"
#include "PictureBox.h"
#include "ScanScheduler.h"
#include "SettingsStore.h"
#include "SetupDialog.h"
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
class frmStation;
class frmRadioSetup;
class RadioControl;
class RotatorControl;
class SerialLink;
class WebPane;
class frmTime;
class ClockSetter;

// What the main window needs from the world; every member may be left empty
// for the real thing.
struct BeaconsEnvironment {
    SettingsStore* store = nullptr; // null: the user's settings
    Clock* clock = nullptr;         // null: the system clock
    // Creates the spectrum component; null: the real one.
    std::function<WinPSKX*(SettingsStore&, Clock&)> makeSpectrum;
    // Creates the radio's serial link; null: the real serial port.
    std::function<std::unique_ptr<SerialLink>()> makeSerialLink;
    // Sets the system clock for the time dialog; null: the system's time service.
    ClockSetter* clockSetter = nullptr;
    // False leaves out the web browser (tests that do not need it start faster).
    bool browser = true;
    // Binds the signal library's distance entry; null: the real library beside the program.
    LibraryLoader* libraryLoader = nullptr;
    // Shows a modal message box; null: QMessageBox. Tests capture the text.
    std::function<void(QMessageBox::Icon, const QString& title, const QString& text)> messageBox;
};

class frmBeacons : public QMainWindow, public ScanHost {
    Q_OBJECT
public:
    explicit frmBeacons(BeaconsEnvironment environment = {}, QWidget* parent = nullptr);
    ~frmBeacons() override;

    // Members other windows read and write.
    QString myColorFile; // palette file in use; empty: the built-in colour map
    BeaconTables tables;

    // Palette colours for spectrum values 0 to 256 while a palette file is in use.
    PaletteTable paletteColors;
    // The scan scheduler's state (currentBand, slotEndDone, bandStepped, lastSecondInSlot).
    ScanScheduler scheduler{tables};

    // Shows f + analyser centre on the band label and tunes the radio to f (Hz).
    void setRxFrequency(int32_t frequencyHz) override;
    // Analyser centre frequency in Hz (300 to 1000), from the station dialog.
    int32_t audioCentre() override;
    // True when at least one band box is ticked or grey.
    bool anyBandEnabled() const;
    // Recomputes the distance and bearing tables from the station's locator.
    void populateDistBearingRevBearing();
    // The station dialog, created (hidden, settings restored) on first use.
    frmStation* stationSetup();
    bool stationSetupExists() const { return station_.exists(); }
    // The radio control: the radio index (currentRadio), the radio settings and links.
    RadioControl& radioControl() { return *radioControl_; }
    // The antenna rotator.
    RotatorControl& rotatorControl() { return *rotatorControl_; }
    // The radio setup dialog, created (hidden) on first use.
    frmRadioSetup* radioSetup();
    bool radioSetupExists() const { return radio_.exists(); }
    // Shows a help page of the working folder in the browser tab.
    void showHelpPage(const QString& name);
    // Opens the time dialog (a new one if none is open).
    frmTime* showTimeSetup();
    // Saves World-tab display 0..4 as a bitmap in the working folder; false on failure
    // (the user has been told why).
    bool saveWorldDisplay(int band);
    // Help > About: the start page, the Setup tab, then the version box.
    void about();
    // A press on the world map at a position in twips: picks the beacon there.
    void worldMapPressed(QPointF twips);
    // One scheduler step, run on every spectrum event.
    void scanTick();
    // Paints the current spectrum as the newest line of waterfall 0..89.
    void drawWaterfallLine(int waterfall) override;
    // Hands the palette name to the component and reads the file into paletteColors
    // (an empty name keeps the table and selects the built-in colour map).
    void loadPalette(const QString& fileName);
    // Puts the scan button into its stopped state (the time dialog's WWV button).
    void stopScanningForTimeSignal();

    // The rest of the scheduler's view of the window.
    void setClockCaption(const QString& hhmmss) override;
    void setAnalyzerCenterFreq(int32_t hz) override;
    void paintMarker(int16_t xTwips, int16_t yTwips, QRgb colour) override;
    void setStatusCaptions(const StatusCaptions& captions) override;
    bool fullScanRate() override;
    bool bandEnabled(int band) override;
    void setStopButtonCaption(const QString& caption) override;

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
    WebPane* webPane = nullptr; // the browser frame fraEtcWeb; null when left out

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
    void wireRadio();
    void closeDown();
    void showMessage(QMessageBox::Icon icon, const QString& title, const QString& text);
    void showHFView();
    void onSpectrumUpdate(int32_t frequencyHz);
    // The four palette options and the file each one selects (empty: built-in map).
    struct PaletteOption {
        QRadioButton* option;
        QString fileName;
    };
    std::array<PaletteOption, 4> paletteOptions() const;
    void choosePalette(QRadioButton* option);
    // Values of the five band boxes (0 cleared, 1 ticked, 2 grey).
    std::array<int, kBandCount> bandBoxValues() const;
    void wireSelection();
    void bandBoxClicked(int band);
    void beaconBoxClicked(int beacon);
    void refreshWorldColumns();

    BeaconsEnvironment env_;
    std::unique_ptr<SettingsStore> ownStore_;
    std::unique_ptr<Clock> ownClock_;
    std::unique_ptr<LibraryLoader> ownLoader_;
    LibraryLoader* loader_;
    std::unique_ptr<RadioControl> radioControl_;
    std::unique_ptr<RotatorControl> rotatorControl_;
    DialogOnFirstUse<frmStation> station_;
    DialogOnFirstUse<frmRadioSetup> radio_;
    std::unique_ptr<ClockSetter> ownClockSetter_;
    QPointer<frmTime> timeDialog_;
    SettingsStore* store_;
    Clock* clock_;
    bool closedDown_ = false;
    std::array<int32_t, 1025> spectrum_{}; // bins 0..1024 of the line being drawn
};

} // namespace beacons
