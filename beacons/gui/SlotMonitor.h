#pragma once
// Live detection: listens to the audio the spectrum component analyses and
// keeps the beacon detector told what the receiver is tuned to and where the
// audio comes from; each slot report goes out through `reported` (to the
// history and the Propagation tab) and into the clock check, whose verdict it
// shows on the status strip ("Clock +0.23 s", in the warning colour beyond
// 0.5 s; nothing without agreement).

#include "BeaconDetector.h"
#include "BeaconTables.h"
#include "ClockCheck.h"

#include <QObject>
#include <QTimer>
#include <QVector>

namespace beacons {

class Clock;
class StatusStrip;
class WinPSKX;

class SlotMonitor : public QObject {
    Q_OBJECT
public:
    // Name of the clock check's indicator on the status strip.
    static inline const QString kClockIndicator = QStringLiteral("Clock");

    // All three must outlive the monitor.
    SlotMonitor(WinPSKX& component, const Clock& clock, StatusStrip& status,
                QObject* parent = nullptr);

    // The receiver was tuned to hz (dial frequency less the analyser centre
    // centreHz): the band whose beacons it hears then, or none (a time station).
    void tuned(int32_t hz, int32_t centreHz);
    // The short-path distances of the beacons changed (a new home locator).
    void setDistances(const BeaconTables& tables);

    const BeaconDetector& detector() const { return detector_; }

signals:
    void reported(const beacons::SlotReport& report);

private:
    void onSamples(const QVector<float>& samples);
    void onReport(const SlotReport& report);
    void showClockCheck();

    WinPSKX& component_;
    const Clock& clock_;
    StatusStrip& status_;
    BeaconDetector detector_;
    ClockCheck clockCheck_;
    QTimer ageing_; // an estimate whose beacons are older than 15 minutes goes
};

} // namespace beacons
