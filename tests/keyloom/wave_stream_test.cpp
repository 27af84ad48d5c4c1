// WaveStream: the written header byte by byte, the fixed-layout reading rules
// (from memory and from a real file), short reads and the size fields, and
// the chunk-walking layout on files laid out as other programs write them.
#include "WaveStream.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using keyloom::WaveStream;
using keyloom_test::Bytes;
using keyloom_test::TempDir;

TEST(WaveStreamWrite, ThousandWordsGiveTheGoldenHeader) {
    TempDir dir;
    const std::string path = dir.file("a.wav");
    std::vector<std::uint16_t> words(1000);
    for (std::size_t i = 0; i < words.size(); ++i) {
        words[i] = static_cast<std::uint16_t>(i * 37);
    }
    WaveStream stream;
    ASSERT_EQ(stream.openWrite(path.c_str(), 8000, 16, 1), RIFF_SUCCESS);
    ASSERT_EQ(stream.appendSampleBytes(words.data(), 1000), RIFF_SUCCESS);
    ASSERT_EQ(stream.close(), RIFF_SUCCESS);

    const Bytes file = keyloom_test::readFile(path);
    ASSERT_EQ(file.size(), 2044u);
    const Bytes golden = {
        'R',  'I',  'F',  'F',  0xF4, 0x07, 0x00, 0x00, // RIFF size 2036
        'W',  'A',  'V',  'E',  'f',  'm',  't',  ' ',  //
        0x10, 0x00, 0x00, 0x00,                         // format chunk size 16
        0x01, 0x00, 0x01, 0x00,                         // PCM, 1 channel
        0x40, 0x1F, 0x00, 0x00,                         // 8000 Hz
        0x80, 0x3E, 0x00, 0x00,                         // 16000 bytes/s
        0x02, 0x00, 0x10, 0x00,                         // block align 2, 16 bits
        'd',  'a',  't',  'a',  0xD0, 0x07, 0x00, 0x00, // data size 2000
    };
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 44), golden);
    EXPECT_EQ(0, std::memcmp(file.data() + 44, words.data(), 2000));
}

TEST(WaveStreamWrite, EmptyFileIs44BytesWithSizes36And0) {
    TempDir dir;
    const std::string path = dir.file("empty.wav");
    WaveStream stream;
    ASSERT_EQ(stream.openWrite(path.c_str(), 8000, 8, 2), RIFF_SUCCESS);
    ASSERT_EQ(stream.close(), RIFF_SUCCESS);
    const Bytes golden = {
        'R',  'I',  'F', 'F', 36,  0,   0,   0,   // RIFF size 36
        'W',  'A',  'V', 'E', 'f', 'm', 't', ' ', //
        16,   0,    0,   0,                       // format chunk size 16
        1,    0,    2,   0,                       // PCM, 2 channels
        0x40, 0x1F, 0,   0,                       // 8000 Hz
        0x80, 0x3E, 0,   0,                       // 16000 bytes/s
        2,    0,    8,   0,                       // block align 2, 8 bits
        'd',  'a',  't', 'a', 0,   0,   0,   0,   // data size 0
    };
    EXPECT_EQ(keyloom_test::readFile(path), golden);
}

struct FormatCase {
    const char* name;
    std::uint32_t sampleRate;
    std::uint16_t bits;
    std::uint16_t channels;
    std::uint32_t byteRate;
    std::uint16_t blockAlign;
};

const FormatCase formatCases[] = {
    {"mono_16", 8000, 16, 1, 16000, 2},
    {"stereo_8", 8000, 8, 2, 16000, 2},
    {"stereo_16_cd", 44100, 16, 2, 176400, 4},
    {"mono_8", 11025, 8, 1, 11025, 1},
    // channels x rate x bits is taken in 32 bits before the shift: 2^34 wraps to 0.
    {"byte_rate_product_wraps_in_32_bits", 0x20000000, 16, 2, 0, 4},
};

TEST(WaveStreamWrite, EveryFormatRoundTripsThroughTheReader) {
    for (const FormatCase& c : formatCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("f.wav");
        std::vector<std::int32_t> values;
        for (int i = 0; i < 301; ++i) {
            values.push_back(i * 97 - 15000);
        }
        {
            WaveStream out;
            ASSERT_EQ(out.openWrite(path.c_str(), c.sampleRate, c.bits, c.channels), RIFF_SUCCESS);
            for (std::int32_t v : values) {
                ASSERT_EQ(out.appendSample(v), RIFF_SUCCESS);
            }
            ASSERT_EQ(out.close(), RIFF_SUCCESS);
        }
        const Bytes file = keyloom_test::readFile(path);
        const std::size_t width = c.bits / 8;
        ASSERT_EQ(file.size(), 44 + values.size() * width); // no pad byte when odd
        EXPECT_EQ(keyloom_test::le32(file, 4), file.size() - 8);
        EXPECT_EQ(keyloom_test::le32(file, 28), c.byteRate);
        EXPECT_EQ(keyloom_test::le16(file, 32), c.blockAlign);
        EXPECT_EQ(keyloom_test::le32(file, 40), values.size() * width);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const std::uint32_t stored =
                width == 1 ? file[44 + i] : keyloom_test::le16(file, 44 + 2 * i);
            ASSERT_EQ(stored,
                      static_cast<std::uint32_t>(values[i]) & (width == 1 ? 0xFFu : 0xFFFFu))
                << i;
        }

        WaveStream in;
        ASSERT_EQ(in.openRead(path.c_str()), RIFF_SUCCESS);
        EXPECT_EQ(in.sampleRate(), c.sampleRate);
        EXPECT_EQ(in.bitsPerSample(), c.bits);
        EXPECT_EQ(in.channelCount(), c.channels);
        EXPECT_EQ(in.frameCount(), values.size() * width / c.blockAlign);
    }
}

TEST(WaveStreamWrite, BlockAppendWritesWhatSingleAppendsWrite) {
    // More values than one internal block, at both widths.
    for (std::uint16_t bits : {8, 16}) {
        SCOPED_TRACE(bits);
        TempDir dir;
        std::vector<std::int32_t> values(40000);
        for (std::size_t i = 0; i < values.size(); ++i) {
            values[i] = static_cast<std::int32_t>(i * 7919 % 70001) - 35000;
        }
        const std::string one = dir.file("one.wav");
        const std::string block = dir.file("block.wav");
        WaveStream a;
        WaveStream b;
        ASSERT_EQ(a.openWrite(one.c_str(), 8000, bits, 1), RIFF_SUCCESS);
        ASSERT_EQ(b.openWrite(block.c_str(), 8000, bits, 1), RIFF_SUCCESS);
        for (std::int32_t v : values) {
            a.appendSample(v);
        }
        ASSERT_EQ(b.appendSamples(values.data(), values.size()), RIFF_SUCCESS);
        ASSERT_EQ(a.close(), RIFF_SUCCESS);
        ASSERT_EQ(b.close(), RIFF_SUCCESS);
        EXPECT_EQ(keyloom_test::readFile(one), keyloom_test::readFile(block));
    }
}

TEST(WaveStreamWrite, BadFormatOrNameIsRefusedWithoutTouchingAFile) {
    struct Case {
        const char* name;
        std::uint16_t bits;
        std::uint16_t channels;
    };
    for (const Case& c : {Case{"24_bits", 24, 1}, Case{"12_bits", 12, 1}, Case{"0_bits", 0, 1},
                          Case{"3_channels", 16, 3}, Case{"0_channels", 8, 0}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("x.wav");
        WaveStream stream;
        EXPECT_EQ(stream.openWrite(path.c_str(), 8000, c.bits, c.channels), RIFF_INVALID_CALL);
        EXPECT_FALSE(keyloom_test::fileExists(path));
        EXPECT_EQ(stream.mode(), WaveStream::Mode::None);
    }
    WaveStream stream;
    EXPECT_EQ(stream.openWrite(nullptr, 8000, 16, 1), RIFF_INVALID_CALL);
}

TEST(WaveStreamWrite, FileThatCannotBeCreatedIsAFileError) {
    TempDir dir;
    WaveStream stream;
    EXPECT_EQ(stream.openWrite(dir.file("no/such/folder.wav").c_str(), 8000, 16, 1),
              RIFF_FILE_ERROR);
    EXPECT_EQ(stream.mode(), WaveStream::Mode::None);
    const std::int16_t word = 1;
    EXPECT_EQ(stream.appendSampleBytes(&word, 1), RIFF_INVALID_CALL);
    EXPECT_EQ(stream.close(), RIFF_SUCCESS);
}

TEST(WaveStreamWrite, AppendingIsRefusedUnlessWriting) {
    TempDir dir;
    const std::string path = dir.file("r.wav");
    keyloom_test::writeFile(path, keyloom_test::waveFile(8000, 16, 1, 10));
    WaveStream reader;
    ASSERT_EQ(reader.openRead(path.c_str()), RIFF_SUCCESS);
    const std::int16_t word = 1;
    EXPECT_EQ(reader.appendSampleBytes(&word, 1), RIFF_INVALID_CALL);
    EXPECT_EQ(reader.appendSample(5), RIFF_INVALID_CALL);
    EXPECT_EQ(reader.close(), RIFF_SUCCESS);
    EXPECT_EQ(keyloom_test::readFile(path), keyloom_test::waveFile(8000, 16, 1, 10));
}

TEST(WaveStreamWrite, DestroyedWithoutCloseGetsRiffSizeButNotDataSize) {
    TempDir dir;
    const std::string path = dir.file("d.wav");
    {
        WaveStream stream;
        ASSERT_EQ(stream.openWrite(path.c_str(), 8000, 16, 1), RIFF_SUCCESS);
        const std::int16_t words[10] = {};
        ASSERT_EQ(stream.appendSampleBytes(words, 10), RIFF_SUCCESS);
    }
    const Bytes file = keyloom_test::readFile(path);
    ASSERT_EQ(file.size(), 64u);
    EXPECT_EQ(keyloom_test::le32(file, 4), 56u);
    EXPECT_EQ(keyloom_test::le32(file, 40), 0u);
}

TEST(WaveStreamWrite, FailingWritesAreReportedAtClose) {
    if (!keyloom_test::fileExists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    WaveStream stream;
    ASSERT_EQ(stream.openWrite("/dev/full", 8000, 16, 1), RIFF_SUCCESS);
    ASSERT_EQ(stream.appendSample(1), RIFF_SUCCESS); // still buffered
    EXPECT_EQ(stream.close(), RIFF_FILE_ERROR);
    EXPECT_EQ(stream.mode(), WaveStream::Mode::Writing); // data size could not be patched
}

// A reading case: a file built from the library's own layout, then altered.
struct ReadCase {
    const char* name;
    Bytes bytes;
    RiffResult result;
    std::uint32_t frames;
    WaveStream::Mode mode;
    std::uint32_t sampleRate;
};

Bytes altered(Bytes b, std::size_t offset, const std::string& text) {
    std::copy(text.begin(), text.end(), b.begin() + static_cast<std::ptrdiff_t>(offset));
    return b;
}

Bytes with32(Bytes b, std::size_t offset, std::uint32_t v) {
    keyloom_test::putLe32(b, offset, v);
    return b;
}

Bytes with16(Bytes b, std::size_t offset, std::uint16_t v) {
    keyloom_test::putLe16(b, offset, v);
    return b;
}

Bytes truncated(Bytes b, std::size_t size) {
    b.resize(size);
    return b;
}

// A format chunk declaring 18 bytes, with its two extra bytes in place, and
// the data chunk after them at offset 38.
Bytes eighteenByteFormat() {
    Bytes b = keyloom_test::waveFile(8000, 16, 1, 200);
    keyloom_test::putLe32(b, 16, 18);
    b.insert(b.begin() + 36, {0, 0});
    return b;
}

std::vector<ReadCase> readCases() {
    using keyloom_test::waveFile;
    const auto reading = WaveStream::Mode::Reading;
    const auto none = WaveStream::Mode::None;
    return {
        {"stereo_16_4000_bytes", waveFile(8000, 16, 2, 4000), RIFF_SUCCESS, 1000, reading, 8000},
        {"mono_8_100_bytes", waveFile(8000, 8, 1, 100), RIFF_SUCCESS, 100, reading, 8000},
        {"header_only", waveFile(8000, 16, 1, 0), RIFF_SUCCESS, 0, reading, 8000},
        {"odd_byte_left_over", waveFile(8000, 16, 1, 201), RIFF_SUCCESS, 100, reading, 8000},
        {"riff_id_not_examined", altered(waveFile(8000, 16, 2, 40), 0, "JUNK"), RIFF_SUCCESS, 10,
         reading, 8000},
        {"data_size_field_ignored", with32(waveFile(8000, 16, 1, 400), 40, 10), RIFF_SUCCESS, 200,
         reading, 8000},
        {"data_id_not_examined", altered(waveFile(8000, 16, 1, 4), 36, "LIST"), RIFF_SUCCESS, 2,
         reading, 8000},
        {"format_tag_and_chunk_size_not_examined",
         with32(with16(waveFile(22050, 16, 1, 4), 20, 3), 16, 99), RIFF_SUCCESS, 2, reading, 22050},
        {"eighteen_byte_format_read_as_sixteen", eighteenByteFormat(), RIFF_SUCCESS, 101, reading,
         8000},
        {"bits_below_8_give_no_frames", waveFile(8000, 4, 1, 100), RIFF_SUCCESS, 0, reading, 8000},
        {"zero_bits_give_no_frames", waveFile(8000, 0, 2, 100), RIFF_SUCCESS, 0, reading, 8000},
        {"wave_misspelt", altered(waveFile(8000, 16, 1, 40), 8, "WAVF"), RIFF_FILE_ERROR, 0,
         reading, 44100},
        {"fmt_misspelt", altered(waveFile(8000, 16, 1, 40), 12, "fmt_"), RIFF_FILE_ERROR, 0,
         reading, 8000},
        {"byte_rate_disagrees", with32(waveFile(8000, 16, 1, 40), 28, 16001), RIFF_FILE_ERROR, 0,
         reading, 8000},
        {"block_align_disagrees", with16(waveFile(8000, 16, 1, 40), 32, 4), RIFF_FILE_ERROR, 0,
         reading, 8000},
        {"three_channels", waveFile(8000, 16, 3, 60), RIFF_FILE_ERROR, 0, reading, 8000},
        {"shorter_than_8_bytes", truncated(waveFile(8000, 16, 1, 0), 7), RIFF_FILE_ERROR, 0, none,
         44100},
        {"ends_inside_wave", truncated(waveFile(8000, 16, 1, 0), 10), RIFF_FILE_ERROR, 0, reading,
         44100},
        {"ends_inside_format", truncated(waveFile(8000, 16, 1, 0), 35), RIFF_FILE_ERROR, 0, reading,
         8000},
        {"ends_inside_data_header", truncated(waveFile(8000, 16, 1, 0), 40), RIFF_FILE_ERROR, 0,
         reading, 8000},
        {"empty_file", Bytes{}, RIFF_FILE_ERROR, 0, none, 44100},
    };
}

TEST(WaveStreamRead, FixedLayoutRulesFromMemoryAndFromFile) {
    for (const ReadCase& c : readCases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("in.wav");
        keyloom_test::writeFile(path, c.bytes);
        for (bool fromFile : {false, true}) {
            SCOPED_TRACE(fromFile ? "file" : "memory");
            WaveStream stream;
            const RiffResult result = fromFile ? stream.openRead(path.c_str())
                                               : stream.openRead(c.bytes.data(), c.bytes.size());
            EXPECT_EQ(result, c.result);
            EXPECT_EQ(stream.frameCount(), c.frames);
            EXPECT_EQ(stream.mode(), c.mode);
            EXPECT_EQ(stream.sampleRate(), c.sampleRate);
            EXPECT_EQ(stream.close(), RIFF_SUCCESS);
            EXPECT_EQ(stream.mode(), WaveStream::Mode::None);
        }
    }
}

TEST(WaveStreamRead, MissingFileOrNameLeavesTheDefaults) {
    TempDir dir;
    WaveStream missing;
    EXPECT_EQ(missing.openRead(dir.file("absent.wav").c_str()), RIFF_FILE_ERROR);
    EXPECT_EQ(missing.mode(), WaveStream::Mode::None);
    EXPECT_EQ(missing.sampleRate(), 44100u);
    EXPECT_EQ(missing.bitsPerSample(), 16u);
    EXPECT_EQ(missing.channelCount(), 2u);
    EXPECT_EQ(missing.frameCount(), 0u);
    WaveStream unnamed;
    EXPECT_EQ(unnamed.openRead(static_cast<const char*>(nullptr)), RIFF_INVALID_CALL);
}

TEST(WaveStreamRead, ReadingPastTheEndStoresWhatIsLeftAndReportsIt) {
    const Bytes file = keyloom_test::waveFile(8000, 16, 1, 10);
    WaveStream stream;
    ASSERT_EQ(stream.openRead(file.data(), file.size()), RIFF_SUCCESS);
    std::vector<std::uint8_t> memory(16, 0xEE);
    ASSERT_EQ(stream.readSampleBytes(memory.data(), 2), RIFF_SUCCESS);
    EXPECT_EQ(stream.readSampleBytes(memory.data() + 4, 6), RIFF_FILE_ERROR);
    const Bytes expected = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(memory, expected);
}

TEST(WaveStreamRead, ReadingIsRefusedUnlessReading) {
    WaveStream stream;
    std::uint8_t memory[4] = {9, 9, 9, 9};
    EXPECT_EQ(stream.readSampleBytes(memory, 2), RIFF_INVALID_CALL);
    EXPECT_EQ(memory[0], 9);
    TempDir dir;
    const std::string path = dir.file("w.wav");
    ASSERT_EQ(stream.openWrite(path.c_str(), 8000, 16, 1), RIFF_SUCCESS);
    EXPECT_EQ(stream.readSampleBytes(memory, 2), RIFF_INVALID_CALL);
    EXPECT_EQ(stream.openRead(path.c_str()), RIFF_INVALID_CALL);
}

TEST(WaveStreamRead, ARefusalNamesTheCheckThatFailed) {
    using keyloom_test::waveFile;
    using Fault = WaveStream::ReadFault;
    struct Row {
        const char* name;
        Bytes bytes;
        Fault fault;
    };
    const Row rows[] = {
        {"good_file", waveFile(8000, 16, 1, 40), Fault::None},
        {"header_only", waveFile(8000, 16, 1, 0), Fault::None},
        {"shorter_than_8_bytes", truncated(waveFile(8000, 16, 1, 0), 7), Fault::TooShort},
        {"wave_misspelt", altered(waveFile(8000, 16, 1, 40), 8, "WAVF"), Fault::NotWave},
        {"ends_inside_format", truncated(waveFile(8000, 16, 1, 0), 35), Fault::FormatTooShort},
        {"fmt_misspelt", altered(waveFile(8000, 16, 1, 40), 12, "LIST"), Fault::NotFormatChunk},
        {"three_channels", waveFile(8000, 16, 3, 60), Fault::ChannelCount},
        {"byte_rate_disagrees", with32(waveFile(8000, 16, 1, 40), 28, 16001), Fault::ByteRate},
        {"block_align_disagrees", with16(waveFile(8000, 16, 1, 40), 32, 4), Fault::BlockAlign},
        {"ends_inside_data_header", truncated(waveFile(8000, 16, 1, 0), 40),
         Fault::DataHeaderTooShort},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WaveStream stream;
        const RiffResult result = stream.openRead(row.bytes.data(), row.bytes.size());
        EXPECT_EQ(result, row.fault == Fault::None ? RIFF_SUCCESS : RIFF_FILE_ERROR);
        EXPECT_EQ(stream.readFault(), row.fault);
    }
    TempDir dir;
    WaveStream missing;
    EXPECT_EQ(missing.openRead(dir.file("absent.wav").c_str()), RIFF_FILE_ERROR);
    EXPECT_EQ(missing.readFault(), Fault::NoFile);
}

TEST(WaveStreamRead, FixedLayoutRefusesMoreSamplesThanA32BitSizeCounts) {
    // Sparse files of 4 GB and more: only their headers are ever read.
    using Fault = WaveStream::ReadFault;
    struct Row {
        const char* name;
        std::uint16_t bits;
        std::uint16_t channels;
        std::uint64_t sampleBytes;
        Fault fault;
        std::uint32_t frames;
    };
    const Row rows[] = {
        {"8_bit_mono_at_the_limit", 8, 1, 0xFFFFFFFFu, Fault::None, 0xFFFFFFFFu},
        {"16_bit_stereo_at_the_limit", 16, 2, 0xFFFFFFFFu, Fault::None, 0x3FFFFFFFu},
        {"8_bit_mono_one_byte_over", 8, 1, 0x100000000u, Fault::TooLong, 0},
        {"8_bit_mono_4_GiB_and_1_MiB", 8, 1, 0x100100000u, Fault::TooLong, 0},
        {"16_bit_stereo_4_GiB_and_1_MiB", 16, 2, 0x100100000u, Fault::TooLong, 0},
    };
    TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.file(std::string(row.name) + ".wav");
        ASSERT_TRUE(keyloom_test::writeSparseWaveFile(path, 8000, row.bits, row.channels,
                                                      44 + row.sampleBytes));
        WaveStream stream;
        EXPECT_EQ(stream.openRead(path.c_str()),
                  row.fault == Fault::None ? RIFF_SUCCESS : RIFF_FILE_ERROR);
        EXPECT_EQ(stream.readFault(), row.fault);
        EXPECT_EQ(stream.frameCount(), row.frames);
        EXPECT_EQ(stream.sampleRate(), 8000u);
        EXPECT_EQ(stream.bitsPerSample(), row.bits);
        std::remove(path.c_str());
    }
}

TEST(WaveStreamRead, FieldsTheReaderDoesNotExamineAreHandedOn) {
    const Bytes plain = keyloom_test::waveFile(8000, 16, 1, 40);
    WaveStream written;
    ASSERT_EQ(written.openRead(plain.data(), plain.size()), RIFF_SUCCESS);
    EXPECT_EQ(written.formatTag(), 1u);
    EXPECT_EQ(written.formatChunkSize(), 16u);
    EXPECT_EQ(written.dataChunkId(), "data");

    const Bytes other = altered(with32(with16(plain, 20, 3), 16, 18), 36, "LIST");
    WaveStream stream;
    ASSERT_EQ(stream.openRead(other.data(), other.size()), RIFF_SUCCESS);
    EXPECT_EQ(stream.formatTag(), 3u);
    EXPECT_EQ(stream.formatChunkSize(), 18u);
    EXPECT_EQ(stream.dataChunkId(), "LIST");
}

// Files as other programs lay them out, built chunk by chunk.

void append32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

void append16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// A chunk: identifier, the size field (the body's length unless given), the
// body and, when the body's length is odd, the pad byte.
Bytes chunk(const std::string& id, const Bytes& body, std::int64_t declared = -1) {
    Bytes b = text(id);
    append32(b, declared >= 0 ? static_cast<std::uint32_t>(declared)
                              : static_cast<std::uint32_t>(body.size()));
    b = b + body;
    if (body.size() % 2 != 0) {
        b.push_back(0);
    }
    return b;
}

// "RIFF", its size, "WAVE", then the chunks.
Bytes riff(const Bytes& chunks, const std::string& id = "RIFF") {
    Bytes b = text(id);
    append32(b, static_cast<std::uint32_t>(4 + chunks.size()));
    return b + text("WAVE") + chunks;
}

// The 16-byte format record, byte rate and block align derived, then extra
// bytes (the extension of an 18- or 40-byte body).
Bytes formatBody(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                 const Bytes& extra = {}) {
    Bytes b;
    append16(b, tag);
    append16(b, channels);
    append32(b, rate);
    append32(b, (channels * rate * bits) >> 3);
    append16(b, static_cast<std::uint16_t>(channels * bits / 8));
    append16(b, bits);
    return b + extra;
}

const std::uint8_t guidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// A WAVE_FORMAT_EXTENSIBLE body (40 bytes) whose sub-format GUID starts with
// subTag and ends with the given 14 bytes (the standard tail unless given).
Bytes extensibleBody(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                     std::uint16_t validBits, std::uint16_t subTag,
                     const std::uint8_t* tail = guidTail) {
    Bytes extra;
    append16(extra, 22);
    append16(extra, validBits);
    append32(extra, channels == 1 ? 0x4 : 0x3); // front centre; front left and right
    append16(extra, subTag);
    extra.insert(extra.end(), tail, tail + 14);
    return formatBody(0xFFFE, channels, rate, bits, extra);
}

// n sample bytes counting up from first.
Bytes samples(std::size_t n, std::uint8_t first = 0) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) {
        b[i] = static_cast<std::uint8_t>(first + i);
    }
    return b;
}

Bytes fact(std::uint32_t frames) {
    Bytes b;
    append32(b, frames);
    return chunk("fact", b);
}

const Bytes listInfo =
    chunk("LIST", text("INFOISFT") + Bytes{6, 0, 0, 0} + text("Lavf") + Bytes{0, 0});

struct ChunkedCase {
    const char* name;
    Bytes bytes;
    std::uint16_t tag;
    std::uint16_t channels;
    std::uint32_t rate;
    std::uint16_t bits;
    Bytes samples; // exactly what is read from the first sample on
};

std::vector<ChunkedCase> chunkedCases() {
    const Bytes pcm16 = formatBody(1, 1, 8000, 16);
    const Bytes s40 = samples(40);
    Bytes plain = riff(chunk("fmt ", pcm16) + chunk("data", s40));
    Bytes unsized = riff(chunk("fmt ", pcm16) + chunk("data", s40, 0));
    keyloom_test::putLe32(unsized, 4, 0); // RIFF size of a recording never closed
    return {
        {"plain_44_byte_layout", plain, 1, 1, 8000, 16, s40},
        {"list_before_the_format", riff(listInfo + chunk("fmt ", pcm16) + chunk("data", s40)), 1, 1,
         8000, 16, s40},
        {"float_18_byte_format_then_fact",
         riff(chunk("fmt ", formatBody(3, 1, 44100, 32, {0, 0})) + fact(10) +
              chunk("data", samples(40))),
         3, 1, 44100, 32, s40},
        {"junk_of_odd_size_with_its_pad_byte",
         riff(chunk("JUNK", samples(27, 0xA0)) + chunk("fmt ", pcm16) + chunk("data", s40)), 1, 1,
         8000, 16, s40},
        {"bext_and_list_between_format_and_data",
         riff(chunk("fmt ", formatBody(1, 2, 48000, 16)) + chunk("bext", samples(602, 0x55)) +
              listInfo + chunk("data", samples(40, 7))),
         1, 2, 48000, 16, samples(40, 7)},
        {"extensible_pcm_24_bits_as_sox_writes",
         riff(chunk("fmt ", extensibleBody(1, 44100, 24, 24, 1)) + fact(13) +
              chunk("data", samples(39))),
         1, 1, 44100, 24, samples(39)},
        {"extensible_pcm_24_valid_bits_in_32",
         riff(chunk("fmt ", extensibleBody(2, 96000, 32, 24, 1)) + chunk("data", s40)), 1, 2, 96000,
         32, s40},
        {"extensible_float",
         riff(chunk("fmt ", extensibleBody(2, 8000, 32, 32, 3)) + chunk("PEAK", samples(24)) +
              chunk("data", s40)),
         3, 2, 8000, 32, s40},
        {"eighteen_byte_pcm_format",
         riff(chunk("fmt ", formatBody(1, 1, 8000, 16, {0, 0})) + chunk("data", s40)), 1, 1, 8000,
         16, s40},
        {"data_before_the_format", riff(chunk("data", s40) + chunk("fmt ", pcm16)), 1, 1, 8000, 16,
         s40},
        {"data_size_0_and_riff_size_0_read_to_the_end", unsized, 1, 1, 8000, 16, s40},
        {"data_size_past_the_end_reads_what_is_there",
         riff(chunk("fmt ", pcm16) + chunk("data", s40, 1 << 30)), 1, 1, 8000, 16, s40},
        {"chunk_after_the_samples_is_not_read",
         riff(chunk("fmt ", pcm16) + chunk("data", s40) + listInfo), 1, 1, 8000, 16, s40},
        {"odd_8_bit_samples_then_pad_then_list",
         riff(chunk("fmt ", formatBody(1, 1, 8000, 8)) + chunk("data", samples(5, 0x80)) +
              listInfo),
         1, 1, 8000, 8, samples(5, 0x80)},
        {"truncated_chunk_after_the_samples_is_not_examined",
         riff(chunk("fmt ", pcm16) + chunk("data", s40) + chunk("LIST", samples(4), 5000)), 1, 1,
         8000, 16, s40},
        {"second_format_chunk_ignored",
         riff(chunk("fmt ", pcm16) + chunk("fmt ", formatBody(1, 2, 22050, 8)) +
              chunk("data", s40)),
         1, 1, 8000, 16, s40},
    };
}

TEST(WaveStreamChunked, EachLayoutIsReadFromItsFirstToItsLastSample) {
    for (const ChunkedCase& c : chunkedCases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("in.wav");
        keyloom_test::writeFile(path, c.bytes);
        for (bool fromFile : {false, true}) {
            SCOPED_TRACE(fromFile ? "file" : "memory");
            WaveStream stream;
            const auto layout = WaveStream::Layout::Chunked;
            const RiffResult result = fromFile
                                          ? stream.openRead(path.c_str(), layout)
                                          : stream.openRead(c.bytes.data(), c.bytes.size(), layout);
            ASSERT_EQ(result, RIFF_SUCCESS);
            EXPECT_EQ(stream.readFault(), WaveStream::ReadFault::None);
            EXPECT_EQ(stream.formatTag(), c.tag);
            EXPECT_EQ(stream.channelCount(), c.channels);
            EXPECT_EQ(stream.sampleRate(), c.rate);
            EXPECT_EQ(stream.bitsPerSample(), c.bits);
            EXPECT_EQ(stream.dataChunkId(), "data");
            const std::size_t frameBytes = c.channels * c.bits / 8u;
            EXPECT_EQ(stream.frameCount(), c.samples.size() / frameBytes);

            // Every sample byte, then nothing more: not the pad byte, not the
            // chunk after the samples.
            const std::size_t words = (c.samples.size() + 1) / 2;
            std::vector<std::uint8_t> got(2 * words + 2, 0xEE);
            const RiffResult read = stream.readSampleBytes(got.data(), std::uint32_t(words));
            EXPECT_EQ(read, c.samples.size() % 2 == 0 ? RIFF_SUCCESS : RIFF_FILE_ERROR);
            EXPECT_EQ(Bytes(got.begin(), got.begin() + std::ptrdiff_t(c.samples.size())),
                      c.samples);
            EXPECT_EQ(stream.readSampleBytes(got.data() + 2 * words, 1), RIFF_FILE_ERROR);
            EXPECT_EQ(got[c.samples.size()], 0xEE);
            EXPECT_EQ(got[2 * words], 0xEE);
            EXPECT_EQ(stream.close(), RIFF_SUCCESS);
        }
    }
}

TEST(WaveStreamChunked, RefusalsNameTheirReason) {
    using Fault = WaveStream::ReadFault;
    const Bytes pcm16 = formatBody(1, 1, 8000, 16);
    const Bytes s40 = samples(40);
    const std::uint8_t ambisonicTail[14] = {0x21, 0x07, 0xD3, 0x11, 0x86, 0x44, 0xC8,
                                            0xC1, 0xCA, 0x00, 0x00, 0x00, 0x00, 0x00};
    Bytes wrongByteRate = pcm16;
    keyloom_test::putLe32(wrongByteRate, 8, 16001);
    struct Row {
        const char* name;
        Bytes bytes;
        Fault fault;
    };
    const Row rows[] = {
        {"empty_file", Bytes{}, Fault::TooShort},
        {"shorter_than_the_riff_header", text("RIFF") + Bytes{4, 0}, Fault::TooShort},
        {"ends_inside_wave", text("RIFF") + Bytes{4, 0, 0, 0} + text("WA"), Fault::NotWave},
        {"rf64",
         riff(chunk("ds64", samples(28)) + chunk("fmt ", pcm16) + chunk("data", s40), "RF64"),
         Fault::Rf64},
        {"big_endian_rifx", riff(chunk("fmt ", pcm16) + chunk("data", s40), "RIFX"),
         Fault::NotWave},
        {"avi_not_wave", text("RIFF") + Bytes{100, 0, 0, 0} + text("AVI ") + Bytes(100, 0),
         Fault::NotWave},
        {"adpcm_sub_format",
         riff(chunk("fmt ", extensibleBody(1, 8000, 4, 4, 2)) + chunk("data", s40)),
         Fault::SubFormat},
        {"foreign_sub_format_guid",
         riff(chunk("fmt ", extensibleBody(2, 8000, 16, 16, 1, ambisonicTail)) +
              chunk("data", s40)),
         Fault::SubFormat},
        {"six_channels_as_sox_writes",
         riff(chunk("fmt ", extensibleBody(6, 44100, 16, 16, 1)) + fact(10) +
              chunk("data", samples(120))),
         Fault::ChannelCount},
        {"format_body_of_14_bytes",
         riff(chunk("fmt ", Bytes(pcm16.begin(), pcm16.end() - 2)) + chunk("data", s40)),
         Fault::FormatSize},
        {"extensible_in_18_bytes",
         riff(chunk("fmt ", formatBody(0xFFFE, 1, 8000, 16, {0, 0})) + chunk("data", s40)),
         Fault::FormatSize},
        {"byte_rate_disagrees", riff(chunk("fmt ", wrongByteRate) + chunk("data", s40)),
         Fault::ByteRate},
        {"list_runs_past_the_end", riff(chunk("fmt ", pcm16) + chunk("LIST", samples(30), 31)),
         Fault::ChunkPastEnd},
        {"size_that_wraps_32_bits",
         riff(chunk("JUNK", samples(4), 0xFFFFFFFF) + chunk("fmt ", pcm16) + chunk("data", s40)),
         Fault::ChunkPastEnd},
        {"format_runs_past_the_end", riff(chunk("fmt ", pcm16, 40)), Fault::ChunkPastEnd},
        {"no_data_chunk", riff(chunk("fmt ", pcm16) + listInfo), Fault::NoDataChunk},
        {"ends_inside_a_chunk_header", riff(chunk("fmt ", pcm16) + text("data") + Bytes{40, 0}),
         Fault::NoDataChunk},
        {"no_format_chunk", riff(listInfo + chunk("data", s40)), Fault::NoFormatChunk},
        {"format_after_samples_that_run_to_the_end",
         riff(chunk("data", s40, 0) + chunk("fmt ", pcm16)), Fault::NoFormatChunk},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WaveStream stream;
        EXPECT_EQ(stream.openRead(row.bytes.data(), row.bytes.size(), WaveStream::Layout::Chunked),
                  RIFF_FILE_ERROR);
        EXPECT_EQ(stream.readFault(), row.fault);
        EXPECT_EQ(stream.frameCount(), 0u);
        std::uint8_t word[2] = {0xEE, 0xEE};
        if (stream.mode() == WaveStream::Mode::Reading) {
            // Still open until close(), as in the fixed layout.
            stream.readSampleBytes(word, 1);
        }
        EXPECT_EQ(stream.close(), RIFF_SUCCESS);
    }

    // What a caller needs to say why.
    const Bytes adpcm = riff(chunk("fmt ", extensibleBody(1, 8000, 4, 4, 2)) + chunk("data", s40));
    WaveStream subFormat;
    subFormat.openRead(adpcm.data(), adpcm.size(), WaveStream::Layout::Chunked);
    EXPECT_EQ(subFormat.subFormatGuid(), "00000002-0000-0010-8000-00aa00389b71");
    const Bytes six = riff(chunk("fmt ", extensibleBody(6, 44100, 16, 16, 1)) + chunk("data", s40));
    WaveStream channels;
    channels.openRead(six.data(), six.size(), WaveStream::Layout::Chunked);
    EXPECT_EQ(channels.channelCount(), 6u);
    EXPECT_EQ(channels.subFormatGuid(), "00000001-0000-0010-8000-00aa00389b71");
    const Bytes cut = riff(chunk("fmt ", pcm16) + chunk("LIST", samples(30), 31));
    WaveStream pastEnd;
    pastEnd.openRead(cut.data(), cut.size(), WaveStream::Layout::Chunked);
    EXPECT_EQ(pastEnd.faultChunkId(), "LIST");
}

TEST(WaveStreamChunked, TheFixedLayoutStaysTheDefault) {
    // A LIST chunk before the samples: the exports' fixed layout still takes
    // whatever lies at offset 36 as the data chunk header and reads from 44.
    const Bytes file =
        riff(chunk("fmt ", formatBody(1, 1, 8000, 16)) + listInfo + chunk("data", samples(40)));
    WaveStream fixed;
    ASSERT_EQ(fixed.openRead(file.data(), file.size()), RIFF_SUCCESS);
    EXPECT_EQ(fixed.dataChunkId(), "LIST");
    EXPECT_EQ(fixed.frameCount(), (file.size() - 44) / 2);
    WaveStream chunked;
    ASSERT_EQ(chunked.openRead(file.data(), file.size(), WaveStream::Layout::Chunked),
              RIFF_SUCCESS);
    EXPECT_EQ(chunked.frameCount(), 20u);
}

} // namespace
