#include "frmBeacons.h"

#include "Alerts.h"
#include "AudioInputDialog.h"
#include "DataFolder.h"
#include "ExportHistoryDialog.h"
#include "GlanceController.h"
#include "HamlibRotator.h"
#include "HistoryRecorder.h"
#include "LiveReception.h"
#include "NumberText.h"
#include "PropagationTab.h"
#include "RadioControl.h"
#include "RadioDispatch.h"
#include "Receiver.h"
#include "ReceiverSet.h"
#include "ReceiversDialog.h"
#include "SdrInput.h"
#include "SerialLink.h"
#include "SettingsKeys.h"
#include "SharingController.h"
#include "SharingDialog.h"
#include "SlotMonitor.h"
#include "SqliteHistoryStore.h"
#include "StationSettings.h"
#include "SystemClockSetter.h"
#include "Twips.h"
#include "WebPane.h"
#include "WinPSKX.h"
#include "frmRadioSetup.h"
#include "frmStation.h"
#include "frmTime.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>

#include <cmath>

namespace beacons {

namespace {

constexpr int kKeepWaterfallsMs = 15 * 60 * 1000;
// How long a passing message stays on the status strip, in milliseconds.
constexpr int kPassingMessageMs = 8000;

// Shows a dialog over the main window, in front, without blocking it.
void showNonModal(QWidget* dialog) {
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

} // namespace

frmBeacons::frmBeacons(BeaconsEnvironment environment, QWidget* parent)
    : QMainWindow(parent), env_(std::move(environment)), station_([this] {
          auto* dialog = new frmStation(
              *stationValues_, [this] { locatorAccepted(); }, this);
          dialog->setGridUnusable(gridUnusable_);
          return dialog;
      }),
      radio_([this] {
          auto* dialog = new frmRadioSetup(
              *radioControl_, rotatorControl_.get(),
              [this](const QString& page) { showHelpPage(page); }, this);
          connect(dialog, &frmRadioSetup::goPressed, this, [this] { scanView->radioReopened(); });
          return dialog;
      }) {
    if (env_.store) {
        store_ = env_.store;
    } else {
        ownStore_ = std::make_unique<QtSettingsStore>();
        store_ = ownStore_.get();
    }
    if (env_.clock) {
        clock_ = env_.clock;
    } else {
        ownClock_ = std::make_unique<SystemClock>();
        clock_ = ownClock_.get();
    }
    if (env_.libraryLoader) {
        loader_ = env_.libraryLoader;
    } else {
        ownLoader_ = std::make_unique<KeyloomLoader>();
        loader_ = ownLoader_.get();
    }
    const ProgramFolders own = env_.folders.data.isEmpty() || env_.folders.snapshots.isEmpty() ||
                                       env_.folders.browserModule.isEmpty()
                                   ? currentProgramFolders()
                                   : ProgramFolders{};
    folders_.data = env_.folders.data.isEmpty() ? own.data : env_.folders.data;
    folders_.snapshots = env_.folders.snapshots.isEmpty() ? own.snapshots : env_.folders.snapshots;
    folders_.browserModule =
        env_.folders.browserModule.isEmpty() ? own.browserModule : env_.folders.browserModule;
    userDataFolder_ =
        env_.userDataFolder.isEmpty() ? beacons::userDataFolder() : env_.userDataFolder;
    stationValues_ = std::make_unique<Station>(*store_);
    setWindowTitle(QStringLiteral("Beacons"));
    // The layout is drawn for one size: the window can be minimised and closed,
    // not maximised.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFont(designFont(true));
    buildMenus();
    buildLayout();
    wireRadio();
    // The receiver exists from the start so the station's values can steer it;
    // it starts working only in start-up step 7.
    buildReceiver();
    buildParts();
    buildHistory();
    // The receivers as set up last (one that follows the schedule unless the
    // user chose one per band); they start working in start-up step 7.
    receivers_->apply(loadReceiverPlan(*store_), false);
    wireMenus();
    startUp();
}

frmBeacons::~frmBeacons() {
    closeDown();
    // The tab reads through the history reader, which goes with the members.
    delete propagationTab;
    // Before the clock setter it uses goes with the members.
    delete timeDialog_.data();
}

void frmBeacons::buildMenus() {
    mnuFile = menuBar()->addMenu(tr("&File"));
    mnuFileRadioSetup = mnuFile->addAction(tr("&Radio Setup"));
    mnuFileStationSetup = mnuFile->addAction(tr("&Station Setup"));
    mnuFileTimeSetup = mnuFile->addAction(tr("&Time Setup"));
    mnuFileAudioInput = mnuFile->addAction(tr("&Audio Input..."));
    mnuFileReceivers = mnuFile->addAction(tr("R&eceivers..."));
    mnuFileSnapshotFolder = mnuFile->addAction(tr("Snapshot &Folder..."));
    mnuFileExportHistory = mnuFile->addAction(tr("Export &History..."));
    mnuFileSaveViewAs = mnuFile->addAction(tr("Save &View As..."));
    mnuFileAlerts = mnuFile->addAction(tr("A&lerts..."));
    mnuFileSharing = mnuFile->addAction(tr("Shar&ing..."));
    mnuFile->addSeparator();
    ExitNow = mnuFile->addAction(tr("E&xit"));
    connect(ExitNow, &QAction::triggered, this, &QWidget::close);

    mnuView = menuBar()->addMenu(tr("&View"));
    mnuViewBrowser = mnuView->addAction(tr("&Browser"));
    mnuViewBrowser->setEnabled(false);
    mnuViewHFBeacons = mnuView->addAction(tr("&HF Beacons"));
    mnuViewVHFBeacons = mnuView->addAction(tr("&VHF Beacons"));
    mnuViewVHFBeacons->setEnabled(false);
    connect(mnuViewHFBeacons, &QAction::triggered, this, &frmBeacons::showHFView);
    connect(mnuViewVHFBeacons, &QAction::triggered, this, [this] {
        fraHFBeacons->hide();
        tabHFBeacons->hide();
        tabVHFBeacons->show();
        fraVHFBeacons->show();
    });
    connect(mnuViewBrowser, &QAction::triggered, this, [this] {
        tabHFBeacons->hide();
        tabVHFBeacons->hide();
        fraHFBeacons->hide();
        fraVHFBeacons->hide();
    });

    mnuHelp = menuBar()->addMenu(tr("&Help"));
    mnuAbout = mnuHelp->addAction(tr("&About"));
    mnuAbout->setShortcut(QKeySequence(Qt::Key_F1));
    mnuAbout->setShortcutContext(Qt::ApplicationShortcut);
}

void frmBeacons::buildLayout() {
    auto* central = new QWidget(this);
    setCentralWidget(central);

    tabHFBeacons = new QTabWidget(central);
    tabHFBeacons->setObjectName(QStringLiteral("tabHFBeacons"));
    tabHFBeacons->setFont(designFont());
    tabHFBeacons->setGeometry(twipsRect(120, 0, 13335, 8295));

    worldTab = new WorldTab;
    tabHFBeacons->addTab(worldTab, QStringLiteral("World"));
    for (int k = 0; k < kBandCount; ++k) {
        bandTabs[k] = new BandTab(k, picWaterfall);
        tabHFBeacons->addTab(bandTabs[k], bandTabCaption(int16_t(k)));
    }
    setupTab = new SetupTab;
    tabHFBeacons->addTab(setupTab, QStringLiteral("Setup"));
    if (env_.browser) {
        webPane = new WebPane(nullptr, folders_.data, folders_.browserModule);
        setupTab->placeWebFrame(webPane);
    } else {
        setupTab->placeWebFrame(makeFrame(nullptr, QStringLiteral("Web"), 0, 0, 9015, 7815));
    }

    fraHFBeacons = new StatusStrip(central);
    setStatusBar(fraHFBeacons->messageLine());

    // The VHF view is a placeholder: both menu entries that would show it are disabled.
    tabVHFBeacons = new QTabWidget(central);
    tabVHFBeacons->setObjectName(QStringLiteral("tabVHFBeacons"));
    tabVHFBeacons->setFont(designFont());
    tabVHFBeacons->setGeometry(twipsRect(120, 0, 13335, 8295));
    for (const char* caption : {"6 Meters", "2 Meters", "70 cm", "Real-Time Analysis"})
        tabVHFBeacons->addTab(new QWidget, QString::fromLatin1(caption));
    fraVHFBeacons = makeFrame(central, QString(), 120, 8280, 13335, 495);
    fraVHFBeacons->setObjectName(QStringLiteral("fraVHFBeacons"));
    tabVHFBeacons->hide();
    fraVHFBeacons->hide();
}

void frmBeacons::showHFView() {
    tabVHFBeacons->hide();
    fraVHFBeacons->hide();
    tabHFBeacons->show();
    fraHFBeacons->show();
}

void frmBeacons::startUp() {
    // 1. Size from the tab control and centre on the screen.
    const int width = px(13335 + 360);
    const int height = px(8295 + 1200) + fraHFBeacons->messageLine()->sizeHint().height();
    setFixedSize(width, height);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - width) / 2, area.y() + (area.height() - height) / 2);
    }

    // 2. Radio index.
    radioControl_->setCurrentRadio(
        roundToInt16(leadingNumber(store_->value(settings::kProperties, settings::kCurrentRadio))));

    // 3. Beacon table.
    tables.fill();

    // 4. Distances and bearings from the station's locator (creates the station dialog).
    populateDistBearingRevBearing();

    // 5. Address list and welcome page.
    if (webPane)
        webPane->startUp(*store_);

    // 6. Palette: ticking an option runs its click action, which loads the palette.
    world->restorePalette(store_->value(settings::kProperties, settings::kPalette));

    // 7. The receivers.
    receivers_->start();
    showWhetherSimulated();

    // 8. Waterfall boxes: full height, persistent drawing (each box keeps its own image).
    waterfalls->prepareBoxes();
    // What they showed when the program last closed, and from then on kept
    // every 15 minutes, so that a crash loses at most that much.
    waterfalls->restoreImages(waterfallFolder());
    keepWaterfalls_ = new QTimer(this);
    keepWaterfalls_->setInterval(kKeepWaterfallsMs);
    connect(keepWaterfalls_, &QTimer::timeout, this,
            [this] { waterfalls->saveImages(waterfallFolder(), true); });
    keepWaterfalls_->start();

    // 9. First tuning: band 0 less the analyser centre.
    setRxFrequency(bandDialFrequency(0) - audioCentre());

    // Lines from one source and from the next are told apart in the
    // waterfalls, from the sources the program started with on.
    reception->startMarking();

    // After start-up the HF view shows the "Setup" tab with its "Misc" page.
    showHFView();
    tabHFBeacons->setCurrentIndex(6);
    setupTab->tabBeaconsAndBandsStuff->setCurrentIndex(0);
}

void frmBeacons::closeDown() {
    if (closedDown_)
        return;
    closedDown_ = true;
    // The radio dialog's close stores the radio and rotator settings and closes both.
    if (frmRadioSetup* dialog = radio_.peek()) {
        dialog->closeAndDiscard();
    } else {
        radioControl_->save();
        rotatorControl_->save();
    }
    station_.close();
    const int16_t currentRadio = radioControl_->currentRadio();
    store_->setValue(settings::kProperties, settings::kCurrentRadioFirstSpelling,
                     numberText(currentRadio));
    store_->setValue(settings::kProperties, settings::kPalette, waterfalls->paletteFile());
    store_->setValue(settings::kProperties, settings::kCurrentRadio, numberText(currentRadio));
    store_->sync();
    if (bandTick_)
        bandTick_->stop();
    receivers_->stop();
    keepWaterfalls_->stop();
    waterfalls->saveImages(waterfallFolder());
}

bool frmBeacons::event(QEvent* event) {
    if (event->type() == QEvent::Paint && !painted_) {
        painted_ = true;
        // After this painting, its children's and the flush to the screen.
        QTimer::singleShot(0, this, &frmBeacons::firstPainted);
    }
    return QMainWindow::event(event);
}

void frmBeacons::closeEvent(QCloseEvent* event) {
    closeDown();
    if (timeDialog_)
        timeDialog_->ownerClosed();
    event->accept();
}

void frmBeacons::setRxFrequency(int32_t frequencyHz) {
    Receiver* scheduled = receivers_->scheduleReceiver();
    if (!scheduled && receivers_->perBand()) {
        // Every band has its own receiver: no radio is tuned.
        fraHFBeacons->lblBand->setText(bandName(scanView->scheduler().currentBand()));
        return;
    }
    fraHFBeacons->lblBand->setText(bandLabelCaption(frequencyHz, audioCentre()));
    if (scheduled)
        scheduled->setReceiverFrequency(frequencyHz);
    reception->tuned(frequencyHz, audioCentre());
    radioControl_->tune(frequencyHz);
}

void frmBeacons::wireRadio() {
    radioControl_ = std::make_unique<RadioControl>(
        *store_, env_.makeSerialLink ? env_.makeSerialLink() : nullptr);
    radioControl_->setWarningHook([this](const QString& text) { warn(text); });
    rotatorControl_ = std::make_unique<RotatorControl>(*store_);
    connect(radioControl_.get(), &RadioControl::message, fraHFBeacons, &StatusStrip::showMessage);
    connect(rotatorControl_.get(), &RotatorControl::message, fraHFBeacons,
            &StatusStrip::showMessage);
    connect(radioControl_.get(), &RadioControl::frequencyReadBack, fraHFBeacons->lblBand,
            [this](qint32, qint64 readBackHz) {
                fraHFBeacons->lblBand->setToolTip(
                    readBackHz >= 0
                        ? QStringLiteral("The radio reads %1").arg(hertzText(readBackHz))
                        : QStringLiteral("The radio did not tell its frequency"));
            });
}

int32_t frmBeacons::audioCentre() {
    return stationValues_->audioCentreHz();
}

frmStation* frmBeacons::stationSetup() {
    return station_.get();
}

frmRadioSetup* frmBeacons::radioSetup() {
    return radio_.get();
}

void frmBeacons::showHelpPage(const QString& name) {
    if (webPane)
        webPane->showHelpPage(name);
}

void frmBeacons::about() {
    showHelpPage(QStringLiteral("Welcome.htm"));
    tabHFBeacons->setCurrentIndex(6);
    showMessage(QMessageBox::NoIcon, aboutTitle(), aboutText());
}

frmTime* frmBeacons::showTimeSetup() {
    if (!timeDialog_) {
        ClockSetter* setter = env_.clockSetter;
        if (!setter) {
            if (!ownClockSetter_)
                ownClockSetter_ = std::make_unique<SystemClockSetter>();
            setter = ownClockSetter_.get();
        }
        // Owned, so that it opens centred on the main window and stays in front of it.
        timeDialog_ = new frmTime(*setter, this);
        timeDialog_->setClock(*clock_);
        timeDialog_->setRxFrequency = [this](int32_t hz) { setRxFrequency(hz); };
        timeDialog_->stopScanning = [this] { stopScanningForTimeSignal(); };
        if (env_.messageBox) {
            timeDialog_->showMessage = [this](QMessageBox::Icon icon, const QString& text,
                                              const QString& title) {
                env_.messageBox(icon, title, text);
            };
        }
    }
    showNonModal(timeDialog_);
    return timeDialog_;
}

bool frmBeacons::saveWorldDisplay(int band) {
    return world->saveDisplay(band);
}

void frmBeacons::populateDistBearingRevBearing() {
    const QString locator = stationValues_->locator();
    glance->refresh();
    propagationTab->setHomeLocator(locator);
    bool usable = true;
    if (!beacons::populateDistBearingRevBearing(locator, *loader_, tables, &usable))
        return;
    if (frmStation* dialog = station_.peek())
        dialog->setGridUnusable(!usable);
    gridUnusable_ = !usable;
    if (reception)
        reception->setDistances(tables);
    receivers_->setPathDelays(pathDelaysSeconds(tables));
    fraHFBeacons->setIndicator(
        QStringLiteral("Locator"),
        usable ? QString()
               : QStringLiteral("Locator \"%1\" is not a six-character Maidenhead locator")
                     .arg(locator),
        true);
    // Until the user gives the station's locator, every distance and bearing is from
    // the default one: say so for as long as that lasts, without stopping anyone.
    const bool askForLocator = usable && !stationValues_->locatorStored();
    fraHFBeacons->setIndicator(
        QStringLiteral("NoLocator"),
        askForLocator
            ? QStringLiteral("Bearings from %1: set your locator in Station Setup").arg(locator)
            : QString(),
        true);
    if (QLabel* asking = fraHFBeacons->indicator(QStringLiteral("NoLocator")))
        asking->setToolTip(
            QStringLiteral("No locator of your station is stored, so distances and bearings "
                           "are worked out from %1. Type yours under File > Station Setup "
                           "and press Enter.")
                .arg(locator));
}

void frmBeacons::locatorAccepted() {
    populateDistBearingRevBearing();
    if (sharing_ && sharing_->settings().publish)
        sharing_->restart(); // reports go out under the new locator
    if (!gridUnusable_)
        fraHFBeacons->showMessage(
            tr("Distances and bearings are now worked out from %1.").arg(stationValues_->locator()),
            kPassingMessageMs);
}

QString frmBeacons::historyFile() const {
    return QDir(userDataFolder_).filePath(QStringLiteral("history.sqlite"));
}

void frmBeacons::buildHistory() {
    recorder_ = std::make_unique<HistoryRecorder>(historyFile(), clock_);
    historyReader_ =
        std::make_unique<SqliteHistoryStore>(historyFile(), SqliteHistoryStore::Access::Read);
    propagationTab = new PropagationTab(*historyReader_, *clock_);
    tabHFBeacons->addTab(propagationTab, QStringLiteral("Propagation"));
    connect(recorder_.get(), &HistoryRecorder::warning, this,
            [this](const QString& text) { warn(text); });
    connect(recorder_.get(), &HistoryRecorder::notStoredChanged, this, [this](int count) {
        fraHFBeacons->setIndicator(
            QStringLiteral("NotStored"),
            count > 0 ? tr("%n report(s) not stored", nullptr, count) : QString(), true);
    });
    connect(recorder_.get(), &HistoryRecorder::waitingChanged, this, [this](int count) {
        fraHFBeacons->setIndicator(
            QStringLiteral("Waiting"),
            count > 0 ? tr("%n report(s) waiting: the history is locked by another program",
                           nullptr, count)
                      : QString(),
            true);
    });
    connect(recorder_.get(), &HistoryRecorder::historyReplaced, propagationTab,
            [this] { propagationTab->reload(); });
    glance->watchSystemClock(*fraHFBeacons, QDBusConnection::systemBus());
    connect(clockWatch, &ClockWatch::changed, fraHFBeacons,
            [this](const QString& text, bool warns) {
                fraHFBeacons->setIndicator(kClockIndicator, text, warns);
            });
    alerts = new AlertController(*store_, *fraHFBeacons, QDBusConnection::sessionBus(), this);
    connect(reception, &LiveReception::reported, this, [this](const SlotReport& report) {
        recorder_->record(report);
        propagationTab->addReport(report);
        alerts->take(report);
    });
    sharing_ = std::make_unique<SharingController>(*store_, *recorder_, historyFile(),
                                                   [this] { return stationValues_->locator(); });
}

void frmBeacons::chooseSharing() {
    SharingDialog dialog(
        sharing_->settings(), sharing_->passwordPlace(), [this] { return sharing_->statusText(); },
        this);
    if (dialog.exec() == QDialog::Accepted && dialog.choices() != sharing_->settings())
        sharing_->apply(dialog.choices());
}

void frmBeacons::buildReceiver() {
    receivers_ = std::make_unique<ReceiverSet>(store_, *clock_, env_.pacers);
    if (env_.makeReceiver)
        receivers_->setScheduleReceiverFactory(
            [this] { return env_.makeReceiver(*store_, *clock_); });
    // Bands whose input is "SDR" take their channel of the SDR set up in
    // File > Receivers...
    receivers_->setBandSourceFactory(
        env_.makeBandSource ? env_.makeBandSource
                            : sdrBandSources(store_, [this] { return audioCentre(); }));
    receivers_->setAudioCentre(audioCentre());
    WinPSKX1 = new WinPSKX;
    worldTab->placeSpectrum(WinPSKX1);
    reception = new LiveReception(*receivers_, *clock_, this);
    clockWatch = &reception->clockWatch();
    // Lines from one source and from the next are told apart in the waterfalls.
    connect(reception, &LiveReception::sourceChanged, this,
            [this](unsigned bandMask) { waterfalls->markSourceChange(bandMask); });
    connect(receivers_.get(), &ReceiverSet::receiversChanged, this, &frmBeacons::wireReceivers);
    connect(stationValues_.get(), &Station::changed, this, &frmBeacons::applyStation);
    applyStation();
}

// Wires the receivers there are now: spectra drive the scan (the one that
// follows the schedule; with one receiver per band, a steady pace of steps),
// states show, failures are told on the status strip.
void frmBeacons::wireReceivers() {
    slotMonitor = reception->monitorOfBand(receivers_->perBand() ? 0 : -1);
    for (Receiver* r : receivers_->receivers()) {
        connect(r, &Receiver::stateChanged, this, [this] { showWhetherSimulated(); });
        // Said on the status strip: a failure met under way never opens a box.
        const int band = receivers_->bandOf(r);
        connect(r, &Receiver::failed, fraHFBeacons, [this, band](const QString& text) {
            fraHFBeacons->showMessage(
                band < 0 ? text : QStringLiteral("%1: %2").arg(bandTabCaption(int16_t(band)), text),
                0);
        });
    }
    unsigned fixed = 0;
    for (int k = 0; k < kBandCount; ++k)
        if (receivers_->perBand() && receivers_->receiverOfBand(k))
            fixed |= 1u << k;
    if (scanView)
        scanView->scheduler().setFixedBands(fixed);
    if (Receiver* scheduled = receivers_->scheduleReceiver()) {
        if (bandTick_)
            bandTick_->stop();
        connect(scheduled, &Receiver::SpectrumUpdate, this,
                [this](int32_t frequencyHz, int32_t) { onSpectrumUpdate(frequencyHz); });
    } else {
        if (!bandTick_)
            bandTick_ = env_.pacers ? env_.pacers() : makeTimerPacer();
        bandTick_->start(kPacedTickMs, [this] { scanTick(); });
    }
    watchBand(scanView ? scanView->scheduler().currentBand() : 0);
    showWhetherSimulated();
}

Receiver* frmBeacons::receiver() const {
    if (Receiver* scheduled = receivers_->scheduleReceiver())
        return scheduled;
    return receivers_->receiverOfBand(scanView ? scanView->scheduler().currentBand() : 0);
}

void frmBeacons::watchBand(int band) {
    if (band < 0 || band >= kBandCount)
        return;
    if (scanView)
        scanView->scheduler().setWatchedBand(int16_t(band));
    Receiver* shown = receiver();
    WinPSKX1->setReceiver(shown);
    disconnect(spectrumCaption_);
    if (shown && receivers_->perBand())
        spectrumCaption_ = connect(shown, &Receiver::SpectrumUpdate, worldTab->lblRxFreq,
                                   [this](int32_t frequencyHz, int32_t) {
                                       worldTab->lblRxFreq->setText(numberText(frequencyHz));
                                   });
}

// The analyser centre goes to the receivers, their detection and the display
// at once, as the slider moves.
void frmBeacons::applyStation() {
    const int32_t centre = audioCentre();
    receivers_->setAudioCentre(centre);
    if (reception) {
        reception->setCentre(centre);
        reception->setStackVisits(stationValues_->stackVisits());
    }
    WinPSKX1->SetDisplaySpan(centre - StationSettings::kDisplayHalfSpanHz,
                             centre + StationSettings::kDisplayHalfSpanHz);
    WinPSKX1->setToolTipText(displayingText(centre));
}

void frmBeacons::chooseReceivers() {
    ReceiversDialog dialog(receivers_->plan(), this);
    const SdrSettings sdr = loadSdrSettings(store_, audioCentre());
    dialog.showSdr(sdr, findSdrDevices(), audioCentre());
    if (dialog.exec() != QDialog::Accepted)
        return;
    const SdrSettings chosen = dialog.sdrSettings();
    const bool sdrChanged =
        chosen.deviceArgs != sdr.deviceArgs || chosen.rateHz != sdr.rateHz ||
        chosen.ppm != sdr.ppm || chosen.antenna != sdr.antenna ||
        !(chosen.gainDb == sdr.gainDb || (std::isnan(chosen.gainDb) && std::isnan(sdr.gainDb)));
    if (sdrChanged && store_)
        storeSdrSettings(*store_, chosen);
    if (dialog.plan() == receivers_->plan() && !sdrChanged)
        return;
    const bool wasPerBand = receivers_->perBand();
    receivers_->apply(dialog.plan());
    reception->setDistances(tables);
    // Back to one receiver: the radio is tuned to the watched band at once.
    if (wasPerBand && !receivers_->perBand())
        scanView->radioReopened();
}

void frmBeacons::chooseAudioInput() {
    Receiver* scheduled = receivers_->scheduleReceiver();
    if (!scheduled) {
        fraHFBeacons->showMessage(tr("Each band has a receiver of its own: their inputs are "
                                     "chosen in File > Receivers..."),
                                  kPassingMessageMs);
        return;
    }
    QString choice;
    if (AudioInputDialog::getChoice(this, scheduled->audioInputChoice(), &choice))
        scheduled->selectAudioInput(choice);
}

void frmBeacons::chooseSnapshotFolder() {
    const QString folder = QFileDialog::getExistingDirectory(
        this, tr("Folder for waterfall snapshots"), world->snapshotFolder());
    if (folder.isEmpty())
        return;
    world->setSnapshotFolder(folder);
    store_->setValue(settings::kProperties, settings::kSnapshotFolder, folder);
    fraHFBeacons->showMessage(tr("Snapshots go to %1").arg(QDir::toNativeSeparators(folder)), 5000);
}

QString frmBeacons::waterfallFolder() const {
    return QDir(userDataFolder_).filePath(QStringLiteral("waterfalls"));
}

void frmBeacons::onSpectrumUpdate(int32_t frequencyHz) {
    worldTab->lblRxFreq->setText(numberText(frequencyHz));
    scanTick();
}

void frmBeacons::scanTick() {
    scanView->tick(clock_->now());
}

void frmBeacons::stopScanningForTimeSignal() {
    scanView->stopForTimeSignal();
}

void frmBeacons::buildParts() {
    waterfalls = new WaterfallBank(picWaterfall, folders_.data, this);
    waterfalls->setReceivers(
        [this](int band) -> const Receiver* { return receivers_->receiverOfBand(band); });
    waterfalls->setDisplay(WinPSKX1);
    connect(waterfalls, &WaterfallBank::paletteFault, this,
            [this](const QString& message) { fraHFBeacons->showMessage(message); });
    selection = new SelectionRules(
        *setupTab, bandTabs, [this](const QString& text) { warn(text); }, this);
    world = new WorldTabController(
        *worldTab, *waterfalls, tables, [this] { return selection->bandBoxValues(); }, *clock_,
        *fraHFBeacons, folders_.snapshots, [this](const QString& text) { warn(text); }, this);
    const QString chosen = store_->value(settings::kProperties, settings::kSnapshotFolder);
    if (!chosen.trimmed().isEmpty())
        world->setSnapshotFolder(chosen);
    scanView = std::make_unique<ScanView>(
        tables,
        ScanView::Parts{fraHFBeacons, setupTab, world, waterfalls, selection, receivers_.get()},
        [this](int32_t hz) { setRxFrequency(hz); }, [this] { return audioCentre(); });
    connect(world, &WorldTabController::beaconPicked, this, [this](int beacon) {
        rotatorControl_->pointAtBeacon(tables.beaconCall[beacon], tables.beaconBearingSP[beacon],
                                       tables.beaconBearingLP[beacon]);
    });
    glance = new GlanceController(
        *worldTab->picWorld, tables, *clock_, *store_, *mnuView,
        [this] { return stationValues_->locator(); }, this);
    connect(tabHFBeacons, &QTabWidget::tabBarClicked, world,
            [this](int) { world->refreshColumns(); });
    connect(setupTab->cmdStopScanning, &QPushButton::clicked, this,
            [this] { scanView->stopRestartClicked(); });
}

void frmBeacons::wireMenus() {
    connect(mnuFileAudioInput, &QAction::triggered, this, &frmBeacons::chooseAudioInput);
    connect(mnuFileReceivers, &QAction::triggered, this, &frmBeacons::chooseReceivers);
    connect(mnuFileSharing, &QAction::triggered, this, &frmBeacons::chooseSharing);
    connect(mnuFileSnapshotFolder, &QAction::triggered, this, &frmBeacons::chooseSnapshotFolder);
    connect(mnuFileExportHistory, &QAction::triggered, this, [this] {
        auto* dialog = new ExportHistoryDialog(historyFile(), *clock_, this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // What the Propagation tab shows is what the user most likely means to export.
        const PropagationModel::Selection shown = propagationTab->selection();
        dialog->startFrom(shown.reception, shown.spanSeconds);
        showNonModal(dialog);
    });
    connect(mnuFileSaveViewAs, &QAction::triggered, this, &frmBeacons::saveViewAs);
    connect(mnuFileAlerts, &QAction::triggered, this, [this] { alerts->showDialog(this); });
    connect(mnuAbout, &QAction::triggered, this, &frmBeacons::about);
    connect(mnuFileTimeSetup, &QAction::triggered, this, [this] { showTimeSetup(); });
    connect(setupTab->cmdHelpMoreHelp, &QToolButton::clicked, this,
            [this] { showHelpPage(QStringLiteral("Welcome.htm")); });
    connect(setupTab->cmdScanHelp, &QToolButton::clicked, this,
            [this] { showHelpPage(QStringLiteral("ScanningTabHelp.htm")); });
    connect(mnuFileRadioSetup, &QAction::triggered, this, [this] { showNonModal(radioSetup()); });
    connect(mnuFileStationSetup, &QAction::triggered, this,
            [this] { showNonModal(stationSetup()); });
}

void frmBeacons::saveViewAs() {
    // What is saved is what the tab shows: show it first.
    tabHFBeacons->setCurrentWidget(propagationTab);
    auto* dialog =
        new QFileDialog(this, tr("Save View As"), folders_.snapshots, tr("PNG pictures (*.png)"));
    dialog->setObjectName(QStringLiteral("dlgSaveViewAs"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("png"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        if (propagationTab->viewImage().save(path, "PNG"))
            fraHFBeacons->showMessage(tr("Saved %1").arg(QDir::toNativeSeparators(path)),
                                      kPassingMessageMs);
        else
            warn(tr("The view could not be saved as %1.").arg(QDir::toNativeSeparators(path)));
    });
    dialog->open();
}

void frmBeacons::showWhetherSimulated() {
    bool anySimulated = false;
    QStringList missing;
    for (int k = 0; k < kBandCount; ++k) {
        const Receiver* r = receivers_->receiverOfBand(k);
        const bool simulated = r && r->isSimulated();
        anySimulated = anySimulated || simulated;
        bandTabs[size_t(k)]->setSimulated(simulated);
        // A band's own receiver whose input does not run says so on its tab.
        const QString failure = r && receivers_->perBand() ? r->state().failure : QString();
        bandTabs[size_t(k)]->setInputProblem(failure);
        if (!failure.isEmpty())
            missing << bandTabCaption(int16_t(k));
    }
    setWindowTitle(anySimulated ? QStringLiteral("Beacons - simulated receiver")
                                : QStringLiteral("Beacons"));
    fraHFBeacons->setIndicator(QStringLiteral("Simulated"),
                               anySimulated ? QStringLiteral("SIMULATED") : QString(), true);
    fraHFBeacons->setIndicator(QStringLiteral("NoInput"),
                               missing.isEmpty()
                                   ? QString()
                                   : tr("No audio on %1").arg(missing.join(QStringLiteral(", "))),
                               true);
}

bool frmBeacons::anyBandEnabled() const {
    return selection->anyBandEnabled();
}

void frmBeacons::warn(const QString& text) {
    showMessage(QMessageBox::Warning, QStringLiteral("Beacons"), text);
}

void frmBeacons::showMessage(QMessageBox::Icon icon, const QString& title, const QString& text) {
    if (env_.messageBox) {
        env_.messageBox(icon, title, text);
        return;
    }
    // Over the window the user is in when it is one of ours (a setup dialog that
    // reports a port failure), and back to that window afterwards: otherwise the
    // window system gives the focus to the main window, which then covers the dialog.
    QPointer<QWidget> over = this;
    for (QWidget* w = QApplication::activeWindow(); w; w = w->parentWidget()) {
        if (w == this) {
            over = QApplication::activeWindow();
            break;
        }
    }
    QMessageBox box(icon, title, text, QMessageBox::Ok, over);
    box.exec();
    if (over && over->isVisible()) {
        over->raise();
        over->activateWindow();
    }
}

} // namespace beacons
