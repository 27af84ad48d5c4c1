#include "IqRecording.h"

#include "WaveStream.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace beacons {

namespace {

const QString kMetaSuffix = QStringLiteral(".sigmf-meta");
const QString kDataSuffix = QStringLiteral(".sigmf-data");
// Largest metadata file read, bytes: annotations can be many, but not this many.
constexpr qint64 kMaxMetaBytes = 64 * 1024 * 1024;

std::size_t frameBytes(IqSampleFormat format) {
    switch (format) {
    case IqSampleFormat::Cs8:
    case IqSampleFormat::Cu8:
        return 2;
    case IqSampleFormat::Cs16:
        return 4;
    case IqSampleFormat::Cf32:
        return 8;
    }
    return 4;
}

void convert(const std::uint8_t* bytes, std::size_t frames, IqSampleFormat format,
             std::complex<float>* out) {
    float* to = reinterpret_cast<float*>(out);
    const std::size_t values = 2 * frames;
    switch (format) {
    case IqSampleFormat::Cs8:
        for (std::size_t i = 0; i < values; ++i)
            to[i] = float(std::int8_t(bytes[i])) / 128.0f;
        break;
    case IqSampleFormat::Cu8:
        for (std::size_t i = 0; i < values; ++i)
            to[i] = (float(bytes[i]) - 127.5f) / 128.0f;
        break;
    case IqSampleFormat::Cs16:
        for (std::size_t i = 0; i < values; ++i)
            to[i] = float(std::int16_t(std::uint16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8)))) /
                    32768.0f;
        break;
    case IqSampleFormat::Cf32:
        for (std::size_t i = 0; i < values; ++i) {
            const std::uint32_t v =
                std::uint32_t(bytes[4 * i]) | (std::uint32_t(bytes[4 * i + 1]) << 8) |
                (std::uint32_t(bytes[4 * i + 2]) << 16) | (std::uint32_t(bytes[4 * i + 3]) << 24);
            float f;
            std::memcpy(&f, &v, sizeof f);
            to[i] = std::isfinite(f) ? f : 0.0f;
        }
        break;
    }
}

// Samples from a plain file, from its start to its end.
class PlainIqReader final : public IqRecordingReader {
public:
    PlainIqReader(const IqRecordingInfo& info, std::FILE* file) : file_(file) { info_ = info; }
    ~PlainIqReader() override {
        if (file_)
            std::fclose(file_);
    }

    bool read(std::vector<std::complex<float>>& out, std::size_t maxFrames) override {
        out.clear();
        if (!file_ || !error_.isEmpty() || left_ == 0)
            return false;
        const std::size_t frames = std::size_t(std::min<qint64>(left_, qint64(maxFrames)));
        const std::size_t size = frames * frameBytes(info_.format);
        bytes_.resize(size);
        if (std::fread(bytes_.data(), 1, size, file_) != size) {
            error_ = QStringLiteral("%1: cannot be read to its end.").arg(info_.dataPath);
            return false;
        }
        out.resize(frames);
        convert(bytes_.data(), frames, info_.format, out.data());
        left_ -= qint64(frames);
        return true;
    }

    qint64 left_ = 0;

private:
    std::FILE* file_;
    std::vector<std::uint8_t> bytes_;
};

// Samples of a two-channel WAV file through the project's WAV reader.
class WavIqReader final : public IqRecordingReader {
public:
    WavIqReader(const IqRecordingInfo& info, std::unique_ptr<keyloom::WaveStream> stream)
        : stream_(std::move(stream)), left_(info.frames) {
        info_ = info;
    }

    bool read(std::vector<std::complex<float>>& out, std::size_t maxFrames) override {
        out.clear();
        if (!error_.isEmpty() || left_ == 0)
            return false;
        const std::size_t frames = std::size_t(std::min<qint64>(left_, qint64(maxFrames)));
        const std::size_t size = frames * frameBytes(info_.format);
        bytes_.resize(size);
        // Frames are 2, 4 or 8 bytes: whole 16-bit words.
        if (stream_->readSampleBytes(bytes_.data(), std::uint32_t(size / 2)) != RIFF_SUCCESS) {
            error_ = QStringLiteral("%1: cannot be read to its end.").arg(info_.dataPath);
            return false;
        }
        out.resize(frames);
        convert(bytes_.data(), frames, info_.format, out.data());
        left_ -= qint64(frames);
        return true;
    }

private:
    std::unique_ptr<keyloom::WaveStream> stream_;
    qint64 left_;
    std::vector<std::uint8_t> bytes_;
};

QString notAFile(const QString& path) {
    return QStringLiteral("%1: not a regular file; I/Q recordings are read from files.")
        .arg(path == QLatin1String("-") ? QStringLiteral("standard input") : path);
}

std::unique_ptr<IqRecordingReader> openPlain(IqRecordingInfo info, QString* error) {
    const QFileInfo file(info.dataPath);
    if (info.dataPath == QLatin1String("-")) {
        *error = notAFile(info.dataPath);
        return nullptr;
    }
    if (!file.exists()) {
        *error = QStringLiteral("%1: no such file.").arg(info.dataPath);
        return nullptr;
    }
    if (!file.isFile()) {
        *error = notAFile(info.dataPath);
        return nullptr;
    }
    std::FILE* f = std::fopen(QFile::encodeName(info.dataPath).constData(), "rb");
    if (!f) {
        *error = QStringLiteral("%1: cannot be opened.").arg(info.dataPath);
        return nullptr;
    }
    info.frames = file.size() / qint64(frameBytes(info.format));
    auto reader = std::make_unique<PlainIqReader>(info, f);
    reader->left_ = info.frames;
    return reader;
}

// "2026-01-01T12:00:00Z", "2026-01-01T12:00:00.123456Z": ms since 1970 UTC.
bool parseDatetime(const QString& text, qint64* ms) {
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2})(?:\\.(\\d+))?Z$"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return false;
    QDateTime t = QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (!t.isValid())
        return false;
    t.setTimeZone(QTimeZone::utc());
    double fraction = 0.0;
    if (!m.captured(2).isEmpty())
        fraction = (QStringLiteral("0.") + m.captured(2)).toDouble();
    *ms = t.toMSecsSinceEpoch() + std::llround(fraction * 1000.0);
    return true;
}

} // namespace

bool iqFormatFromName(const QString& name, IqSampleFormat* format) {
    if (name == QLatin1String("cs8"))
        *format = IqSampleFormat::Cs8;
    else if (name == QLatin1String("cs16"))
        *format = IqSampleFormat::Cs16;
    else if (name == QLatin1String("cf32"))
        *format = IqSampleFormat::Cf32;
    else
        return false;
    return true;
}

bool isSigMfPath(const QString& path) {
    return path.endsWith(kMetaSuffix) || path.endsWith(kDataSuffix);
}

std::unique_ptr<IqRecordingReader> openSigMf(const QString& path, QString* error) {
    const QString stem = path.left(path.size() - kMetaSuffix.size());
    const QString metaPath = stem + kMetaSuffix;
    QFile meta(metaPath);
    if (!meta.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: cannot be opened: the metadata of a SigMF recording.")
                     .arg(metaPath);
        return nullptr;
    }
    if (meta.size() > kMaxMetaBytes) {
        *error = QStringLiteral("%1: over %2 MB; not SigMF metadata.")
                     .arg(metaPath)
                     .arg(kMaxMetaBytes >> 20);
        return nullptr;
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(meta.readAll(), &parse);
    const auto bad = [&](const QString& why) {
        *error = QStringLiteral("%1: %2").arg(metaPath, why);
        return nullptr;
    };
    if (doc.isNull())
        return bad(
            QStringLiteral("not JSON (%1 at byte %2).").arg(parse.errorString()).arg(parse.offset));
    const QJsonObject global = doc.object().value(QStringLiteral("global")).toObject();
    const QJsonArray captures = doc.object().value(QStringLiteral("captures")).toArray();
    IqRecordingInfo info;
    const QString datatype = global.value(QStringLiteral("core:datatype")).toString();
    if (datatype == QLatin1String("ci8"))
        info.format = IqSampleFormat::Cs8;
    else if (datatype == QLatin1String("cu8"))
        info.format = IqSampleFormat::Cu8;
    else if (datatype == QLatin1String("ci16_le"))
        info.format = IqSampleFormat::Cs16;
    else if (datatype == QLatin1String("cf32_le"))
        info.format = IqSampleFormat::Cf32;
    else if (datatype.isEmpty())
        return bad(QStringLiteral("no global core:datatype."));
    else
        return bad(QStringLiteral("core:datatype %1 is not read; ci8, cu8, ci16_le and cf32_le "
                                  "are.")
                       .arg(datatype));
    if (global.contains(QStringLiteral("core:num_channels")) &&
        global.value(QStringLiteral("core:num_channels")).toInt() != 1)
        return bad(QStringLiteral("more than one channel; one is read."));
    info.rateHz = global.value(QStringLiteral("core:sample_rate")).toDouble();
    if (!(info.rateHz > 0.0))
        return bad(QStringLiteral("no positive global core:sample_rate."));
    if (captures.isEmpty() || !captures.at(0).isObject())
        return bad(QStringLiteral("no captures."));
    const QJsonObject first = captures.at(0).toObject();
    info.centreHz = first.value(QStringLiteral("core:frequency")).toDouble();
    if (!(info.centreHz > 0.0))
        return bad(QStringLiteral("no positive core:frequency in the first capture."));
    if (first.value(QStringLiteral("core:sample_start")).toDouble() != 0.0)
        return bad(QStringLiteral("the first capture does not start at sample 0."));
    for (const QJsonValue& c : captures) {
        const QJsonValue f = c.toObject().value(QStringLiteral("core:frequency"));
        if (!f.isUndefined() && f.toDouble() != info.centreHz)
            return bad(QStringLiteral("the frequency changes between captures; a recording "
                                      "on one frequency is read."));
    }
    const QJsonValue datetime = first.value(QStringLiteral("core:datetime"));
    if (!datetime.isUndefined()) {
        if (!parseDatetime(datetime.toString(), &info.startUtcMs))
            return bad(QStringLiteral("core:datetime '%1' is not a UTC time such as "
                                      "2026-01-01T12:00:00.5Z.")
                           .arg(datetime.toString()));
        info.hasStart = true;
    }
    info.dataPath = stem + kDataSuffix;
    return openPlain(info, error);
}

std::unique_ptr<IqRecordingReader> openRawIq(const QString& path, double centreHz, double rateHz,
                                             IqSampleFormat format, QString* error) {
    IqRecordingInfo info;
    info.centreHz = centreHz;
    info.rateHz = rateHz;
    info.format = format;
    info.dataPath = path;
    return openPlain(info, error);
}

std::unique_ptr<IqRecordingReader> openWavIq(const QString& path, double centreHz, QString* error) {
    const QFileInfo file(path);
    if (path == QLatin1String("-") || (file.exists() && !file.isFile())) {
        *error = notAFile(path);
        return nullptr;
    }
    if (!file.exists()) {
        *error = QStringLiteral("%1: no such file.").arg(path);
        return nullptr;
    }
    auto stream = std::make_unique<keyloom::WaveStream>();
    if (stream->openRead(QFile::encodeName(path).constData(),
                         keyloom::WaveStream::Layout::Chunked) != RIFF_SUCCESS) {
        *error = QStringLiteral("%1: not a WAV file that can be read.").arg(path);
        return nullptr;
    }
    IqRecordingInfo info;
    info.centreHz = centreHz;
    info.rateHz = stream->sampleRate();
    info.dataPath = path;
    info.frames = stream->frameCount();
    const int bits = stream->bitsPerSample();
    if (stream->channelCount() != 2) {
        *error = QStringLiteral("%1: one channel; an I/Q recording has two (I and Q).").arg(path);
        return nullptr;
    }
    if (stream->formatTag() == 1 && bits == 8)
        info.format = IqSampleFormat::Cu8;
    else if (stream->formatTag() == 1 && bits == 16)
        info.format = IqSampleFormat::Cs16;
    else if (stream->formatTag() == 3 && bits == 32)
        info.format = IqSampleFormat::Cf32;
    else {
        *error = QStringLiteral("%1: %2-bit %3 samples; I/Q is read as 8- or 16-bit integers or "
                                "32-bit floats.")
                     .arg(path)
                     .arg(bits)
                     .arg(stream->formatTag() == 3 ? QStringLiteral("floating-point")
                                                   : QStringLiteral("integer"));
        return nullptr;
    }
    return std::make_unique<WavIqReader>(info, std::move(stream));
}

} // namespace beacons
