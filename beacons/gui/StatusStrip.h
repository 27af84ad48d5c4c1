#pragma once
// The status strip under the tabs: clock, band, callsign, distance and bearings
// of the beacon on the air.

#include "Widgets.h"

namespace beacons {

class StatusStrip : public QGroupBox {
    Q_OBJECT
public:
    explicit StatusStrip(QWidget* parent = nullptr);

    QLabel* lblTime;
    QLabel* lblBand;
    QLabel* lblCall;
    QLabel* lblDISTkm;
    QLabel* lblDISTmi;
    QLabel* lblSPdeg;
    QLabel* lblLPdeg;
};

} // namespace beacons
