#pragma once
// Live detection over every receiver the program runs: one slot monitor for
// each receiver (told the band it hears: fixed, or whatever the schedule tuned
// it to), the clock check fed by all of them, and the marks in the waterfalls
// where a band's audio source changed. Rebuilt whenever the set of receivers
// is. Every slot report of any receiver goes out through `reported`.

#include "BeaconTables.h"
#include "SlotReport.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <memory>
#include <vector>

namespace beacons {

class ClockWatch;
class Clock;
class Receiver;
class ReceiverSet;
class SlotMonitor;

class LiveReception : public QObject {
    Q_OBJECT
public:
    // set and clock must outlive this object.
    LiveReception(ReceiverSet& set, const Clock& clock, QObject* parent = nullptr);
    ~LiveReception() override;

    ClockWatch& clockWatch() { return *clockWatch_; }
    // The slot monitor of the receiver that follows the schedule, or of band
    // 0..4's receiver; null when there is none.
    SlotMonitor* monitorOfBand(int band) const;

    // The schedule tuned its receiver to hz (Hz, dial less the centre).
    void tuned(int32_t hz, int32_t centreHz);
    void setCentre(int32_t centreHz);
    // Visits of a beacon on a band every monitor stacks, 2..8.
    void setStackVisits(int visits);
    void setDistances(const BeaconTables& tables);
    // From now on a change of a band's audio source is marked (not those of
    // start-up).
    void startMarking() { marking_ = true; }

signals:
    void reported(const beacons::SlotReport& report);
    // Band 0..4's audio source changed (bandMask: the bands whose waterfalls
    // get the mark; every band for the receiver that follows the schedule).
    void sourceChanged(unsigned bandMask);

private:
    void rebuild();

    ReceiverSet& set_;
    ClockWatch* clockWatch_;
    struct Watched {
        QPointer<Receiver> receiver;
        SlotMonitor* monitor = nullptr;
        int band = -1; // fixed band, -1: follows the schedule
        ReportSource kind = ReportSource::SoundCard;
        QString name;
    };
    std::vector<Watched> watched_;
    int32_t centreHz_ = 800;
    int stackVisits_ = 4;
    bool marking_ = false;
};

} // namespace beacons
