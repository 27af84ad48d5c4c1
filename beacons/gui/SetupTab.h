#pragma once
// The "Setup" tab: the web browser frame on the left and, on the right, a
// nested tab control with the scan settings ("Misc") and the band and beacon
// check boxes (" Bands 'n Beacons").

#include "TriStateBox.h"
#include "Widgets.h"

#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <array>

namespace beacons {

class SetupTab : public QWidget {
    Q_OBJECT
public:
    explicit SetupTab(QWidget* parent = nullptr);

    // Puts the browser frame in its place on the left (120, 360 in the tab control).
    void placeWebFrame(QWidget* frame);

    QTabWidget* tabBeaconsAndBandsStuff;
    // "Misc"
    QToolButton* cmdHelpMoreHelp;
    QGroupBox* fraScanning;
    QPushButton* cmdStopScanning;
    QToolButton* cmdScanHelp;
    QGroupBox* fraScanStyle;
    QRadioButton* optContinuous;
    QRadioButton* optScanStyleRestart;
    QGroupBox* fraScanDuration;
    QRadioButton* optScanRateDash;
    QRadioButton* optScanRateFull;
    QGroupBox* fraDropData;
    QRadioButton* optDropNoThanks;
    QRadioButton* optDropEveryMidnight;
    // " Bands 'n Beacons"
    QGroupBox* fraEtcBands;
    std::array<TriStateBox*, 5> chkBandScanEnable{};
    QGroupBox* fraBeaconsToScan;
    // Beacon boxes in beacon order ("chk" + callsign).
    std::array<TriStateBox*, 18> chkBeacon{};
};

} // namespace beacons
