#include "Recording.h"

#include "Resampler.h"

#include "WaveStream.h"

#include <QFile>

#include <cmath>
#include <cstring>
#include <functional>

namespace beacons {

namespace {

constexpr int kMinRate = 1000;   // Hz
constexpr int kMaxRate = 384000; // Hz
constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr auto kLayout = keyloom::WaveStream::Layout::Chunked;
constexpr std::size_t kFramesPerBlock = 8192;

struct Layout {
    int rate = 0;
    int channels = 0;
    int bits = 0;
    bool isFloat = false;
    std::uint32_t frames = 0;
};

QString printableId(const std::string& id) {
    QString text;
    for (char c : id)
        text += (c >= 0x20 && c < 0x7f) ? QChar::fromLatin1(c) : QLatin1Char('?');
    return text;
}

// Why the reader refused a file, in words.
QString refusal(const keyloom::WaveStream& stream) {
    using Fault = keyloom::WaveStream::ReadFault;
    switch (stream.readFault()) {
    case Fault::None:
        break;
    case Fault::NoFile:
        return QStringLiteral("cannot be opened");
    case Fault::TooShort:
    case Fault::FormatTooShort:
    case Fault::DataHeaderTooShort:
        return QStringLiteral("too short to be a WAV file");
    case Fault::NotWave:
        return QStringLiteral("not a WAV file");
    case Fault::NotFormatChunk: // the fixed layout only
    case Fault::NoFormatChunk:
        return QStringLiteral("no format chunk before its samples");
    case Fault::NoDataChunk:
        return QStringLiteral("no samples (no data chunk)");
    case Fault::Rf64:
        return QStringLiteral("an RF64 file (the form of WAV for files over 4 GB), which is not "
                              "read");
    case Fault::FormatSize:
        return QStringLiteral("its format chunk is too short for its format (%1 %2)")
            .arg(stream.formatChunkSize())
            .arg(stream.formatChunkSize() == 1 ? QStringLiteral("byte") : QStringLiteral("bytes"));
    case Fault::SubFormat:
        return QStringLiteral("an extensible format of sub-format %1; only PCM and "
                              "floating-point samples are read")
            .arg(QString::fromStdString(stream.subFormatGuid()));
    case Fault::ChunkPastEnd:
        return QStringLiteral("its \"%1\" chunk runs past the end of the file (cut short or "
                              "damaged)")
            .arg(printableId(stream.faultChunkId()));
    case Fault::ReadError:
        return QStringLiteral("cannot be read");
    case Fault::ChannelCount:
        return QStringLiteral("%1 channels; only mono and stereo files are read")
            .arg(stream.channelCount());
    case Fault::ByteRate:
    case Fault::BlockAlign:
        return QStringLiteral("its byte rate or block alignment does not match its format");
    }
    return QStringLiteral("not a WAV file");
}

// Checks what the reader leaves to its caller and works out the samples to read.
QString checkLayout(const keyloom::WaveStream& stream, RiffResult opened, Layout* layout) {
    if (opened != RIFF_SUCCESS)
        return refusal(stream);
    const int bits = stream.bitsPerSample();
    const std::uint16_t tag = stream.formatTag();
    if (tag == kFormatPcm) {
        if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
            return QStringLiteral("%1-bit samples; 8, 16, 24 and 32 bits are read").arg(bits);
    } else if (tag == kFormatFloat) {
        if (bits != 32)
            return QStringLiteral("%1-bit floating-point samples; 32 bits are read").arg(bits);
    } else {
        return QStringLiteral("compressed (format %1); only PCM and floating-point files are read")
            .arg(tag);
    }
    const std::uint32_t rate = stream.sampleRate();
    if (rate < std::uint32_t(kMinRate) || rate > std::uint32_t(kMaxRate))
        return QStringLiteral("a sample rate of %1 Hz; %2 to %3 Hz are read")
            .arg(rate)
            .arg(kMinRate)
            .arg(kMaxRate);
    layout->rate = int(rate);
    layout->channels = stream.channelCount();
    layout->bits = bits;
    layout->isFloat = tag == kFormatFloat;
    // The reader has already settled where the samples end (the data size,
    // or the end of the file for a recording never closed).
    layout->frames = stream.frameCount();
    if (layout->frames == 0)
        return QStringLiteral("no samples");
    if (double(layout->frames) / layout->rate > kMaxRecordingSeconds)
        return QStringLiteral("longer than %1 hours").arg(kMaxRecordingSeconds / 3600);
    return QString();
}

float sampleAt(const std::uint8_t* p, int bits, bool isFloat) {
    if (isFloat) {
        const std::uint32_t v = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) |
                                (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
        float f;
        std::memcpy(&f, &v, sizeof f);
        return std::isfinite(f) ? f : 0.0f;
    }
    switch (bits) {
    case 8:
        return (float(p[0]) - 128.0f) / 128.0f;
    case 16:
        return float(std::int16_t(std::uint16_t(p[0] | (p[1] << 8)))) / 32768.0f;
    case 24: {
        std::int32_t v =
            std::int32_t(p[0]) | (std::int32_t(p[1]) << 8) | (std::int32_t(p[2]) << 16);
        if (v & 0x800000)
            v -= 0x1000000;
        return float(v) / 8388608.0f;
    }
    case 32: {
        const std::uint32_t v = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) |
                                (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
        return float(double(std::int32_t(v)) / 2147483648.0);
    }
    default:
        return 0.0f;
    }
}

// Reads the samples through the reader in blocks and hands each block, mixed
// to mono, to sink.
QString readSamples(keyloom::WaveStream& stream, const Layout& layout,
                    const std::function<void(const float*, std::size_t)>& sink) {
    const std::size_t bytesPerSample = std::size_t(layout.bits) / 8;
    const std::size_t frameBytes = bytesPerSample * std::size_t(layout.channels);
    std::vector<std::uint8_t> bytes(kFramesPerBlock * frameBytes + 1);
    std::vector<float> mono(kFramesPerBlock);
    std::uint64_t left = layout.frames;
    while (left > 0) {
        const std::size_t frames = std::size_t(std::min<std::uint64_t>(left, kFramesPerBlock));
        const std::size_t size = frames * frameBytes;
        // The reader hands out 16-bit words: an odd size (only ever the last
        // block) asks for one byte more, which the reader refuses because it
        // stops at the end of the samples.
        const auto words = static_cast<std::uint32_t>((size + 1) / 2);
        if (stream.readSampleBytes(bytes.data(), words) != RIFF_SUCCESS &&
            (size % 2 == 0 || left > frames))
            return QStringLiteral("cannot be read to its end");
        for (std::size_t f = 0; f < frames; ++f) {
            const std::uint8_t* frame = bytes.data() + f * frameBytes;
            float sum = 0.0f;
            for (int c = 0; c < layout.channels; ++c)
                sum +=
                    sampleAt(frame + std::size_t(c) * bytesPerSample, layout.bits, layout.isFloat);
            mono[f] = sum / float(layout.channels);
        }
        sink(mono.data(), frames);
        left -= frames;
    }
    return QString();
}

QString failed(const QString& name, const QString& reason) {
    return name.isEmpty() ? reason : QStringLiteral("%1: %2").arg(name, reason);
}

// Opens path through the reader; the system's own words when the file cannot
// be opened at all.
RiffResult openFile(keyloom::WaveStream& stream, const QString& path, QString* error) {
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot be opened (%1)").arg(probe.errorString());
        return RIFF_FILE_ERROR;
    }
    probe.close();
    return stream.openRead(QFile::encodeName(path).constData(), kLayout);
}

bool decodeToWavAudio(keyloom::WaveStream& stream, RiffResult opened, const QString& name,
                      WavAudio* out, QString* error) {
    Layout layout;
    QString reason = checkLayout(stream, opened, &layout);
    if (reason.isEmpty()) {
        out->sampleRate = layout.rate;
        out->channels = layout.channels;
        out->bitsPerSample = layout.bits;
        out->isFloat = layout.isFloat;
        out->mono.clear();
        out->mono.reserve(layout.frames);
        reason = readSamples(stream, layout, [out](const float* block, std::size_t count) {
            out->mono.insert(out->mono.end(), block, block + count);
        });
    }
    stream.close();
    if (reason.isEmpty())
        return true;
    if (error)
        *error = failed(name, reason);
    return false;
}

} // namespace

bool readWavFile(const QString& path, WavAudio* out, QString* error) {
    keyloom::WaveStream stream;
    QString openError;
    const RiffResult opened = openFile(stream, path, &openError);
    if (!openError.isEmpty()) {
        if (error)
            *error = failed(path, openError);
        return false;
    }
    return decodeToWavAudio(stream, opened, path, out, error);
}

bool parseWav(const QByteArray& bytes, WavAudio* out, QString* error) {
    keyloom::WaveStream stream;
    const RiffResult opened =
        stream.openRead(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                        static_cast<std::size_t>(bytes.size()), kLayout);
    return decodeToWavAudio(stream, opened, QString(), out, error);
}

Recording readRecording(const QString& path) {
    Recording recording;
    keyloom::WaveStream stream;
    QString reason;
    const RiffResult opened = openFile(stream, path, &reason);
    Layout layout;
    if (reason.isEmpty())
        reason = checkLayout(stream, opened, &layout);
    if (reason.isEmpty()) {
        recording.fileRate = layout.rate;
        recording.channels = layout.channels;
        recording.bitsPerSample = layout.bits;
        recording.isFloat = layout.isFloat;
        Resampler resampler(layout.rate, kAnalyserSampleRateHz);
        std::vector<float>& out = recording.samples;
        out.reserve(std::size_t(double(layout.frames) * kAnalyserSampleRateHz / layout.rate) +
                    std::size_t(resampler.tapsPerPhase()) + 16);
        reason = readSamples(stream, layout, [&](const float* block, std::size_t count) {
            resampler.process(block, count, out);
        });
        if (reason.isEmpty() && !resampler.isPassThrough()) {
            // Flush the filter's delay with silence so the end of the file is heard.
            const std::vector<float> tail(std::size_t(resampler.tapsPerPhase()), 0.0f);
            resampler.process(tail.data(), tail.size(), out);
        }
        if (reason.isEmpty() && out.empty())
            reason = QStringLiteral("no samples");
    }
    stream.close();
    if (!reason.isEmpty()) {
        recording.samples.clear();
        recording.samples.shrink_to_fit();
        recording.error = failed(path, reason);
    }
    return recording;
}

} // namespace beacons
