#include "SetupTab.h"

#include "BeaconTables.h"
#include "ButtonIcons.h"
#include "Selection.h"
#include "Twips.h"

namespace beacons {

namespace {

// Places inside the nested tab control are given relative to the control; its
// pages start below the tab row.
QRect nestedPageRect(int left, int top, int width, int height) {
    return twipsRect(left - 60, top - 360, width, height);
}

QRadioButton* makeOption(QWidget* parent, const QString& caption, int left, bool enabled) {
    auto* option = new QRadioButton(caption, parent);
    option->setFont(designFont());
    option->setGeometry(twipsRect(left, 240, 1575, 255));
    option->setEnabled(enabled);
    return option;
}

QToolButton* makeHelpButton(QWidget* parent, int left, int top) {
    auto* button = new QToolButton(parent);
    button->setIcon(buttonIcon(ButtonPicture::Help));
    button->setGeometry(twipsRect(left, top, 375, 375));
    return button;
}

// Where each beacon's box sits in the three columns of six.
constexpr int kBeaconBoxLeft[kBeaconCount] = {240,  240,  240,  240,  240,  240,  1290, 1320, 1320,
                                              1320, 1320, 1320, 2280, 2280, 2280, 2280, 2280, 2280};

} // namespace

SetupTab::SetupTab(QWidget* parent) : QWidget(parent) {
    tabBeaconsAndBandsStuff = new QTabWidget(this);
    tabBeaconsAndBandsStuff->setObjectName(QStringLiteral("tabBeaconsAndBandsStuff"));
    tabBeaconsAndBandsStuff->setFont(designFont());
    tabBeaconsAndBandsStuff->setGeometry(twipsRect(9240 - 120, 480 - 360, 3915, 7695));

    // "Misc"
    auto* misc = new QWidget;
    tabBeaconsAndBandsStuff->addTab(misc, QStringLiteral("Misc"));
    QLabel* moreHelp = makeLabel(misc, QStringLiteral("More help:"), 0, 0, 975, 255,
                                 Qt::AlignRight | Qt::AlignVCenter);
    moreHelp->setGeometry(nestedPageRect(240, 600, 975, 255));
    cmdHelpMoreHelp = makeHelpButton(misc, 0, 0);
    cmdHelpMoreHelp->setGeometry(nestedPageRect(1320, 540, 375, 375));
    cmdHelpMoreHelp->setObjectName(QStringLiteral("cmdHelpMoreHelp"));

    fraScanning = makeFrame(misc, QStringLiteral("Scanning"), 0, 0, 3615, 6255);
    fraScanning->setObjectName(QStringLiteral("fraScanning"));
    fraScanning->setGeometry(nestedPageRect(120, 1200, 3615, 6255));
    cmdStopScanning = new QPushButton(QStringLiteral("Stop Scanning"), fraScanning);
    cmdStopScanning->setObjectName(QStringLiteral("cmdStopScanning"));
    cmdStopScanning->setFont(designFont());
    cmdStopScanning->setGeometry(twipsRect(1920, 240, 1575, 495));
    cmdStopScanning->setProperty("tag", QString());
    cmdScanHelp = makeHelpButton(fraScanning, 120, 240);
    cmdScanHelp->setObjectName(QStringLiteral("cmdScanHelp"));

    fraScanStyle = makeFrame(fraScanning, QStringLiteral("Scan Style"), 120, 960, 3375, 615);
    optContinuous = makeOption(fraScanStyle, QStringLiteral("Continuous"), 120, true);
    optScanStyleRestart = makeOption(fraScanStyle, QStringLiteral("Restart at 00:00"), 1680, false);
    optContinuous->setChecked(true);

    fraScanDuration = makeFrame(fraScanning, QStringLiteral("Scan Duration"), 120, 1800, 3375, 615);
    optScanRateDash = makeOption(fraScanDuration, QStringLiteral("Just HiPwr Dash"), 120, true);
    optScanRateFull = makeOption(fraScanDuration, QStringLiteral("Full"), 1680, true);
    optScanRateDash->setChecked(true);

    QLabel* help = makeLabel(
        fraScanning,
        QStringLiteral("SCANNING: The longer the scan duration, the faster the waterfalls fill. If "
                       "you scan all five bands for 'just the dash', a waterfall contains more "
                       "than 24 hours of data."),
        240, 2520, 3135, 975, Qt::AlignHCenter | Qt::AlignTop);
    help->setWordWrap(true);

    fraDropData = makeFrame(fraScanning, QStringLiteral("Write Band Graphics Automatically"), 120,
                            4560, 3375, 615);
    optDropNoThanks = makeOption(fraDropData, QStringLiteral("No Thanks"), 120, true);
    optDropEveryMidnight = makeOption(fraDropData, QStringLiteral("Every Midnight"), 1680, false);
    optDropNoThanks->setChecked(true);

    // " Bands 'n Beacons"
    auto* bands = new QWidget;
    tabBeaconsAndBandsStuff->addTab(bands, QStringLiteral(" Bands 'n Beacons"));
    fraEtcBands = makeFrame(bands, QStringLiteral("Bands to Scan"), 0, 0, 3615, 3135);
    fraEtcBands->setObjectName(QStringLiteral("fraEtcBands"));
    fraEtcBands->setGeometry(nestedPageRect(120, 480, 3615, 3135));
    QLabel* tick =
        makeLabel(fraEtcBands, QStringLiteral("\u2714"), 240, 360, 420, 405, Qt::AlignCenter, true);
    tick->setStyleSheet(QStringLiteral("color: #008000; font-size: 18px;"));
    QLabel* check = makeLabel(fraEtcBands, QStringLiteral("Check the bands you wish to scan."), 840,
                              360, 1695, 375);
    check->setWordWrap(true);
    for (int k = 0; k < kBandCount; ++k) {
        auto* box =
            new TriStateBox(bandCheckCaption(int16_t(k)), kBandBoxStartValues[k], fraEtcBands);
        box->setObjectName(QStringLiteral("chkBandScanEnable%1").arg(k));
        box->setFont(designFont());
        box->setGeometry(twipsRect(240, 960 + 360 * k, k == 4 ? 975 : 855, 255));
        chkBandScanEnable[k] = box;
    }
    QLabel* notePicture = makeLabel(fraEtcBands, QStringLiteral("\u270E"), 1680, 1800, 480, 240,
                                    Qt::AlignCenter, true);
    notePicture->setToolTip(QStringLiteral("Note"));
    QLabel* note = makeLabel(
        fraEtcBands,
        QStringLiteral("Select only one band if you are manually setting the radio frequency."),
        2280, 1800, 1215, 975, Qt::AlignLeft | Qt::AlignTop);
    note->setWordWrap(true);

    fraBeaconsToScan = makeFrame(bands, QStringLiteral("Beacons to Scan"), 0, 0, 3615, 3780);
    fraBeaconsToScan->setObjectName(QStringLiteral("fraBeaconsToScan"));
    fraBeaconsToScan->setGeometry(nestedPageRect(120, 3720, 3615, 3780));
    QLabel* grey = makeLabel(
        fraBeaconsToScan,
        QStringLiteral("De-selecting inactive beacons will 'grey out' their waterfall titles."),
        360, 360, 2535, 375, Qt::AlignCenter);
    grey->setWordWrap(true);
    for (int b = 0; b < kBeaconCount; ++b) {
        const QString call = QString::fromLatin1(kBeacons[b].call);
        auto* box = new TriStateBox(call, kBeaconBoxStartValues[b], fraBeaconsToScan);
        box->setObjectName(QStringLiteral("chk") + call);
        box->setFont(designFont());
        box->setGeometry(twipsRect(kBeaconBoxLeft[b], 1200 + 360 * (b % 6), 945, 255));
        chkBeacon[b] = box;
    }
}

void SetupTab::placeWebFrame(QWidget* frame) {
    frame->setParent(this);
    frame->setGeometry(twipsRect(0, 0, 9015, 7815));
    frame->show();
}

} // namespace beacons
