#include "SoundCardSource.h"

#include "SpectrumBins.h"

#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>

#include <algorithm>
#include <cstring>

namespace beacons {

namespace {

constexpr int kTargetRate = kAnalyserSampleRateHz;
// About 100 ms of audio per QAudioSource buffer, so that blocks (and with
// them spectrum events) come several times a second.
constexpr int kBufferMs = 100;

} // namespace

SoundCardSource::SoundCardSource(const QString& deviceName, int channel, QObject* parent)
    : AudioSource(parent), deviceName_(deviceName),
      channel_(channel == kLeftChannel || channel == kRightChannel ? channel : kMixedChannels) {}

SoundCardSource::~SoundCardSource() {
    stop();
}

QString SoundCardSource::description() const {
    const QString which = channel_ == kLeftChannel    ? QStringLiteral(", left channel")
                          : channel_ == kRightChannel ? QStringLiteral(", right channel")
                                                      : QString();
    if (!openedDescription_.isEmpty())
        return QStringLiteral("Sound card: %1%2").arg(openedDescription_, which);
    if (deviceName_.isEmpty())
        return QStringLiteral("Sound card: default input%1").arg(which);
    return QStringLiteral("Sound card: %1%2").arg(deviceName_, which);
}

QString SoundCardSource::name() const {
    return openedDescription_.isEmpty() ? deviceName_ : openedDescription_;
}

bool SoundCardSource::isDevicePresent() const {
    return !findDevice(name()).isNull();
}

QAudioDevice SoundCardSource::findDevice(const QString& name) {
    if (name.isEmpty())
        return QMediaDevices::defaultAudioInput();
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    for (const QAudioDevice& d : inputs)
        if (d.description() == name)
            return d;
    for (const QAudioDevice& d : inputs)
        if (d.description().compare(name, Qt::CaseInsensitive) == 0)
            return d;
    return QAudioDevice();
}

QAudioFormat SoundCardSource::chooseFormat(const QAudioDevice& device, int captureRate,
                                           int channels) {
    channels = std::max(channels, 1);
    if (captureRate <= 0) {
        QAudioFormat f;
        f.setSampleRate(kTargetRate);
        f.setChannelCount(channels);
        f.setSampleFormat(QAudioFormat::Int16);
        if (device.isFormatSupported(f))
            return f;
    }
    const QAudioFormat preferred = device.preferredFormat();
    QAudioFormat f;
    f.setSampleRate(captureRate > 0 ? captureRate : preferred.sampleRate());
    f.setChannelCount(std::max(channels, device.minimumChannelCount()));
    const QList<QAudioFormat::SampleFormat> offered = device.supportedSampleFormats();
    for (QAudioFormat::SampleFormat s :
         {QAudioFormat::Int16, QAudioFormat::Float, QAudioFormat::Int32, QAudioFormat::UInt8}) {
        if (!offered.contains(s))
            continue;
        f.setSampleFormat(s);
        if (device.isFormatSupported(f))
            return f;
    }
    return preferred;
}

bool SoundCardSource::start() {
    if (running_)
        return true;
    const QAudioDevice device = findDevice(deviceName_);
    if (device.isNull()) {
        setErrorString(deviceName_.isEmpty()
                           ? QStringLiteral("No audio input is present")
                           : QStringLiteral("Audio input \"%1\" is missing").arg(deviceName_));
        return false;
    }
    if (channel_ != kMixedChannels && device.maximumChannelCount() < 2) {
        setErrorString(QStringLiteral("Audio input \"%1\" has one channel: no %2 channel")
                           .arg(device.description(), channel_ == kLeftChannel
                                                          ? QStringLiteral("left")
                                                          : QStringLiteral("right")));
        return false;
    }
    format_ = chooseFormat(device, captureRate_, channel_ == kMixedChannels ? 1 : 2);
    if (!format_.isValid() || format_.sampleRate() <= 0 || format_.channelCount() <= 0 ||
        format_.sampleFormat() == QAudioFormat::Unknown ||
        (channel_ != kMixedChannels && format_.channelCount() < 2)) {
        setErrorString(
            QStringLiteral("No usable audio format on \"%1\"").arg(device.description()));
        return false;
    }
    audio_ = std::make_unique<QAudioSource>(device, format_);
    audio_->setBufferSize(format_.bytesForDuration(kBufferMs * 1000));
    connect(audio_.get(), &QAudioSource::stateChanged, this, &SoundCardSource::onStateChanged);
    io_ = audio_->start();
    if (!io_ || audio_->error() != QAudio::NoError || audio_->state() == QAudio::StoppedState) {
        setErrorString(
            QStringLiteral("Audio input \"%1\" cannot be opened").arg(device.description()));
        audio_.reset();
        io_ = nullptr;
        return false;
    }
    connect(io_, &QIODevice::readyRead, this, &SoundCardSource::onReadyRead);
    resampler_ = std::make_unique<Resampler>(format_.sampleRate(), kTargetRate);
    pending_.clear();
    openedDescription_ = device.description();
    running_ = true;
    return true;
}

void SoundCardSource::stop() {
    running_ = false;
    if (io_)
        disconnect(io_, nullptr, this, nullptr);
    io_ = nullptr;
    if (audio_) {
        disconnect(audio_.get(), nullptr, this, nullptr);
        audio_->stop();
        // Stopped from within the audio source's own signal (the sound server
        // went away): it is deleted once that signal has returned.
        audio_.release()->deleteLater();
    }
}

void SoundCardSource::onStateChanged(QAudio::State state) {
    if (!running_ || !audio_)
        return;
    if (state == QAudio::StoppedState && audio_->error() != QAudio::NoError) {
        const QString reason = QStringLiteral("device error %1").arg(audio_->error());
        setErrorString(reason);
        stop();
        emit stoppedByItself(reason);
    }
}

void SoundCardSource::onReadyRead() {
    if (!running_ || !io_)
        return;
    ++readyReads_;
    pending_.append(io_->readAll());
    const int bytesPerSample = format_.bytesPerSample();
    const int channels = format_.channelCount();
    const int frameBytes = bytesPerSample * channels;
    if (frameBytes <= 0)
        return;
    const qsizetype frames = pending_.size() / frameBytes;
    if (frames == 0)
        return;
    mono_.resize(static_cast<std::size_t>(frames));
    const char* p = pending_.constData();
    const QAudioFormat::SampleFormat sf = format_.sampleFormat();
    // One channel alone, or all of them mixed.
    const int firstChannel = channel_ == kMixedChannels ? 0 : channel_;
    const int lastChannel = channel_ == kMixedChannels ? channels - 1 : channel_;
    const float share = 1.0f / float(lastChannel - firstChannel + 1);
    for (qsizetype f = 0; f < frames; ++f) {
        float sum = 0.0f;
        for (int c = firstChannel; c <= lastChannel; ++c) {
            const char* s = p + (f * channels + c) * bytesPerSample;
            switch (sf) {
            case QAudioFormat::Int16: {
                qint16 v;
                std::memcpy(&v, s, sizeof v);
                sum += float(v) / 32768.0f;
                break;
            }
            case QAudioFormat::Int32: {
                qint32 v;
                std::memcpy(&v, s, sizeof v);
                sum += float(double(v) / 2147483648.0);
                break;
            }
            case QAudioFormat::Float: {
                float v;
                std::memcpy(&v, s, sizeof v);
                sum += v;
                break;
            }
            case QAudioFormat::UInt8:
                sum += (float(static_cast<unsigned char>(*s)) - 128.0f) / 128.0f;
                break;
            default:
                break;
            }
        }
        mono_[static_cast<std::size_t>(f)] = sum * share;
    }
    pending_.remove(0, frames * frameBytes);
    converted_.clear();
    resampler_->process(mono_.data(), mono_.size(), converted_);
    if (converted_.empty())
        return;
    deliver(QVector<float>(converted_.begin(), converted_.end()));
}

} // namespace beacons
