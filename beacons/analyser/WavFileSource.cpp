#include "WavFileSource.h"

#include "Resampler.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstring>

namespace beacons {

namespace {

constexpr qint64 kMaxFileBytes = 512LL * 1024 * 1024;

quint32 le32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint32(u[0]) | (quint32(u[1]) << 8) | (quint32(u[2]) << 16) | (quint32(u[3]) << 24);
}

quint16 le16(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint16(u[0] | (u[1] << 8));
}

bool fail(QString* error, const QString& text) {
    if (error)
        *error = text;
    return false;
}

float sampleAt(const char* p, int bits, bool isFloat) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    if (isFloat) {
        float f;
        const quint32 v = le32(p);
        std::memcpy(&f, &v, sizeof f);
        return std::isfinite(f) ? f : 0.0f;
    }
    switch (bits) {
    case 8:
        return (float(u[0]) - 128.0f) / 128.0f;
    case 16:
        return float(qint16(le16(p))) / 32768.0f;
    case 24: {
        qint32 v = qint32(u[0]) | (qint32(u[1]) << 8) | (qint32(u[2]) << 16);
        if (v & 0x800000)
            v -= 0x1000000;
        return float(v) / 8388608.0f;
    }
    case 32:
        return float(double(qint32(le32(p))) / 2147483648.0);
    default:
        return 0.0f;
    }
}

} // namespace

bool parseWav(const QByteArray& bytes, WavAudio* out, QString* error) {
    const char* data = bytes.constData();
    const qint64 size = bytes.size();
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return fail(error, QStringLiteral("not a RIFF WAVE file"));
    bool haveFormat = false;
    int format = 0, channels = 0, rate = 0, bits = 0, blockAlign = 0;
    qint64 pos = 12;
    while (pos + 8 <= size) {
        const char* chunk = data + pos;
        const qint64 chunkSize = le32(chunk + 4);
        const qint64 body = pos + 8;
        const qint64 available = std::min(chunkSize, size - body);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (available < 16)
                return fail(error, QStringLiteral("format chunk too short"));
            format = le16(data + body);
            channels = le16(data + body + 2);
            rate = int(le32(data + body + 4));
            blockAlign = le16(data + body + 12);
            bits = le16(data + body + 14);
            if (format == 0xFFFE && available >= 26)
                format = le16(data + body + 24); // sub-format GUID starts with the tag
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat)
                return fail(error, QStringLiteral("data before format chunk"));
            const bool isFloat = (format == 3);
            if (!(format == 1 || (isFloat && bits == 32)))
                return fail(
                    error,
                    QStringLiteral("unsupported WAV format %1 with %2 bits").arg(format).arg(bits));
            if (!isFloat && bits != 8 && bits != 16 && bits != 24 && bits != 32)
                return fail(error, QStringLiteral("unsupported sample size %1").arg(bits));
            if (channels < 1 || channels > 64)
                return fail(error, QStringLiteral("unsupported channel count %1").arg(channels));
            if (rate < 1000 || rate > 384000)
                return fail(error, QStringLiteral("unsupported sample rate %1").arg(rate));
            const int bytesPerSample = bits / 8;
            const int frameBytes = std::max(blockAlign, bytesPerSample * channels);
            if (frameBytes < bytesPerSample * channels)
                return fail(error, QStringLiteral("inconsistent block alignment"));
            const qint64 frames = available / frameBytes;
            out->sampleRate = rate;
            out->channels = channels;
            out->bitsPerSample = bits;
            out->isFloat = isFloat;
            out->mono.assign(static_cast<std::size_t>(frames), 0.0f);
            for (qint64 f = 0; f < frames; ++f) {
                const char* frame = data + body + f * frameBytes;
                float sum = 0.0f;
                for (int c = 0; c < channels; ++c)
                    sum += sampleAt(frame + c * bytesPerSample, bits, isFloat);
                out->mono[static_cast<std::size_t>(f)] = sum / float(channels);
            }
            return true;
        }
        pos = body + chunkSize + (chunkSize & 1); // chunks are padded to even sizes
    }
    return fail(error,
                haveFormat ? QStringLiteral("no data chunk") : QStringLiteral("no format chunk"));
}

bool readWavFile(const QString& path, WavAudio* out, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
    if (file.size() > kMaxFileBytes)
        return fail(error, QStringLiteral("%1 is larger than 512 MiB").arg(path));
    return parseWav(file.readAll(), out, error);
}

WavFileSource::WavFileSource(const QString& path, QObject* parent)
    : AudioSource(parent), path_(path) {
    timer_.setInterval(kTickMs);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &WavFileSource::tick);
}

WavFileSource::~WavFileSource() = default;

QString WavFileSource::description() const {
    return QStringLiteral("WAV file %1").arg(QFileInfo(path_).fileName());
}

bool WavFileSource::load() {
    if (loaded_)
        return true;
    WavAudio audio;
    QString error;
    if (!readWavFile(path_, &audio, &error)) {
        setErrorString(error);
        return false;
    }
    if (audio.mono.empty()) {
        setErrorString(QStringLiteral("%1 holds no samples").arg(path_));
        return false;
    }
    Resampler resampler(audio.sampleRate, 8000);
    samples_.clear();
    samples_.reserve(audio.mono.size() * 8000 / std::size_t(audio.sampleRate) + 16);
    resampler.process(audio.mono.data(), audio.mono.size(), samples_);
    if (!resampler.isPassThrough()) {
        // Flush the filter's delay with silence so the end of the file is heard.
        const std::vector<float> tail(static_cast<std::size_t>(resampler.tapsPerPhase()), 0.0f);
        resampler.process(tail.data(), tail.size(), samples_);
    }
    if (samples_.empty()) {
        setErrorString(QStringLiteral("%1 holds no samples").arg(path_));
        return false;
    }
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
    elapsed_.start();
    timer_.start();
    return true;
}

void WavFileSource::stop() {
    running_ = false;
    timer_.stop();
}

void WavFileSource::tick() {
    if (!running_)
        return;
    const qint64 due = elapsed_.nsecsElapsed() * 8000 / 1000000000LL;
    qint64 count = due - delivered_;
    if (count <= 0)
        return;
    if (count > 16000) { // the UI thread was busy: skip ahead, as a sound card would
        delivered_ += count - 16000;
        count = 16000;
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
