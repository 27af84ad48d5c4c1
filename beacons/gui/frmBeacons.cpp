#include "frmBeacons.h"

#include "HamlibRotator.h"
#include "NumberText.h"
#include "RadioControl.h"
#include "RadioDispatch.h"
#include "Selection.h"
#include "SerialLink.h"
#include "SettingsKeys.h"
#include "SnapshotSaver.h"
#include "SystemClockSetter.h"
#include "Twips.h"
#include "WebPane.h"
#include "WinPSKX.h"
#include "WorldMapCode.h"
#include "frmRadioSetup.h"
#include "frmStation.h"
#include "frmTime.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>

namespace beacons {

namespace {

// Shows a dialog beside the main window, in front, without blocking it.
void showNonModal(QWidget* dialog) {
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

} // namespace

frmBeacons::frmBeacons(BeaconsEnvironment environment, QWidget* parent)
    : QMainWindow(parent), env_(std::move(environment)), station_([this] {
          return new frmStation(
              *store_, WinPSKX1, [this] { populateDistBearingRevBearing(); }, this);
      }),
      radio_([this] {
          return new frmRadioSetup(
              *radioControl_, rotatorControl_.get(),
              [this](const QString& page) { showHelpPage(page); }, this);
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
    setWindowTitle(QStringLiteral("Beacons"));
    setFont(designFont(true));
    buildMenus();
    buildLayout();
    wireRadio();
    // The component exists from the start so the station dialog can steer it; it
    // starts working only in start-up step 7.
    WinPSKX1 =
        env_.makeSpectrum ? env_.makeSpectrum(*store_, *clock_) : new WinPSKX(store_, clock_);
    if (WinPSKX1) {
        worldTab->placeSpectrum(WinPSKX1);
        connect(WinPSKX1, &WinPSKX::SpectrumUpdate, this,
                [this](int32_t frequencyHz, int32_t) { onSpectrumUpdate(frequencyHz); });
    }
    startUp();
}

frmBeacons::~frmBeacons() {
    closeDown();
}

void frmBeacons::buildMenus() {
    mnuFile = menuBar()->addMenu(tr("&File"));
    mnuFileRadioSetup = mnuFile->addAction(tr("&Radio Setup"));
    mnuFileStationSetup = mnuFile->addAction(tr("&Station Setup"));
    mnuFileTimeSetup = mnuFile->addAction(tr("&Time Setup"));
    mnuFileAudioInput = mnuFile->addAction(tr("&Audio Input..."));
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
        webPane = new WebPane(nullptr, QDir::currentPath());
        setupTab->placeWebFrame(webPane);
    } else {
        setupTab->placeWebFrame(makeFrame(nullptr, QStringLiteral("Web"), 0, 0, 9015, 7815));
    }
    connect(tabHFBeacons, &QTabWidget::tabBarClicked, this, [this](int) { refreshWorldColumns(); });
    wireSelection();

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
    // The comparison is exact: any other name, in any other case, is Traditional.
    const QString stored = store_->value(settings::kProperties, settings::kPalette);
    QRadioButton* option = worldTab->optTraditional;
    for (const PaletteOption& candidate : paletteOptions()) {
        if (!candidate.fileName.isEmpty() && stored == candidate.fileName)
            option = candidate.option;
    }
    option->setChecked(true);
    choosePalette(option);

    // 7. Spectrum component.
    if (WinPSKX1) {
        WinPSKX1->SetFFTMode(0, -1, 0);
        WinPSKX1->StartSoundCard(-1, 1);
        WinPSKX1->setAFCLimit(0);
        WinPSKX1->setRXSearchRange(0);
    }

    // 8. Waterfall boxes: full height, persistent drawing (each box keeps its own image).
    for (PictureBox* box : picWaterfall)
        box->resize(box->width(), px(7125));

    // 9. First tuning: band 0 less the analyser centre.
    setRxFrequency(bandDialFrequency(0) - audioCentre());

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
    store_->setValue(settings::kProperties, settings::kPalette, myColorFile);
    store_->setValue(settings::kProperties, settings::kCurrentRadio, numberText(currentRadio));
    store_->sync();
    if (WinPSKX1)
        WinPSKX1->StopSoundCard();
}

void frmBeacons::closeEvent(QCloseEvent* event) {
    closeDown();
    event->accept();
}

void frmBeacons::setRxFrequency(int32_t frequencyHz) {
    fraHFBeacons->lblBand->setText(bandLabelCaption(frequencyHz, audioCentre()));
    if (WinPSKX1)
        WinPSKX1->setReceiverFrequency(frequencyHz);
    radioControl_->tune(frequencyHz);
}

void frmBeacons::wireRadio() {
    radioControl_ = std::make_unique<RadioControl>(
        *store_, env_.makeSerialLink ? env_.makeSerialLink() : nullptr);
    radioControl_->setWarningHook([this](const QString& text) {
        showMessage(QMessageBox::Warning, QStringLiteral("Beacons"), text);
    });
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
    return stationSetup()->audioCenter();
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
        // Not owned by the main window: it stays open after the main window closes.
        timeDialog_ = new frmTime(*setter, nullptr);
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
    if (band < 0 || band >= kBandCount)
        return false;
    const SnapshotResult result = saveSnapshot(worldTab->picWorldSpectrumDisplay[band]->image(),
                                               worldTab->fraWorldByCallDisplay->title(),
                                               int16_t(band), *clock_, QDir::currentPath());
    if (!result.ok())
        showMessage(QMessageBox::Warning, QStringLiteral("Beacons"), result.error);
    return result.ok();
}

void frmBeacons::populateDistBearingRevBearing() {
    beacons::populateDistBearingRevBearing(stationSetup()->grid(), *loader_, tables);
}

void frmBeacons::worldMapPressed(QPointF twips) {
    const PictureBox* map = worldTab->picWorld;
    const int beacon =
        beaconAtPress(tables, twips.x(), twips.y(), double(map->width()) * kTwipsPerPixel,
                      double(map->height()) * kTwipsPerPixel);
    if (beacon < 0)
        return;
    worldTab->fraWorldByCallDisplay->setTitle(worldByCallCaption(tables, beacon));
    rotatorControl_->pointAtBeacon(tables.beaconCall[beacon], tables.beaconBearingSP[beacon],
                                   tables.beaconBearingLP[beacon]);
    const auto waterfalls = waterfallsForWorldDisplay(tables, beacon, bandBoxValues());
    for (int k = 0; k < kBandCount; ++k) {
        if (waterfalls[k] >= 0)
            worldTab->picWorldSpectrumDisplay[k]->paintPicture(
                picWaterfall[waterfalls[k]]->image());
    }
}

void frmBeacons::onSpectrumUpdate(int32_t frequencyHz) {
    worldTab->lblRxFreq->setText(numberText(frequencyHz));
    scanTick();
}

void frmBeacons::scanTick() {
    scheduler.scanTick(clock_->now(), *this);
}

void frmBeacons::drawWaterfallLine(int waterfall) {
    if (waterfall < 0 || waterfall >= kWaterfallCount || !WinPSKX1)
        return;
    const BinWindow window = binWindow(WinPSKX1->AnalyzerCenterFreq());
    WinPSKX1->GetSpectrumBins(spectrum_.data(), window.lower, window.upper);
    PictureBox* box = picWaterfall[waterfall];
    beacons::drawWaterfallLine(box->image(), spectrum_.data(), window, myColorFile.isEmpty(),
                               paletteColors);
    box->imageChanged();
}

void frmBeacons::loadPalette(const QString& fileName) {
    if (WinPSKX1)
        WinPSKX1->LoadPaletteFile(fileName);
    if (fileName.isEmpty())
        return;
    paletteColors.load(fileName);
}

std::array<frmBeacons::PaletteOption, 4> frmBeacons::paletteOptions() const {
    return {{{worldTab->optTraditional, QString()},
             {worldTab->optColdfire, QStringLiteral("coldfire.pal")},
             {worldTab->optTopo, QStringLiteral("topo.pal")},
             {worldTab->optVolcano, QStringLiteral("volcano.pal")}}};
}

void frmBeacons::choosePalette(QRadioButton* option) {
    myColorFile.clear();
    for (const PaletteOption& candidate : paletteOptions()) {
        if (candidate.option == option)
            myColorFile = candidate.fileName;
    }
    loadPalette(myColorFile);
}

void frmBeacons::stopScanningForTimeSignal() {
    scheduler.stopByTimeDialog(*this);
}

void frmBeacons::setClockCaption(const QString& hhmmss) {
    fraHFBeacons->lblTime->setText(hhmmss);
}

void frmBeacons::setAnalyzerCenterFreq(int32_t hz) {
    if (WinPSKX1)
        WinPSKX1->setAnalyzerCenterFreq(hz);
}

void frmBeacons::paintMarker(int16_t xTwips, int16_t yTwips, QRgb colour) {
    // A filled circle of radius 40 twips around the position, outline and fill alike.
    QImage& map = worldTab->picWorld->image();
    QPainter p(&map);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor::fromRgb(colour));
    p.setBrush(QColor::fromRgb(colour));
    const double r = double(kMarkerRadiusTwips) / kTwipsPerPixel;
    p.drawEllipse(QPointF(double(xTwips) / kTwipsPerPixel, double(yTwips) / kTwipsPerPixel), r, r);
    p.end();
    worldTab->picWorld->imageChanged();
}

void frmBeacons::setStatusCaptions(const StatusCaptions& captions) {
    fraHFBeacons->lblCall->setText(captions.call);
    fraHFBeacons->lblBand->setText(captions.band);
    fraHFBeacons->lblDISTkm->setText(captions.distKm);
    fraHFBeacons->lblDISTmi->setText(captions.distMi);
    fraHFBeacons->lblSPdeg->setText(captions.bearingSP);
    fraHFBeacons->lblLPdeg->setText(captions.bearingLP);
}

bool frmBeacons::fullScanRate() {
    return setupTab->optScanRateFull->isChecked();
}

bool frmBeacons::bandEnabled(int band) {
    return band >= 0 && band < kBandCount && setupTab->chkBandScanEnable[band]->enabled();
}

void frmBeacons::setStopButtonCaption(const QString& caption) {
    setupTab->cmdStopScanning->setText(caption);
    setupTab->cmdStopScanning->setProperty("tag", scheduler.stopTag());
}

void frmBeacons::wireSelection() {
    for (int k = 0; k < kBandCount; ++k)
        connect(setupTab->chkBandScanEnable[k], &TriStateBox::valueClicked, this,
                [this, k] { bandBoxClicked(k); });
    for (int b = 0; b < kBeaconCount; ++b)
        connect(setupTab->chkBeacon[b], &TriStateBox::valueClicked, this,
                [this, b] { beaconBoxClicked(b); });
    connect(worldTab->picWorld, &PictureBox::pressed, this,
            [this](QPointF twips, Qt::MouseButton) { worldMapPressed(twips); });
    connect(mnuFileAudioInput, &QAction::triggered, this, [this] {
        if (WinPSKX1)
            WinPSKX1->chooseAudioInput(this);
    });
    connect(mnuAbout, &QAction::triggered, this, &frmBeacons::about);
    connect(mnuFileTimeSetup, &QAction::triggered, this, [this] { showTimeSetup(); });
    connect(setupTab->cmdHelpMoreHelp, &QToolButton::clicked, this,
            [this] { showHelpPage(QStringLiteral("Welcome.htm")); });
    connect(setupTab->cmdScanHelp, &QToolButton::clicked, this,
            [this] { showHelpPage(QStringLiteral("ScanningTabHelp.htm")); });
    for (int k = 0; k < kBandCount; ++k)
        connect(worldTab->picWorldSpectrumDisplay[k], &PictureBox::clicked, this,
                [this, k] { saveWorldDisplay(k); });
    connect(worldTab->fraWorldByCallDisplay, &CaptionFrame::doubleClicked, this, [this] {
        for (int k = 0; k < kBandCount; ++k)
            saveWorldDisplay(k);
    });
    connect(mnuFileRadioSetup, &QAction::triggered, this, [this] { showNonModal(radioSetup()); });
    connect(mnuFileStationSetup, &QAction::triggered, this,
            [this] { showNonModal(stationSetup()); });
    connect(setupTab->cmdStopScanning, &QPushButton::clicked, this,
            [this] { scheduler.stopRestartClicked(*this); });
    for (const PaletteOption& candidate : paletteOptions()) {
        QRadioButton* option = candidate.option;
        connect(option, &QRadioButton::clicked, this, [this, option] { choosePalette(option); });
    }
}

void frmBeacons::bandBoxClicked(int band) {
    if (anyBandEnabled())
        return;
    showMessage(QMessageBox::Warning, QStringLiteral("Beacons"), QString::fromUtf8(kNoBandWarning));
    setupTab->chkBandScanEnable[band]->setValue(kTicked);
}

namespace {

QColor roleColour(ColourRole role, const QPalette& palette) {
    switch (role) {
    case ColourRole::ButtonText:
        return palette.color(QPalette::ButtonText);
    case ColourRole::GrayText:
        return palette.color(QPalette::Disabled, QPalette::WindowText);
    case ColourRole::ThreeDLight:
        return palette.color(QPalette::Light);
    case ColourRole::Black:
        break;
    }
    return QColor(Qt::black);
}

void setForeground(QLabel* label, const QColor& colour) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

} // namespace

void frmBeacons::beaconBoxClicked(int beacon) {
    const QColor colour =
        roleColour(beaconTitleColour(setupTab->chkBeacon[beacon]->value()), palette());
    for (int k = 0; k < kBandCount; ++k)
        setForeground(bandTabs[k]->titles[beacon], colour);
}

void frmBeacons::refreshWorldColumns() {
    for (int k = 0; k < kBandCount; ++k) {
        const WorldColumnLook look = worldColumnLook(setupTab->chkBandScanEnable[k]->value());
        setForeground(worldTab->lblWorldBands[k], roleColour(look.caption, palette()));
        worldTab->picWorldSpectrumDisplay[k]->setBackColor(roleColour(look.background, palette()));
    }
}

std::array<int, kBandCount> frmBeacons::bandBoxValues() const {
    std::array<int, kBandCount> values{};
    for (int k = 0; k < kBandCount; ++k)
        values[k] = setupTab->chkBandScanEnable[k]->value();
    return values;
}

bool frmBeacons::anyBandEnabled() const {
    return beacons::anyBandEnabled(bandBoxValues());
}

void frmBeacons::showMessage(QMessageBox::Icon icon, const QString& title, const QString& text) {
    if (env_.messageBox) {
        env_.messageBox(icon, title, text);
        return;
    }
    QMessageBox box(icon, title, text, QMessageBox::Ok, this);
    box.exec();
}

} // namespace beacons
