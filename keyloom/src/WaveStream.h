// WaveStream: one PCM RIFF WAVE file, opened once either for writing or for
// reading, then closed. Written files always carry the same 44-byte header,
// whose two size fields are filled in at close. Files are read in one of two
// layouts: the fixed one the writer produces (Layout::Fixed, the contract of
// the exported functions), or by walking the RIFF chunks (Layout::Chunked)
// for files that other programs wrote.
//
// File layout written, and read by Layout::Fixed (all numbers little-endian):
//
//   offset size  field
//        0    4  "RIFF"
//        4    4  RIFF size: file length - 8, that is 36 + data size
//        8    4  "WAVE"
//       12    4  "fmt "
//       16    4  format chunk size: 16
//       20    2  format tag: 1 (PCM)
//       22    2  channel count: 1 or 2
//       24    4  sample rate, Hz
//       28    4  byte rate: (channels x rate x bits) >> 3, product in 32 bits
//       32    2  block align: channels x bits / 8
//       34    2  bits per sample: 8 or 16
//       36    4  "data"
//       40    4  data size: number of sample bytes
//       44    n  sample bytes, in the order appended; no pad byte when n is odd
//
// Samples of 8 bits are unsigned bytes centred on 128; samples of 16 bits are
// signed. Layout::Fixed does not search for chunks: it takes "WAVE" at offset
// 8, a 16-byte format record at offset 12 (whatever size the chunk declares),
// a data chunk header at 36 and the samples from 44 to the end of the file.
//
// Layout::Chunked reads the file as RIFF defines it:
//
//   offset size  field
//        0    4  "RIFF" ("RF64", the 64-bit variant for files over 4 GB, is
//                refused with its own fault)
//        4    4  RIFF size: not examined (0 in a recording never closed)
//        8    4  "WAVE"
//       12       chunks, one after another, each:
//                  0  4  identifier
//                  4  4  body size n, bytes
//                  8  n  body
//                8+n  1  pad byte when n is odd: every chunk starts at an
//                        even offset
//
// "fmt " and "data" are found wherever they are, in either order; any other
// chunk (LIST, fact, PEAK, JUNK, bext, cue, ...) is skipped, and the walk
// stops once both were found, so chunks after them are never examined. When
// either comes twice, the first counts. Format chunk body:
//
//   offset size  field
//        0    2  format tag: 1 PCM, 3 IEEE float, 0xFFFE extensible; any
//                other tag is handed on for the caller to judge
//        2    2  channel count: 1 or 2
//        4    4  sample rate, Hz
//        8    4  byte rate: must be (channels x rate x bits) >> 3
//       12    2  block align: must be channels x bits / 8
//       14    2  bits per sample (the width each sample occupies)
//   when n >= 18:
//       16    2  extension size (not examined)
//   extensible only, n >= 40:
//       18    2  valid bits per sample (not examined: samples are read at
//                their full width, where the valid bits sit at the top)
//       20    4  channel mask (not examined)
//       24   16  sub-format GUID: xxxxxxxx-0000-0010-8000-00aa00389b71 with
//                xxxxxxxx 1 (PCM) or 3 (IEEE float), which then stands as
//                the format tag; any other GUID is refused
//
// A body under 16 bytes, or an extensible one under 40, is refused. The
// samples are the data chunk's body: its size in bytes, or everything to the
// end of the file when the size is 0 or runs past the end (a recording that
// was never closed). Any other chunk found before both "fmt " and "data" must
// lie wholly inside the file. Reading stops at the end of the samples.
#ifndef KEYLOOM_WAVESTREAM_H
#define KEYLOOM_WAVESTREAM_H

#include "ByteStore.h"
#include "keyloom.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace keyloom {

class WaveStream {
public:
    enum class Mode { None, Writing, Reading };
    // How openRead() finds the format and the samples (see above).
    enum class Layout { Fixed, Chunked };
    // Which check of openRead() refused a file; None when the last openRead()
    // succeeded or none was made. The values after DataHeaderTooShort come
    // from Layout::Chunked only; of those before, Layout::Chunked gives
    // NoFile, TooShort, NotWave, ChannelCount, ByteRate and BlockAlign.
    enum class ReadFault {
        None,
        NoFile,             // the file cannot be opened
        TooShort,           // fewer than 8 bytes
        NotWave,            // no "WAVE" at offset 8
        FormatTooShort,     // the file ends inside the 24-byte format chunk
        NotFormatChunk,     // no "fmt " at offset 12
        ChannelCount,       // neither 1 nor 2 channels
        ByteRate,           // byte rate differs from the one derived from the format
        BlockAlign,         // block align differs from the one derived from the format
        DataHeaderTooShort, // the file ends inside the data chunk header
        Rf64,               // an RF64 file (the variant for files over 4 GB)
        FormatSize,         // format body under 16 bytes, or extensible under 40
        SubFormat,          // extensible with a sub-format other than PCM or float
        ChunkPastEnd,       // a chunk before the samples runs past the end of the file
        NoFormatChunk,      // no "fmt " chunk before the samples, which run to the end
        NoDataChunk,        // no "data" chunk
        ReadError,          // the file could not be read where its chunks lie
        // Layout::Fixed only: more than 2^32 - 1 bytes after the header, more
        // samples than a 32-bit data size (or frame count) can describe.
        TooLong,
    };

    // The most sample bytes a written file can hold: its RIFF size, a 32-bit
    // count, takes the 36 header bytes after it as well.
    static constexpr std::uint64_t maxWrittenSampleBytes = 0xFFFFFFFFu - 36u;

    WaveStream() = default;
    // A file still open is finished without patching its data size: a
    // written file gets its RIFF size and is closed, a read file is closed.
    ~WaveStream();
    WaveStream(const WaveStream&) = delete;
    WaveStream& operator=(const WaveStream&) = delete;

    // Creates fileName (emptying an existing file) with the given format and
    // writes the header. bitsPerSample: 8 or 16; channelCount: 1 or 2; else
    // RIFF_INVALID_CALL and no file is touched. RIFF_FILE_ERROR when the file
    // cannot be created or the header cannot be written.
    RiffResult openWrite(const char* fileName, std::uint32_t sampleRate,
                         std::uint16_t bitsPerSample, std::uint16_t channelCount);

    // Opens fileName and checks its header in the given layout; works out
    // frameCount() and leaves the position at the first sample. A refused
    // header gives RIFF_FILE_ERROR and readFault() says why; unless the file
    // is shorter than 8 bytes it stays open for reading until close().
    RiffResult openRead(const char* fileName, Layout layout = Layout::Fixed);
    // The same over size bytes of memory, which must outlive the stream.
    RiffResult openRead(const std::uint8_t* data, std::size_t size, Layout layout = Layout::Fixed);

    // Appends 2 x wordCount bytes from words unchanged, whatever the format.
    // Appends that would take the samples past maxWrittenSampleBytes are
    // refused whole with RIFF_INVALID_CALL: nothing of them is written.
    RiffResult appendSampleBytes(const void* words, std::uint32_t wordCount);
    // Appends value's low byte (8 bits per sample) or its two low bytes, low
    // byte first (16 bits).
    RiffResult appendSample(std::int32_t value);
    // Same bytes and result as appendSample() for each value in turn, written
    // in large blocks.
    RiffResult appendSamples(const std::int32_t* values, std::size_t count);

    // Copies 2 x wordCount bytes from the current position into words, never
    // more than the file still holds, nor (Layout::Chunked) beyond the end of
    // the samples; RIFF_FILE_ERROR when fewer were left.
    RiffResult readSampleBytes(void* words, std::uint32_t wordCount);

    // Patches the size fields of a written file and closes it. When the data
    // size cannot be patched the file stays open and RIFF_FILE_ERROR is
    // returned; otherwise the stream ends with no file.
    RiffResult close();

    Mode mode() const { return mode_; }
    std::uint32_t sampleRate() const { return format_.sampleRate; }
    std::uint16_t bitsPerSample() const { return format_.bitsPerSample; }
    std::uint16_t channelCount() const { return format_.channelCount; }
    std::uint32_t byteRate() const { return format_.byteRate; }
    std::uint16_t blockAlign() const { return format_.blockAlign; }
    // Sample frames of a file opened for reading: from offset 44 to the end of
    // the file (Layout::Fixed; 0 and ReadFault::TooLong when that is more
    // than 2^32 - 1 bytes), or whole frames in the samples
    // (Layout::Chunked; at most 2^32 - 1 bytes of them, the most a RIFF size
    // can count).
    std::uint32_t frameCount() const { return frameCount_; }
    std::uint32_t riffSize() const { return riff_.size; }
    std::uint32_t dataSize() const { return data_.size; }

    // What the reader found but does not examine, for callers with rules of
    // their own: the format tag (1 PCM, 3 float; with Layout::Chunked an
    // extensible format gives its sub-format's tag here), the format chunk's
    // declared size and the four identifier bytes of the data chunk header
    // (at offset 36 with Layout::Fixed; "data" in a written file).
    std::uint16_t formatTag() const { return format_.formatTag; }
    std::uint32_t formatChunkSize() const { return format_.size; }
    std::string dataChunkId() const { return std::string(data_.id, 4); }
    ReadFault readFault() const { return readFault_; }
    // For a refusal: the sub-format GUID of an extensible format, as text
    // ("00000002-0000-0010-8000-00aa00389b71"; empty when there was none),
    // and the identifier of the chunk that ran past the end of the file.
    std::string subFormatGuid() const;
    std::string faultChunkId() const { return faultChunkId_; }

private:
    struct ChunkHeader {
        char id[4];
        std::uint32_t size;
    };
    struct FormatChunk {
        char id[4];
        std::uint32_t size;
        std::uint16_t formatTag;
        std::uint16_t channelCount;
        std::uint32_t sampleRate;
        std::uint32_t byteRate;
        std::uint16_t blockAlign;
        std::uint16_t bitsPerSample;
    };
    static constexpr std::size_t chunkHeaderBytes = 8;
    static constexpr std::size_t formatChunkBytes = 24;

    RiffResult openRead(std::unique_ptr<ByteStore> store, Layout layout);
    RiffResult readFixedLayout();
    RiffResult readChunkedLayout();
    ReadFault readFormatBody(std::uint32_t size);
    RiffResult append(const void* bytes, std::size_t size);
    // Whether size more sample bytes keep the written file describable.
    bool sampleBytesFit(std::uint64_t size) const;
    void encodeFormat(std::uint8_t* bytes) const;
    void decodeFormat(const std::uint8_t* bytes);
    bool writeChunkHeader(const ChunkHeader& header);
    std::size_t readChunkHeader(ChunkHeader& header);
    bool finish();
    void setFormat(std::uint32_t sampleRate, std::uint16_t bitsPerSample,
                   std::uint16_t channelCount);

    ChunkHeader riff_{{'R', 'I', 'F', 'F'}, 0};
    Mode mode_ = Mode::None;
    std::unique_ptr<ByteStore> file_;
    std::string fileName_; // to delete a file whose header could not be written
    FormatChunk format_{{'f', 'm', 't', ' '}, 16, 1, 2, 44100, 176400, 4, 16};
    ChunkHeader data_{{'d', 'a', 't', 'a'}, 0};
    std::uint64_t dataHeaderPosition_ = 0;
    std::uint32_t frameCount_ = 0;
    ReadFault readFault_ = ReadFault::None;
    // Layout::Chunked: the offset just past the samples, where reading stops.
    std::uint64_t samplesEnd_ = UINT64_MAX;
    std::uint8_t subFormat_[16] = {};
    bool haveSubFormat_ = false;
    std::string faultChunkId_;
};

} // namespace keyloom

#endif
