#include "SimulatedReceiver.h"

#include "Clock.h"

namespace beacons {

SimulatedReceiver::SimulatedReceiver(Clock& clock, BeaconSignalModel::Options options,
                                     QObject* parent)
    : AudioSource(parent), clock_(clock), model_(options) {
    timer_.setInterval(kTickMs);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &SimulatedReceiver::tick);
}

SimulatedReceiver::~SimulatedReceiver() = default;

QString SimulatedReceiver::description() const {
    return QString::fromLatin1(kSimulatedReceiverChoice);
}

bool SimulatedReceiver::start() {
    if (running_)
        return true;
    running_ = true;
    generated_ = 0;
    elapsed_.start();
    timer_.start();
    return true;
}

void SimulatedReceiver::stop() {
    running_ = false;
    timer_.stop();
}

void SimulatedReceiver::tick() {
    if (!running_)
        return;
    const qint64 due = elapsed_.nsecsElapsed() * BeaconSignalModel::kSampleRate / 1000000000LL;
    qint64 count = due - generated_;
    if (count <= 0)
        return;
    if (count > kMaxCatchUpSamples) {
        generated_ += count - kMaxCatchUpSamples;
        count = kMaxCatchUpSamples;
    }
    // The block ends now by the clock.
    const QDateTime end = clock_.now();
    const QDateTime first = end.addMSecs(-(count - 1) * 1000 / BeaconSignalModel::kSampleRate);
    QVector<float> block(static_cast<int>(count));
    model_.render(block.data(), static_cast<int>(count), first, tunedHz_);
    generated_ += count;
    deliver(block);
}

} // namespace beacons
