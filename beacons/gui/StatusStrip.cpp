#include "StatusStrip.h"

#include "Twips.h"

namespace beacons {

StatusStrip::StatusStrip(QWidget* parent) : QGroupBox(parent) {
    setObjectName(QStringLiteral("fraHFBeacons"));
    setGeometry(twipsRect(120, 8280, 13335, 495));
    const auto bold = [this](const QString& caption, int left, int width) {
        return makeLabel(this, caption, left, 180, width, 255, Qt::AlignLeft | Qt::AlignVCenter,
                         true);
    };
    lblTime = bold(QStringLiteral("Time"), 120, 975);
    lblBand = bold(QStringLiteral("Band"), 1200, 1095);
    lblBand->setToolTip(QStringLiteral("Current band being scanned."));
    lblCall = bold(QStringLiteral("Call"), 2400, 855);
    lblCall->setToolTip(QStringLiteral("Callsign of the current beacon."));
    lblDISTkm = bold(QStringLiteral("Dist (km)"), 6120, 975);
    QLabel* distance =
        makeLabel(this, QStringLiteral("(km)    Distance    (mi)"), 7200, 180, 1575, 255);
    distance->setToolTip(QStringLiteral("Distance from your station."));
    lblDISTmi = bold(QStringLiteral("Dist (mi)"), 8880, 975);
    lblSPdeg = bold(QStringLiteral("-SP-"), 10440, 495);
    QLabel* bearing =
        makeLabel(this, QStringLiteral("(SP)   Bearing   (LP)"), 11160, 180, 1455, 255);
    bearing->setToolTip(QStringLiteral("Short path and Long Path bearings fro myour station."));
    lblLPdeg = bold(QStringLiteral("-LP-"), 12720, 495);
    lblTime->setObjectName(QStringLiteral("lblTime"));
    lblBand->setObjectName(QStringLiteral("lblBand"));
    lblCall->setObjectName(QStringLiteral("lblCall"));
    lblDISTkm->setObjectName(QStringLiteral("lblDISTkm"));
    lblDISTmi->setObjectName(QStringLiteral("lblDISTmi"));
    lblSPdeg->setObjectName(QStringLiteral("lblSPdeg"));
    lblLPdeg->setObjectName(QStringLiteral("lblLPdeg"));
}

} // namespace beacons
