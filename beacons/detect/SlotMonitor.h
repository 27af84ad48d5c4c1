#pragma once
// Live detection for one receiver: fed the receiver's audio blocks with their
// UTC time, it keeps the beacon detector told which band the receiver hears
// (from the frequency it was tuned to, or the band it is fixed to), its
// analyser centre and where its audio comes from, and sends each slot report
// out through `reported` (to the history, the Propagation tab and the clock
// watch). No widgets: the window wires it to its receiver.

#include "BeaconDetector.h"
#include "BeaconTables.h"
#include "ClockCheck.h"

#include <QObject>
#include <QTimer>
#include <QVector>

#include <optional>

namespace beacons {

class Clock;

class SlotMonitor : public QObject {
    Q_OBJECT
public:
    explicit SlotMonitor(QObject* parent = nullptr);

    // A block of the receiver's audio (8000 Hz mono) whose first sample was
    // heard at firstUtcMs (ms since 1970 UTC).
    void feed(const QVector<float>& block, qint64 firstUtcMs);
    // The receiver was tuned to hz (dial frequency less the analyser centre
    // centreHz): the band whose beacons it hears then, or none (a time station).
    void tuned(int32_t hz, int32_t centreHz);
    // The receiver hears band 0..4 whatever it is tuned to (a receiver fixed to
    // a band); any other value: none.
    void setBand(int band);
    // The receiver's analyser centre, Hz.
    void setCentre(int32_t centreHz);
    // Where the receiver's audio now comes from, copied into every report.
    void setSource(ReportSource kind, const QString& name);
    // Scanning on (reports) or off (the receiver may be elsewhere: none).
    void setActive(bool active);
    // Visits of a beacon on a band stacked, 2..8.
    void setStackVisits(int visits);

    const BeaconDetector& detector() const { return detector_; }

signals:
    void reported(const beacons::SlotReport& report);

private:
    BeaconDetector detector_;
};

// The clock check of the status strip: from the time offsets of the beacons
// heard by every receiver, how far the computer's clock is off ("Clock
// +0.23 s", a warning beyond 0.5 s; nothing without agreement). Estimates
// whose beacons are older than 15 minutes go.
class ClockWatch : public QObject {
    Q_OBJECT
public:
    // clock must outlive the watch.
    explicit ClockWatch(const Clock& clock, QObject* parent = nullptr);

    // A slot report of any receiver.
    void add(const SlotReport& report);
    // The short-path distances of the beacons changed (a new home locator).
    void setDistances(const BeaconTables& tables);
    // The clock's error now, seconds (positive: the clock is ahead); none
    // without agreement.
    std::optional<double> errorSeconds() const;

signals:
    // What the status strip shows (empty: nothing), and whether as a warning.
    void changed(const QString& text, bool warns);

private:
    void tell();

    const Clock& clock_;
    ClockCheck check_;
    QTimer ageing_;
    QString told_;
    bool toldWarns_ = false;
    bool toldOnce_ = false;
};

} // namespace beacons
