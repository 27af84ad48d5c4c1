#include "frmBeacons.h"

#include "NumberText.h"
#include "Twips.h"
#include "WinPSKX.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QScreen>

namespace beacons {

namespace {

const QString kProperties = QStringLiteral("Properties");

} // namespace

frmBeacons::frmBeacons(BeaconsEnvironment environment, QWidget* parent)
    : QMainWindow(parent), env_(std::move(environment)) {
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
    setWindowTitle(QStringLiteral("Beacons"));
    setFont(designFont(true));
    buildMenus();
    buildLayout();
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

    fraHFBeacons = new StatusStrip(central);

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
    const int height = px(8295 + 1200);
    setFixedSize(width, height);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - width) / 2, area.y() + (area.height() - height) / 2);
    }

    // 2. Radio index.
    currentRadio =
        roundToInt16(leadingNumber(store_->value(kProperties, QStringLiteral("CurrentRadio"))));

    // 3. Beacon table.
    tables.fill();

    // 7. Spectrum component.
    WinPSKX1 = env_.makeSpectrum ? env_.makeSpectrum(*store_, *clock_) : nullptr;
    if (WinPSKX1) {
        worldTab->placeSpectrum(WinPSKX1);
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
    store_->setValue(kProperties, QStringLiteral("currentRadio"), numberText(currentRadio));
    store_->setValue(kProperties, QStringLiteral("Palette"), myColorFile);
    store_->setValue(kProperties, QStringLiteral("CurrentRadio"), numberText(currentRadio));
    store_->sync();
    if (WinPSKX1)
        WinPSKX1->StopSoundCard();
}

void frmBeacons::closeEvent(QCloseEvent* event) {
    closeDown();
    event->accept();
}

void frmBeacons::setRxFrequency(int32_t frequencyHz) {
    const int64_t shown = int64_t(frequencyHz) + audioCentre();
    fraHFBeacons->lblBand->setText(QString::number(shown).left(5));
    if (WinPSKX1)
        WinPSKX1->setReceiverFrequency(frequencyHz);
}

int32_t frmBeacons::audioCentre() {
    return 800;
}

bool frmBeacons::anyBandEnabled() const {
    for (const TriStateBox* box : setupTab->chkBandScanEnable) {
        if (box->enabled())
            return true;
    }
    return false;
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
