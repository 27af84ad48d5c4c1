#include "LiveReception.h"

#include "Receiver.h"
#include "ReceiverSet.h"
#include "SlotMonitor.h"

namespace beacons {

LiveReception::LiveReception(ReceiverSet& set, const Clock& clock, QObject* parent)
    : QObject(parent), set_(set), clockWatch_(new ClockWatch(clock, this)) {
    connect(&set_, &ReceiverSet::receiversChanged, this, &LiveReception::rebuild);
    rebuild();
}

LiveReception::~LiveReception() = default;

void LiveReception::rebuild() {
    for (Watched& w : watched_) {
        if (w.receiver)
            disconnect(w.receiver, nullptr, this, nullptr);
        delete w.monitor;
    }
    watched_.clear();
    for (Receiver* receiver : set_.receivers()) {
        Watched w;
        w.receiver = receiver;
        w.band = set_.bandOf(receiver);
        w.kind = receiver->sourceKind();
        w.name = receiver->sourceName();
        w.monitor = new SlotMonitor(this);
        w.monitor->setSource(w.kind, w.name);
        w.monitor->setCentre(centreHz_);
        w.monitor->setStackVisits(stackVisits_);
        if (w.band >= 0)
            w.monitor->setBand(w.band);
        else if (receiver->receiverFrequency() != 0)
            w.monitor->tuned(receiver->receiverFrequency(), centreHz_);
        SlotMonitor* monitor = w.monitor;
        const int band = w.band;
        connect(receiver, &Receiver::samples, monitor, &SlotMonitor::feed);
        connect(receiver, &Receiver::sourceChanged, this,
                [this, receiver, monitor, band](ReportSource kind, const QString& name) {
                    monitor->setSource(kind, name);
                    for (Watched& w : watched_) {
                        if (w.receiver != receiver || (w.kind == kind && w.name == name))
                            continue;
                        w.kind = kind;
                        w.name = name;
                        if (marking_)
                            emit sourceChanged(band >= 0 ? 1u << band : (1u << kBandCount) - 1);
                    }
                });
        connect(monitor, &SlotMonitor::reported, this, [this](const SlotReport& report) {
            clockWatch_->add(report);
            emit reported(report);
        });
        watched_.push_back(w);
    }
}

SlotMonitor* LiveReception::monitorOfBand(int band) const {
    for (const Watched& w : watched_)
        if (w.band == band || w.band < 0)
            return w.monitor;
    return nullptr;
}

void LiveReception::tuned(int32_t hz, int32_t centreHz) {
    for (Watched& w : watched_)
        if (w.band < 0)
            w.monitor->tuned(hz, centreHz);
}

void LiveReception::setCentre(int32_t centreHz) {
    centreHz_ = centreHz;
    for (Watched& w : watched_)
        w.monitor->setCentre(centreHz);
}

void LiveReception::setDistances(const BeaconTables& tables) {
    clockWatch_->setDistances(tables);
}

void LiveReception::setStackVisits(int visits) {
    stackVisits_ = visits;
    for (Watched& w : watched_)
        w.monitor->setStackVisits(visits);
}

} // namespace beacons
