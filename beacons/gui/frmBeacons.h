#pragma once
// The main window: owns the beacon tables for the life of the program, lays out
// the HF view (World, five band tabs, Setup) and the status strip, and wires the
// parts together: the station's values, the receiver and its spectrum
// display, live detection and the clock check, the scan view (the scheduler
// and its answers), the waterfall bank (the 90 waterfalls and their colours),
// the World tab's controller, the Setup tab's box rules and the setup
// dialogs. Start-up never stops on an error.

#include "BandTab.h"
#include "BeaconTables.h"
#include "Clock.h"
#include "GridStuff.h"
#include "Pacer.h"
#include "PictureBox.h"
#include "ProgramFolders.h"
#include "ScanView.h"
#include "SelectionRules.h"
#include "SettingsStore.h"
#include "SetupDialog.h"
#include "SetupTab.h"
#include "SlotReport.h"
#include "StatusStrip.h"
#include "WaterfallBank.h"
#include "WorldTab.h"
#include "WorldTabController.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>

namespace beacons {

class AlertController;
class AudioSource;
class ClockWatch;
class GlanceController;
class LiveReception;
class Receiver;
class ReceiverSet;
class Station;
class WinPSKX;
class frmStation;
class frmRadioSetup;
class RadioControl;
class RotatorControl;
class SerialLink;
class WebPane;
class frmTime;
class ClockSetter;
class HistoryRecorder;
class PropagationTab;
class SlotMonitor;
class SharingController;
class SqliteHistoryStore;

// What the main window needs from the world; every member may be left empty
// for the real thing.
struct BeaconsEnvironment {
    SettingsStore* store = nullptr; // null: the user's settings
    Clock* clock = nullptr;         // null: the system clock
    // Creates the receiver; null: the real one. The factory may give none
    // (no audio at all: no spectra, no scanning).
    std::function<std::unique_ptr<Receiver>(SettingsStore&, Clock&)> makeReceiver;
    // Makes the source of a band's own receiver (band 0..4, the input as
    // stored), before the program's own inputs are tried; null: those only.
    std::function<std::unique_ptr<AudioSource>(int band, const QString& choice, Clock&)>
        makeBandSource;
    // Paces the real receivers' self-paced sources (simulated receiver, a
    // file played) and, with one receiver per band, the scan; null: timers.
    PacerFactory pacers;
    // Creates the radio's serial link; null: the real serial port.
    std::function<std::unique_ptr<SerialLink>()> makeSerialLink;
    // Sets the system clock for the time dialog; null: the system's time service.
    ClockSetter* clockSetter = nullptr;
    // False leaves out the web browser (tests that do not need it start faster).
    bool browser = true;
    // Binds the signal library's distance entry; null: the real library beside the program.
    LibraryLoader* libraryLoader = nullptr;
    // Where palettes and help pages are found and where snapshots go unless the
    // user chose a folder; empty fields: the program's own (ProgramFolders.h).
    ProgramFolders folders;
    // Where the program keeps what it learns between runs (the waterfall images);
    // empty: the user's data folder (~/.local/share/Beacons, DataFolder.h).
    QString userDataFolder;
    // Shows a modal message box; null: QMessageBox. Tests capture the text.
    std::function<void(QMessageBox::Icon, const QString& title, const QString& text)> messageBox;
};

class frmBeacons : public QMainWindow {
    Q_OBJECT
public:
    explicit frmBeacons(BeaconsEnvironment environment = {}, QWidget* parent = nullptr);
    ~frmBeacons() override;

    // Members other windows read and write.
    BeaconTables tables;

    // Shows f + analyser centre on the band label and tunes the radio to f (Hz).
    void setRxFrequency(int32_t frequencyHz);
    // Analyser centre frequency in Hz (300 to 1000), of the station's values.
    int32_t audioCentre();
    // The station's values (locator, analyser centre), which Station Setup edits.
    Station& station() { return *stationValues_; }
    // True when at least one band box is ticked or grey.
    bool anyBandEnabled() const;
    // Recomputes the distance and bearing tables from the station's locator.
    void populateDistBearingRevBearing();
    // The user accepted the station's values (Enter in Station Setup): recomputes and
    // says from which locator.
    void locatorAccepted();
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
    // One scheduler step, run on every spectrum event.
    void scanTick();
    // Puts the scan button into its stopped state (the time dialog's WWV button).
    void stopScanningForTimeSignal();

    // Controls, under the names other parts of the program know them by.
    QTabWidget* tabHFBeacons;
    QTabWidget* tabVHFBeacons;
    StatusStrip* fraHFBeacons;
    QGroupBox* fraVHFBeacons;
    WorldTab* worldTab;
    std::array<BandTab*, 5> bandTabs{};
    SetupTab* setupTab;
    PropagationTab* propagationTab = nullptr;
    // The spectrum display on the World tab; it shows receiver().
    WinPSKX* WinPSKX1 = nullptr;
    std::array<PictureBox*, 90> picWaterfall{};
    WebPane* webPane = nullptr; // the browser frame fraEtcWeb; null when left out

    // The history the detector's reports go to (also read by the Propagation tab).
    HistoryRecorder* historyRecorder() { return recorder_.get(); }

    // The parts the window wires together.
    WaterfallBank* waterfalls = nullptr;
    SelectionRules* selection = nullptr;
    WorldTabController* world = nullptr;
    GlanceController* glance = nullptr; // grey line, now and next
    AlertController* alerts = nullptr;  // File > Alerts...
    std::unique_ptr<ScanView> scanView;
    // Live detection of the receiver that follows the schedule (with one
    // receiver per band: of the first band's); null without a receiver.
    SlotMonitor* slotMonitor = nullptr;
    ClockWatch* clockWatch = nullptr; // the clock check of the status strip
    // Every receiver's reports.
    LiveReception* reception = nullptr;
    // The receivers the program runs.
    ReceiverSet& receivers() { return *receivers_; }
    // The receiver the spectrum display shows: the one that follows the
    // schedule, or with one receiver per band the watched band's; null when none.
    Receiver* receiver() const;
    // With one receiver per band: the band the status strip and the spectrum
    // display follow.
    void watchBand(int band);

    QMenu* mnuFile;
    QAction* mnuFileRadioSetup;
    QAction* mnuFileStationSetup;
    QAction* mnuFileTimeSetup;
    QAction* mnuFileAudioInput;
    QAction* mnuFileReceivers;
    QAction* mnuFileSnapshotFolder;
    QAction* mnuFileExportHistory;
    QAction* mnuFileSharing;
    QAction* mnuFileSaveViewAs;
    QAction* mnuFileAlerts;
    QAction* ExitNow;
    QMenu* mnuView;
    QAction* mnuViewBrowser;
    QAction* mnuViewHFBeacons;
    QAction* mnuViewVHFBeacons;
    QMenu* mnuHelp;
    QAction* mnuAbout;

    // Name of the clock check's indicator on the status strip.
    static inline const QString kClockIndicator = QStringLiteral("Clock");

    SettingsStore& store() { return *store_; }
    Clock& clock() { return *clock_; }

signals:
    // The window has been painted (and shown on the screen) for the first time.
    // Work the first sight of the window need not wait for follows this.
    void firstPainted();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildLayout();
    void buildMenus();
    void buildParts();
    void wireMenus();
    void startUp();
    void wireRadio();
    void closeDown();
    void showMessage(QMessageBox::Icon icon, const QString& title, const QString& text);
    void warn(const QString& text);
    void showHFView();
    void onSpectrumUpdate(int32_t frequencyHz);
    // The receiver and its display, and what follows the station's values.
    void buildReceiver();
    void wireReceivers();
    void applyStation();
    void chooseAudioInput();
    // File > Receivers...: one receiver that follows the schedule, or one per band.
    void chooseReceivers();
    // Marks the title, the status strip and the band tabs while the audio is simulated.
    void showWhetherSimulated();
    // The history of slot reports: its recorder, the reader behind the
    // Propagation tab, and what the status strip says of them.
    void buildHistory();
    QString historyFile() const;
    // File > Sharing...: reports shared through an MQTT broker.
    void chooseSharing();
    // File > Save View As...: the Propagation tab's view as a PNG picture.
    void saveViewAs();
    // Asks the user for the folder snapshots go to and keeps the choice.
    void chooseSnapshotFolder();
    // Where the waterfall images are kept between runs.
    QString waterfallFolder() const;

    BeaconsEnvironment env_;
    std::unique_ptr<SettingsStore> ownStore_;
    std::unique_ptr<Clock> ownClock_;
    std::unique_ptr<LibraryLoader> ownLoader_;
    LibraryLoader* loader_;
    std::unique_ptr<Station> stationValues_;
    std::unique_ptr<ReceiverSet> receivers_;
    std::unique_ptr<Pacer> bandTick_;         // scan steps with one receiver per band
    QMetaObject::Connection spectrumCaption_; // the shown receiver to the Rx Freq caption
    std::unique_ptr<RadioControl> radioControl_;
    std::unique_ptr<RotatorControl> rotatorControl_;
    DialogOnFirstUse<frmStation> station_;
    DialogOnFirstUse<frmRadioSetup> radio_;
    std::unique_ptr<ClockSetter> ownClockSetter_;
    QPointer<frmTime> timeDialog_;
    SettingsStore* store_;
    Clock* clock_;
    ProgramFolders folders_;
    QString userDataFolder_;
    std::unique_ptr<HistoryRecorder> recorder_;
    std::unique_ptr<SqliteHistoryStore> historyReader_;
    std::unique_ptr<SharingController> sharing_; // goes before the recorder it uses
    QTimer* keepWaterfalls_ = nullptr;           // saves the waterfall images every 15 minutes
    bool closedDown_ = false;
    bool painted_ = false;
    bool gridUnusable_ = false; // the station's locator gives no distances
};

} // namespace beacons
