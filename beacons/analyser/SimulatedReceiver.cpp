#include "SimulatedReceiver.h"

#include "Clock.h"

namespace beacons {

SimulatedReceiver::SimulatedReceiver(Clock& clock, BeaconSignalModel::Options options,
                                     std::unique_ptr<Pacer> pacer, QObject* parent)
    : AudioSource(parent), clock_(clock), model_(options),
      pacer_(pacer ? std::move(pacer) : makeTimerPacer()) {}

SimulatedReceiver::~SimulatedReceiver() = default;

QString SimulatedReceiver::description() const {
    return QString::fromLatin1(kSimulatedReceiverChoice);
}

bool SimulatedReceiver::start() {
    if (running_)
        return true;
    running_ = true;
    generated_ = 0;
    pacer_->start(kPacedTickMs, [this] { tick(); });
    return true;
}

void SimulatedReceiver::stop() {
    running_ = false;
    pacer_->stop();
}

void SimulatedReceiver::tick() {
    if (!running_)
        return;
    const qint64 due = pacer_->elapsedMs() * BeaconSignalModel::kSampleRate / 1000;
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
    deliver(block, first.toMSecsSinceEpoch());
}

} // namespace beacons
