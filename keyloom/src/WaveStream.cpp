#include "WaveStream.h"

#include <cstdio>
#include <cstring>

namespace keyloom {

namespace {

void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t* p, std::uint32_t v) {
    put16(p, static_cast<std::uint16_t>(v));
    put16(p + 2, static_cast<std::uint16_t>(v >> 16));
}

std::uint16_t get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t get32(const std::uint8_t* p) {
    return get16(p) | (static_cast<std::uint32_t>(get16(p + 2)) << 16);
}

std::uint32_t derivedByteRate(std::uint16_t channelCount, std::uint32_t sampleRate,
                              std::uint16_t bitsPerSample) {
    // The product wraps in 32 bits before the shift; writer and reader use
    // the same value, so a file round-trips at any rate.
    return (static_cast<std::uint32_t>(channelCount) * sampleRate * bitsPerSample) >> 3;
}

std::uint16_t derivedBlockAlign(std::uint16_t channelCount, std::uint16_t bitsPerSample) {
    return static_cast<std::uint16_t>(channelCount * bitsPerSample / 8);
}

// Bytes of encoded samples gathered before each write by appendSamples().
constexpr std::size_t sampleBlockBytes = 16384;

// Format tag of WAVE_FORMAT_EXTENSIBLE, whose sub-format GUID names the
// sample format instead.
constexpr std::uint16_t extensibleTag = 0xFFFE;
// Format body sizes, bytes: the plain record, and the extensible one with
// its extension (valid bits 2, channel mask 4, sub-format GUID 16).
constexpr std::uint32_t plainFormatBytes = 16;
constexpr std::uint32_t extensibleFormatBytes = 40;
constexpr std::size_t subFormatOffset = 24;
// The last 14 bytes of the GUID shared by the sub-formats made from the
// old format tags (KSDATAFORMAT_SUBTYPE_PCM, ..._IEEE_FLOAT): the tag's two
// bytes come first, then 00 00 00 00 10 00 80 00 00 AA 00 38 9B 71.
constexpr std::uint8_t tagGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                          0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr std::uint16_t pcmTag = 1;
constexpr std::uint16_t floatTag = 3;
// The most sample bytes a data chunk can hold: its size is a 32-bit count.
constexpr std::uint64_t maxDataBytes = 0xFFFFFFFFu;

bool sameId(const char* id, const char* text) {
    return std::memcmp(id, text, 4) == 0;
}

} // namespace

WaveStream::~WaveStream() {
    if (mode_ == Mode::Writing) {
        finish();
    } else if (mode_ == Mode::Reading) {
        file_->close();
    }
}

void WaveStream::setFormat(std::uint32_t sampleRate, std::uint16_t bitsPerSample,
                           std::uint16_t channelCount) {
    format_.sampleRate = sampleRate;
    format_.bitsPerSample = bitsPerSample;
    format_.channelCount = channelCount;
    format_.byteRate = derivedByteRate(channelCount, sampleRate, bitsPerSample);
    format_.blockAlign = derivedBlockAlign(channelCount, bitsPerSample);
}

RiffResult WaveStream::openWrite(const char* fileName, std::uint32_t sampleRate,
                                 std::uint16_t bitsPerSample, std::uint16_t channelCount) {
    if (fileName == nullptr || (bitsPerSample != 8 && bitsPerSample != 16) ||
        (channelCount != 1 && channelCount != 2) || mode_ != Mode::None || file_) {
        return RIFF_INVALID_CALL;
    }
    setFormat(sampleRate, bitsPerSample, channelCount);

    file_ = FileStore::openForWriting(fileName);
    if (!file_) {
        return RIFF_FILE_ERROR;
    }
    fileName_ = fileName;
    if (!writeChunkHeader(riff_)) {
        file_->close();
        file_.reset();
        std::remove(fileName_.c_str());
        return RIFF_FILE_ERROR;
    }
    mode_ = Mode::Writing;

    std::uint8_t format[formatChunkBytes];
    encodeFormat(format);

    bool written =
        append("WAVE", 4) == RIFF_SUCCESS && append(format, sizeof format) == RIFF_SUCCESS;
    if (written) {
        dataHeaderPosition_ = file_->position();
        std::uint8_t header[chunkHeaderBytes];
        std::memcpy(header, data_.id, 4);
        put32(header + 4, data_.size);
        written = append(header, sizeof header) == RIFF_SUCCESS;
    }
    if (!written) {
        file_->close();
        file_.reset();
        mode_ = Mode::None;
        return RIFF_FILE_ERROR;
    }
    return RIFF_SUCCESS;
}

RiffResult WaveStream::openRead(const char* fileName, Layout layout) {
    if (fileName == nullptr) {
        return RIFF_INVALID_CALL;
    }
    return openRead(FileStore::openForReading(fileName), layout);
}

RiffResult WaveStream::openRead(const std::uint8_t* data, std::size_t size, Layout layout) {
    if (data == nullptr && size != 0) {
        return RIFF_INVALID_CALL;
    }
    return openRead(std::make_unique<MemoryStore>(data, size), layout);
}

RiffResult WaveStream::openRead(std::unique_ptr<ByteStore> store, Layout layout) {
    if (mode_ != Mode::None || file_) {
        return RIFF_INVALID_CALL;
    }
    if (!store) {
        readFault_ = ReadFault::NoFile;
        return RIFF_FILE_ERROR;
    }
    file_ = std::move(store);

    // Layout::Fixed examines neither the RIFF identifier nor its size.
    if (readChunkHeader(riff_) < chunkHeaderBytes) {
        file_->close();
        file_.reset();
        readFault_ = ReadFault::TooShort;
        return RIFF_FILE_ERROR;
    }
    mode_ = Mode::Reading;

    for (const char expected : {'W', 'A', 'V', 'E'}) {
        char c;
        if (file_->read(&c, 1) != 1 || c != expected) {
            readFault_ = ReadFault::NotWave;
            break;
        }
    }
    if (layout == Layout::Chunked && readFault_ == ReadFault::None) {
        if (sameId(riff_.id, "RF64")) {
            readFault_ = ReadFault::Rf64;
        } else if (!sameId(riff_.id, "RIFF")) {
            readFault_ = ReadFault::NotWave;
        }
    }
    if (readFault_ != ReadFault::None) {
        return RIFF_FILE_ERROR;
    }
    return layout == Layout::Chunked ? readChunkedLayout() : readFixedLayout();
}

RiffResult WaveStream::readFixedLayout() {
    // The record is read over the current fields, so a short read leaves the
    // fields it did not reach as they were.
    std::uint8_t format[formatChunkBytes];
    encodeFormat(format);
    const std::size_t got = file_->read(format, sizeof format);
    decodeFormat(format);
    if (got < sizeof format) {
        readFault_ = ReadFault::FormatTooShort;
    } else if (std::memcmp(format_.id, "fmt ", 4) != 0) {
        readFault_ = ReadFault::NotFormatChunk;
    } else if (format_.channelCount != 1 && format_.channelCount != 2) {
        readFault_ = ReadFault::ChannelCount;
    } else if (format_.byteRate !=
               derivedByteRate(format_.channelCount, format_.sampleRate, format_.bitsPerSample)) {
        readFault_ = ReadFault::ByteRate;
    } else if (format_.blockAlign !=
               derivedBlockAlign(format_.channelCount, format_.bitsPerSample)) {
        readFault_ = ReadFault::BlockAlign;
    }
    if (readFault_ != ReadFault::None) {
        return RIFF_FILE_ERROR;
    }

    dataHeaderPosition_ = file_->position();
    RiffResult result = RIFF_SUCCESS;
    if (readChunkHeader(data_) != chunkHeaderBytes) {
        readFault_ = ReadFault::DataHeaderTooShort;
        result = RIFF_FILE_ERROR;
    }

    // The data size field is not trusted: the samples run to the end of the
    // file. A width below 8 bits has no whole bytes per sample, so no frames.
    const std::uint64_t end = file_->length();
    const std::uint64_t here = file_->position();
    const std::uint64_t remaining = end > here ? end - here : 0;
    if (remaining > maxDataBytes) {
        // No 32-bit size describes these samples, and a frame count taken
        // from them would wrap.
        frameCount_ = 0;
        readFault_ = ReadFault::TooLong;
        return RIFF_FILE_ERROR;
    }
    const std::uint32_t bytesPerSample = format_.bitsPerSample / 8u;
    frameCount_ =
        bytesPerSample == 0
            ? 0
            : static_cast<std::uint32_t>(remaining / format_.channelCount / bytesPerSample);
    return result;
}

RiffResult WaveStream::readChunkedLayout() {
    const std::uint64_t end = file_->length();
    std::uint64_t at = 12; // after "RIFF", its size and "WAVE"
    bool haveFormat = false;
    bool haveData = false;
    std::uint64_t samplesStart = 0;
    std::uint64_t sampleBytes = 0;
    bool samplesRunToEnd = false;

    // Every step moves on by at least a chunk header, so the walk ends within
    // the file's length / 8 steps.
    while (!(haveFormat && haveData) && !samplesRunToEnd && at <= end &&
           end - at >= chunkHeaderBytes) {
        ChunkHeader header{};
        if (!file_->seek(at) || readChunkHeader(header) != chunkHeaderBytes) {
            readFault_ = ReadFault::ReadError;
            return RIFF_FILE_ERROR;
        }
        const std::uint64_t body = at + chunkHeaderBytes;
        const std::uint64_t room = end - body;
        if (!haveData && sameId(header.id, "data")) {
            data_ = header;
            dataHeaderPosition_ = at;
            haveData = true;
            samplesStart = body;
            // A size of 0, or one past the end, is a recording never closed:
            // its samples are whatever the file holds.
            samplesRunToEnd = header.size == 0 || header.size >= room;
            sampleBytes = samplesRunToEnd ? room : header.size;
        } else if (header.size > room) {
            faultChunkId_.assign(header.id, 4);
            readFault_ = ReadFault::ChunkPastEnd;
            return RIFF_FILE_ERROR;
        } else if (!haveFormat && sameId(header.id, "fmt ")) {
            std::memcpy(format_.id, header.id, 4);
            format_.size = header.size;
            readFault_ = readFormatBody(header.size);
            if (readFault_ != ReadFault::None) {
                return RIFF_FILE_ERROR;
            }
            haveFormat = true;
        }
        // 64-bit: a 32-bit size plus its pad byte cannot overflow.
        at = body + header.size + (header.size & 1u);
        if (at > end) {
            at = end;
        }
    }
    if (!haveFormat) {
        readFault_ = haveData ? ReadFault::NoFormatChunk : ReadFault::NoDataChunk;
        return RIFF_FILE_ERROR;
    }
    if (!haveData) {
        readFault_ = ReadFault::NoDataChunk;
        return RIFF_FILE_ERROR;
    }
    if (sampleBytes > maxDataBytes) {
        sampleBytes = maxDataBytes;
    }
    if (!file_->seek(samplesStart)) {
        readFault_ = ReadFault::ReadError;
        return RIFF_FILE_ERROR;
    }
    samplesEnd_ = samplesStart + sampleBytes;
    // A width below 8 bits gives a block align of 0 and no whole frames.
    frameCount_ =
        format_.blockAlign == 0 ? 0 : static_cast<std::uint32_t>(sampleBytes / format_.blockAlign);
    return RIFF_SUCCESS;
}

WaveStream::ReadFault WaveStream::readFormatBody(std::uint32_t size) {
    if (size < plainFormatBytes) {
        return ReadFault::FormatSize;
    }
    std::uint8_t body[extensibleFormatBytes];
    const std::size_t wanted = size < sizeof body ? size : sizeof body;
    if (file_->read(body, wanted) != wanted) {
        return ReadFault::ReadError;
    }
    // decodeFormat() takes the record with its 8-byte chunk header in front.
    std::uint8_t record[formatChunkBytes];
    std::memcpy(record, format_.id, 4);
    put32(record + 4, format_.size);
    std::memcpy(record + chunkHeaderBytes, body, plainFormatBytes);
    decodeFormat(record);

    if (format_.formatTag == extensibleTag) {
        if (size < extensibleFormatBytes) {
            return ReadFault::FormatSize;
        }
        std::memcpy(subFormat_, body + subFormatOffset, sizeof subFormat_);
        haveSubFormat_ = true;
        const std::uint16_t tag = get16(subFormat_);
        if (std::memcmp(subFormat_ + 2, tagGuidTail, sizeof tagGuidTail) != 0 ||
            (tag != pcmTag && tag != floatTag)) {
            return ReadFault::SubFormat;
        }
        format_.formatTag = tag;
    }
    if (format_.channelCount != 1 && format_.channelCount != 2) {
        return ReadFault::ChannelCount;
    }
    if (format_.byteRate !=
        derivedByteRate(format_.channelCount, format_.sampleRate, format_.bitsPerSample)) {
        return ReadFault::ByteRate;
    }
    if (format_.blockAlign != derivedBlockAlign(format_.channelCount, format_.bitsPerSample)) {
        return ReadFault::BlockAlign;
    }
    return ReadFault::None;
}

std::string WaveStream::subFormatGuid() const {
    if (!haveSubFormat_) {
        return std::string();
    }
    const std::uint8_t* g = subFormat_;
    char text[37];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  static_cast<unsigned>(get32(g)), static_cast<unsigned>(get16(g + 4)),
                  static_cast<unsigned>(get16(g + 6)), g[8], g[9], g[10], g[11], g[12], g[13],
                  g[14], g[15]);
    return std::string(text);
}

void WaveStream::encodeFormat(std::uint8_t* bytes) const {
    std::memcpy(bytes, format_.id, 4);
    put32(bytes + 4, format_.size);
    put16(bytes + 8, format_.formatTag);
    put16(bytes + 10, format_.channelCount);
    put32(bytes + 12, format_.sampleRate);
    put32(bytes + 16, format_.byteRate);
    put16(bytes + 20, format_.blockAlign);
    put16(bytes + 22, format_.bitsPerSample);
}

void WaveStream::decodeFormat(const std::uint8_t* bytes) {
    std::memcpy(format_.id, bytes, 4);
    format_.size = get32(bytes + 4);
    format_.formatTag = get16(bytes + 8);
    format_.channelCount = get16(bytes + 10);
    format_.sampleRate = get32(bytes + 12);
    format_.byteRate = get32(bytes + 16);
    format_.blockAlign = get16(bytes + 20);
    format_.bitsPerSample = get16(bytes + 22);
}

bool WaveStream::writeChunkHeader(const ChunkHeader& header) {
    std::uint8_t bytes[chunkHeaderBytes];
    std::memcpy(bytes, header.id, 4);
    put32(bytes + 4, header.size);
    return file_->write(bytes, sizeof bytes) == sizeof bytes;
}

std::size_t WaveStream::readChunkHeader(ChunkHeader& header) {
    std::uint8_t bytes[chunkHeaderBytes];
    std::memcpy(bytes, header.id, 4);
    put32(bytes + 4, header.size);
    const std::size_t got = file_->read(bytes, sizeof bytes);
    std::memcpy(header.id, bytes, 4);
    header.size = get32(bytes + 4);
    return got;
}

RiffResult WaveStream::append(const void* bytes, std::size_t size) {
    if (mode_ != Mode::Writing) {
        return RIFF_INVALID_CALL;
    }
    riff_.size += static_cast<std::uint32_t>(size);
    return file_->write(bytes, size) == size ? RIFF_SUCCESS : RIFF_FILE_ERROR;
}

bool WaveStream::sampleBytesFit(std::uint64_t size) const {
    return size <= maxWrittenSampleBytes - data_.size;
}

RiffResult WaveStream::appendSampleBytes(const void* words, std::uint32_t wordCount) {
    const std::uint64_t size = 2 * static_cast<std::uint64_t>(wordCount);
    if (mode_ != Mode::Writing || !sampleBytesFit(size)) {
        return RIFF_INVALID_CALL;
    }
    data_.size += static_cast<std::uint32_t>(size);
    return append(words, static_cast<std::size_t>(size));
}

RiffResult WaveStream::appendSample(std::int32_t value) {
    return appendSamples(&value, 1);
}

RiffResult WaveStream::appendSamples(const std::int32_t* values, std::size_t count) {
    const std::size_t width = format_.bitsPerSample == 8 ? 1 : format_.bitsPerSample == 16 ? 2 : 0;
    if (width == 0 || mode_ != Mode::Writing || count > maxWrittenSampleBytes / width ||
        !sampleBytesFit(static_cast<std::uint64_t>(count) * width)) {
        return RIFF_INVALID_CALL;
    }
    std::uint8_t block[sampleBlockBytes];
    RiffResult result = RIFF_SUCCESS;
    while (count > 0) {
        const std::size_t n = count < sizeof block / width ? count : sizeof block / width;
        if (width == 1) {
            for (std::size_t i = 0; i < n; ++i) {
                block[i] = static_cast<std::uint8_t>(values[i]);
            }
        } else {
            for (std::size_t i = 0; i < n; ++i) {
                put16(block + 2 * i, static_cast<std::uint16_t>(values[i]));
            }
        }
        data_.size += static_cast<std::uint32_t>(n * width);
        const RiffResult blockResult = append(block, n * width);
        if (blockResult != RIFF_SUCCESS) {
            result = blockResult;
        }
        values += n;
        count -= n;
    }
    return result;
}

RiffResult WaveStream::readSampleBytes(void* words, std::uint32_t wordCount) {
    if (mode_ != Mode::Reading) {
        return RIFF_INVALID_CALL;
    }
    const std::size_t size = 2 * static_cast<std::size_t>(wordCount);
    std::size_t allowed = size;
    if (samplesEnd_ != UINT64_MAX) {
        const std::uint64_t here = file_->position();
        const std::uint64_t left = samplesEnd_ > here ? samplesEnd_ - here : 0;
        if (left < allowed) {
            allowed = static_cast<std::size_t>(left);
        }
    }
    return file_->read(words, allowed) == size ? RIFF_SUCCESS : RIFF_FILE_ERROR;
}

bool WaveStream::finish() {
    // The steps stop at the first failure, but the file is closed regardless.
    const bool finished = file_->flush() && file_->seek(0) && writeChunkHeader(riff_);
    const bool closed = file_->close();
    file_.reset();
    mode_ = Mode::None;
    return finished && closed;
}

RiffResult WaveStream::close() {
    bool ok = true;
    if (mode_ == Mode::Writing) {
        // Overwriting the data chunk header adds nothing to the RIFF size.
        if (!file_->flush() || !file_->seek(dataHeaderPosition_) || !writeChunkHeader(data_)) {
            return RIFF_FILE_ERROR;
        }
        ok = finish();
    } else if (mode_ == Mode::Reading) {
        file_->close();
        file_.reset();
        mode_ = Mode::None;
    }
    return ok ? RIFF_SUCCESS : RIFF_FILE_ERROR;
}

} // namespace keyloom
