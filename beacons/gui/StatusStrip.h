#pragma once
// The status strip under the tabs: clock, band, callsign, distance and bearings
// of the beacon on the air, and below them a message line: passing messages on
// the left (a snapshot saved, a radio that does not answer) and lasting
// indicators on the right (simulated signals, the clock check, reports not
// stored), each under a name of its own so that parts of the program set and
// clear theirs without touching the others'.

#include "Widgets.h"

#include <QMap>

class QStatusBar;

namespace beacons {

class StatusStrip : public QGroupBox {
    Q_OBJECT
public:
    explicit StatusStrip(QWidget* parent = nullptr);

    // The message line; the main window places it at its bottom edge.
    QStatusBar* messageLine() const { return messageLine_; }
    // Shows text on the message line for timeoutMs milliseconds (0: until replaced).
    void showMessage(const QString& text, int timeoutMs = 0);
    // The message shown now; empty when none.
    QString currentMessage() const;
    // Sets the indicator called name (empty text removes it); warning draws it in
    // the warning colour. Indicators keep the order in which they first appeared.
    void setIndicator(const QString& name, const QString& text, bool warning = false);
    // The indicator called name, or null when it is not shown.
    QLabel* indicator(const QString& name) const;

    QLabel* lblTime;
    QLabel* lblBand;
    QLabel* lblCall;
    QLabel* lblDISTkm;
    QLabel* lblDISTmi;
    QLabel* lblSPdeg;
    QLabel* lblLPdeg;

private:
    QStatusBar* messageLine_;
    QMap<QString, QLabel*> indicators_;
};

} // namespace beacons
