#include "Recording.h"

#include "OutputFile.h"
#include "Resampler.h"

#include "WaveStream.h"

#include <QFile>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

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
    case Fault::TooLong: // the fixed layout only
        return QStringLiteral("more than 4 GB of samples, which a WAV file cannot describe");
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

// Checks what the reader leaves to its caller: the format, width and rate.
QString checkFormat(const keyloom::WaveStream& stream, RiffResult opened, Layout* layout) {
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
    return QString();
}

// checkFormat(), and the samples to read from a file.
QString checkLayout(const keyloom::WaveStream& stream, RiffResult opened, Layout* layout) {
    if (QString reason = checkFormat(stream, opened, layout); !reason.isEmpty())
        return reason;
    // The reader has already settled where the samples end (the data size,
    // or the end of the file for a recording never closed).
    layout->frames = stream.frameCount();
    if (layout->frames == 0)
        return QStringLiteral("no samples");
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

// Mixes frames interleaved in bytes to mono.
void mixToMono(const std::uint8_t* bytes, std::size_t frames, const Layout& layout, float* mono) {
    const std::size_t bytesPerSample = std::size_t(layout.bits) / 8;
    const std::size_t frameBytes = bytesPerSample * std::size_t(layout.channels);
    for (std::size_t f = 0; f < frames; ++f) {
        const std::uint8_t* frame = bytes + f * frameBytes;
        float sum = 0.0f;
        for (int c = 0; c < layout.channels; ++c)
            sum += sampleAt(frame + std::size_t(c) * bytesPerSample, layout.bits, layout.isFloat);
        mono[f] = sum / float(layout.channels);
    }
}

// Reads up to frames sample frames of a file through the reader into bytes;
// false when the file ends before them.
bool readFileFrames(keyloom::WaveStream& stream, const Layout& layout, std::size_t frames,
                    bool last, std::uint8_t* bytes) {
    const std::size_t size = frames * std::size_t(layout.bits / 8) * std::size_t(layout.channels);
    // The reader hands out 16-bit words: an odd size (only ever the last
    // block) asks for one byte more, which the reader refuses because it
    // stops at the end of the samples.
    const auto words = static_cast<std::uint32_t>((size + 1) / 2);
    return stream.readSampleBytes(bytes, words) == RIFF_SUCCESS || (size % 2 == 1 && last);
}

// Reads the samples through the reader in blocks and hands each block, mixed
// to mono, to sink.
QString readSamples(keyloom::WaveStream& stream, const Layout& layout,
                    const std::function<void(const float*, std::size_t)>& sink) {
    const std::size_t frameBytes = std::size_t(layout.bits / 8) * std::size_t(layout.channels);
    std::vector<std::uint8_t> bytes(kFramesPerBlock * frameBytes + 1);
    std::vector<float> mono(kFramesPerBlock);
    std::uint64_t left = layout.frames;
    while (left > 0) {
        const std::size_t frames = std::size_t(std::min<std::uint64_t>(left, kFramesPerBlock));
        if (!readFileFrames(stream, layout, frames, left == frames, bytes.data()))
            return QStringLiteral("cannot be read to its end");
        mixToMono(bytes.data(), frames, layout, mono.data());
        sink(mono.data(), frames);
        left -= frames;
    }
    return QString();
}

// Reads into data until size bytes came, the stream ended or failed; how
// many came. *failed is set on a read error.
std::size_t readFully(int fd, void* data, std::size_t size, bool* failed) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, static_cast<char*>(data) + got, size - got);
        if (n > 0) {
            got += std::size_t(n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            *failed = true;
            break;
        }
    }
    return got;
}

QString failed(const QString& name, const QString& reason) {
    return name.isEmpty() ? reason : QStringLiteral("%1: %2").arg(name, reason);
}

// Opens path through the reader; the system's own words when the file cannot
// be opened at all.
RiffResult openWaveFile(keyloom::WaveStream& stream, const QString& path, QString* error) {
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
    const RiffResult opened = openWaveFile(stream, path, &openError);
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

struct WavRecordingReader::Reading {
    QString path;
    qint64 startUtcMs = 0;
    QString name;
    bool opened = false;
    QString error;
    Layout layout;

    // A stream: the chunks before the samples, which the reader parses from
    // memory (so they outlive it).
    QByteArray header;
    // A file: through the reader.
    keyloom::WaveStream stream;
    std::uint64_t framesLeft = 0;
    // A stream: the descriptor the samples come from.
    int fd = -1;
    bool ownsFd = false;
    bool streamed = false;
    std::uint64_t bytesLeft = 0; // 0 with toEnd
    bool toEnd = false;
    bool readFailed = false;

    std::unique_ptr<Resampler> resampler;
    std::vector<std::uint8_t> bytes;
    std::vector<float> mono;
    std::vector<float> pending; // converted, not yet given out, from pendingFrom on
    std::size_t pendingFrom = 0;
    bool sourceEnded = false;
    qint64 blocksGiven = 0;

    ~Reading() {
        stream.close();
        if (ownsFd && fd >= 0)
            ::close(fd);
    }

    bool fail(const QString& reason) {
        error = failed(name, reason);
        return false;
    }

    bool openFile();
    bool openStream(const std::function<void()>& waiting);
    bool gatherHeader();
    void start();
    bool readMore();
};

bool WavRecordingReader::Reading::openFile() {
    QString reason;
    const RiffResult opened = openWaveFile(stream, path, &reason);
    if (reason.isEmpty())
        reason = checkLayout(stream, opened, &layout);
    if (!reason.isEmpty())
        return fail(reason);
    framesLeft = layout.frames;
    return true;
}

bool WavRecordingReader::Reading::openStream(const std::function<void()>& waiting) {
    streamed = true;
    if (OutputFile::isStandardStream(path)) {
        fd = STDIN_FILENO;
    } else {
        // Opening a pipe for reading waits, silently, for a writer: the open
        // does not wait, and the wait below is said first.
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return fail(QStringLiteral("cannot be opened (%1)")
                            .arg(QString::fromLocal8Bit(std::strerror(errno))));
        ownsFd = true;
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    // Nothing to read yet (a pipe without a writer, a writer still silent, a
    // terminal): say so, then wait. A pipe that never had a writer is not
    // ready until one comes and writes or leaves.
    pollfd ready{fd, POLLIN, 0};
    int polled;
    do {
        polled = ::poll(&ready, 1, 0);
    } while (polled < 0 && errno == EINTR);
    if (polled == 0) {
        if (waiting)
            waiting();
        do {
            polled = ::poll(&ready, 1, -1);
        } while (polled < 0 && errno == EINTR);
    }
    return gatherHeader();
}

bool WavRecordingReader::Reading::gatherHeader() {
    const auto take = [this](qint64 count) {
        const qsizetype had = header.size();
        header.resize(had + qsizetype(count));
        const std::size_t got = readFully(fd, header.data() + had, std::size_t(count), &readFailed);
        header.resize(had + qsizetype(got));
        return got == std::size_t(count);
    };
    bool haveDataHeader = false;
    if (take(12) && (header.startsWith("RIFF") || header.startsWith("RF64")) &&
        header.mid(8, 4) == "WAVE") {
        while (take(8)) {
            const auto* h =
                reinterpret_cast<const std::uint8_t*>(header.constData()) + header.size() - 8;
            const std::uint32_t size = std::uint32_t(h[4]) | (std::uint32_t(h[5]) << 8) |
                                       (std::uint32_t(h[6]) << 16) | (std::uint32_t(h[7]) << 24);
            if (std::memcmp(h, "data", 4) == 0) {
                haveDataHeader = true;
                toEnd = size == 0;
                bytesLeft = size;
                break;
            }
            const qint64 body = qint64(size) + (size & 1u);
            if (header.size() + body > kMaxStreamHeaderBytes)
                return fail(QStringLiteral("more than %1 MB of chunks before its samples, "
                                           "too much to gather from a stream")
                                .arg(kMaxStreamHeaderBytes / (1024 * 1024)));
            if (!take(body))
                break;
        }
    }
    if (readFailed)
        return fail(QStringLiteral("cannot be read"));
    // The reader judges what came, as it would judge a file of these bytes:
    // the samples it sees run past the end, which it takes as "to the end".
    const RiffResult opened =
        stream.openRead(reinterpret_cast<const std::uint8_t*>(header.constData()),
                        std::size_t(header.size()), kLayout);
    if (QString reason = checkFormat(stream, opened, &layout); !reason.isEmpty())
        return fail(reason);
    if (!haveDataHeader) // not reached: the reader refuses a header without samples
        return fail(QStringLiteral("no samples (no data chunk)"));
    return true;
}

void WavRecordingReader::Reading::start() {
    resampler = std::make_unique<Resampler>(layout.rate, kAnalyserSampleRateHz);
    bytes.resize(kFramesPerBlock * std::size_t(layout.bits / 8) * std::size_t(layout.channels) + 1);
    mono.resize(kFramesPerBlock);
    opened = true;
}

bool WavRecordingReader::Reading::readMore() {
    const std::size_t frameBytes = std::size_t(layout.bits / 8) * std::size_t(layout.channels);
    std::size_t frames = 0;
    if (!streamed) {
        frames = std::size_t(std::min<std::uint64_t>(framesLeft, kFramesPerBlock));
        if (frames > 0 &&
            !readFileFrames(stream, layout, frames, framesLeft == frames, bytes.data()))
            return fail(QStringLiteral("cannot be read to its end"));
        framesLeft -= frames;
        sourceEnded = framesLeft == 0;
    } else {
        std::size_t want = kFramesPerBlock * frameBytes;
        if (!toEnd)
            want = std::size_t(std::min<std::uint64_t>(want, bytesLeft - bytesLeft % frameBytes));
        const std::size_t got = readFully(fd, bytes.data(), want, &readFailed);
        if (readFailed)
            return fail(QStringLiteral("cannot be read to its end"));
        frames = got / frameBytes;
        if (!toEnd)
            bytesLeft -= got;
        // A partial frame at the end of the stream is dropped.
        sourceEnded = got < want || (!toEnd && bytesLeft < frameBytes);
    }
    mixToMono(bytes.data(), frames, layout, mono.data());
    resampler->process(mono.data(), frames, pending);
    if (sourceEnded && !resampler->isPassThrough()) {
        // Flush the filter's delay with silence so the end of the recording is heard.
        const std::vector<float> tail(std::size_t(resampler->tapsPerPhase()), 0.0f);
        resampler->process(tail.data(), tail.size(), pending);
    }
    return true;
}

WavRecordingReader::WavRecordingReader(QString path, qint64 startUtcMs)
    : d_(std::make_unique<Reading>()) {
    d_->path = std::move(path);
    d_->startUtcMs = startUtcMs;
    d_->name = OutputFile::isStandardStream(d_->path) ? QStringLiteral("standard input") : d_->path;
}

WavRecordingReader::~WavRecordingReader() = default;

bool WavRecordingReader::open(const std::function<void()>& waiting) {
    if (d_->opened || !d_->error.isEmpty())
        return d_->opened;
    struct stat status {};
    const bool regular = !OutputFile::isStandardStream(d_->path) &&
                         (::stat(QFile::encodeName(d_->path).constData(), &status) != 0 ||
                          S_ISREG(status.st_mode) || S_ISDIR(status.st_mode));
    if (!(regular ? d_->openFile() : d_->openStream(waiting)))
        return false;
    d_->start();
    return true;
}

bool WavRecordingReader::next(AudioBlock& block) {
    Reading& r = *d_;
    if (!r.opened || !r.error.isEmpty())
        return false;
    while (r.pending.size() - r.pendingFrom < kBlockSamples && !r.sourceEnded) {
        if (!r.readMore())
            return false;
    }
    const std::size_t take = std::min(kBlockSamples, r.pending.size() - r.pendingFrom);
    if (take == 0) {
        if (r.blocksGiven == 0)
            r.fail(QStringLiteral("no samples"));
        return false;
    }
    const auto from = r.pending.begin() + std::ptrdiff_t(r.pendingFrom);
    block.samples.assign(from, from + std::ptrdiff_t(take));
    block.firstSampleUtcMs = r.startUtcMs + r.blocksGiven * 1000;
    ++r.blocksGiven;
    r.pendingFrom += take;
    if (r.pendingFrom >= kBlockSamples) {
        r.pending.erase(r.pending.begin(), r.pending.begin() + std::ptrdiff_t(r.pendingFrom));
        r.pendingFrom = 0;
    }
    return true;
}

QString WavRecordingReader::error() const {
    return d_->error;
}

int WavRecordingReader::fileRate() const {
    return d_->layout.rate;
}

int WavRecordingReader::channels() const {
    return d_->layout.channels;
}

int WavRecordingReader::bitsPerSample() const {
    return d_->layout.bits;
}

bool WavRecordingReader::isFloat() const {
    return d_->layout.isFloat;
}

qint64 WavRecordingReader::frames() const {
    return d_->streamed ? -1 : qint64(d_->layout.frames);
}

QString WavRecordingReader::displayName() const {
    return d_->name;
}

Recording readRecording(const QString& path) {
    Recording recording;
    WavRecordingReader reader(path, 0);
    const auto refuse = [&](const QString& error) {
        recording.samples.clear();
        recording.samples.shrink_to_fit();
        recording.error = error;
        return recording;
    };
    // Played in a loop, a recording is a file: a pipe or a device would be
    // waited for, silently, by the window that asked.
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISREG(status.st_mode) &&
        !S_ISDIR(status.st_mode))
        return refuse(failed(path, QStringLiteral("not a file but a pipe or a device; a "
                                                  "recording is played from a file")));
    if (!reader.open())
        return refuse(reader.error());
    const QString tooLong =
        failed(path, QStringLiteral("longer than %1 hours").arg(kMaxRecordingSeconds / 3600));
    if (double(reader.frames()) / reader.fileRate() > kMaxRecordingSeconds)
        return refuse(tooLong);
    recording.fileRate = reader.fileRate();
    recording.channels = reader.channels();
    recording.bitsPerSample = reader.bitsPerSample();
    recording.isFloat = reader.isFloat();
    if (reader.frames() > 0)
        recording.samples.reserve(
            std::size_t(double(reader.frames()) * kAnalyserSampleRateHz / reader.fileRate()) +
            1024);
    // A stream's length shows only as it is read.
    constexpr std::size_t kMostSamples =
        std::size_t(kMaxRecordingSeconds) * kAnalyserSampleRateHz + RecordingReader::kBlockSamples;
    AudioBlock block;
    while (reader.next(block)) {
        recording.samples.insert(recording.samples.end(), block.samples.begin(),
                                 block.samples.end());
        if (recording.samples.size() > kMostSamples)
            return refuse(tooLong);
    }
    if (!reader.error().isEmpty())
        return refuse(reader.error());
    return recording;
}

} // namespace beacons
