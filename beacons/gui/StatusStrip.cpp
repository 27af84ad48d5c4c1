#include "StatusStrip.h"

#include "Twips.h"

#include <QStatusBar>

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

    messageLine_ = new QStatusBar;
    messageLine_->setObjectName(QStringLiteral("staMessages"));
    messageLine_->setFont(designFont());
    messageLine_->setSizeGripEnabled(false);
}

void StatusStrip::showMessage(const QString& text, int timeoutMs) {
    messageLine_->showMessage(text, timeoutMs);
}

QString StatusStrip::currentMessage() const {
    return messageLine_->currentMessage();
}

void StatusStrip::setIndicator(const QString& name, const QString& text, bool warning) {
    QLabel* label = indicators_.value(name);
    if (text.isEmpty()) {
        if (label) {
            indicators_.remove(name);
            messageLine_->removeWidget(label);
            label->deleteLater();
        }
        return;
    }
    if (!label) {
        label = new QLabel;
        label->setObjectName(QStringLiteral("ind") + name);
        label->setFont(designFont(true));
        label->setContentsMargins(4, 0, 4, 0);
        messageLine_->addPermanentWidget(label);
        indicators_.insert(name, label);
    }
    label->setText(text);
    // The warning colour: black on amber, readable in light and dark themes.
    label->setStyleSheet(warning ? QStringLiteral("color: black; background: rgb(255,190,0);")
                                 : QString());
}

QLabel* StatusStrip::indicator(const QString& name) const {
    return indicators_.value(name);
}

} // namespace beacons
