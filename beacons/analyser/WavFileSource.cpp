#include "WavFileSource.h"

#include <QFileInfo>

namespace beacons {

WavFileSource::WavFileSource(const QString& path, std::unique_ptr<Pacer> pacer, QObject* parent)
    : AudioSource(parent), path_(path), pacer_(pacer ? std::move(pacer) : makeTimerPacer()) {}

WavFileSource::~WavFileSource() = default;

QString WavFileSource::description() const {
    return QStringLiteral("WAV file %1").arg(QFileInfo(path_).fileName());
}

bool WavFileSource::load() {
    if (loaded_)
        return true;
    Recording recording = readRecording(path_);
    if (!recording.ok()) {
        setErrorString(QStringLiteral("WAV file %1").arg(recording.error));
        return false;
    }
    samples_ = std::move(recording.samples);
    loaded_ = true;
    return true;
}

bool WavFileSource::start() {
    if (running_)
        return true;
    if (!load())
        return false;
    running_ = true;
    delivered_ = 0;
    pacer_->start(kPacedTickMs, [this] { tick(); });
    return true;
}

void WavFileSource::stop() {
    running_ = false;
    pacer_->stop();
}

void WavFileSource::tick() {
    if (!running_)
        return;
    const qint64 due = pacer_->elapsedMs() * kAnalyserSampleRateHz / 1000;
    qint64 count = due - delivered_;
    if (count <= 0)
        return;
    if (count > kMaxCatchUpSamples) {
        delivered_ += count - kMaxCatchUpSamples;
        count = kMaxCatchUpSamples;
    }
    QVector<float> block;
    block.reserve(static_cast<int>(count));
    bool ended = false;
    while (block.size() < count) {
        if (position_ >= samples_.size()) {
            if (!looping_) {
                ended = true;
                break;
            }
            position_ = 0;
        }
        const std::size_t take =
            std::min<std::size_t>(samples_.size() - position_, std::size_t(count - block.size()));
        block.append(
            QVector<float>(samples_.begin() + static_cast<std::ptrdiff_t>(position_),
                           samples_.begin() + static_cast<std::ptrdiff_t>(position_ + take)));
        position_ += take;
    }
    delivered_ += count;
    if (!block.isEmpty())
        deliver(block);
    if (ended && running_) {
        stop();
        position_ = 0;
        emit stoppedByItself(QStringLiteral("end of file"));
    }
}

} // namespace beacons
