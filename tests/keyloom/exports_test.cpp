// The library as a caller sees it: loaded with dlopen, entries bound by name
// and by ordinal, fixed results, out-values and the files the entries write.
#include "keyloom.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <csignal>

#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/resource.h>

namespace {

using keyloom_test::Bytes;
using keyloom_test::TempDir;

using Buf2FileTestFn = int16_t(KEYLOOM_CALL*)(int32_t, int32_t);
using Buf2WavFileFn = int16_t(KEYLOOM_CALL*)(const char*, const void*, const uint32_t*,
                                             const uint32_t*, const uint16_t*, const uint16_t*);
using CWavDllVersionFn = int16_t(KEYLOOM_CALL*)();
using File2WavBufFn = int16_t(KEYLOOM_CALL*)(const char*, void*, uint32_t*, uint32_t*, uint16_t*,
                                             uint16_t*);
using CWavGenFileFn = int16_t(KEYLOOM_CALL*)(const char*, const char*, uint32_t, uint16_t, uint16_t,
                                             uint16_t, uint32_t, uint32_t);
using Loc2BearingFn = int16_t(KEYLOOM_CALL*)(const char*, const char*, double*, double*);
using KeyloomEntryFn = KeyloomProc (*)(uint32_t);

class Exports : public testing::Test {
protected:
    static void SetUpTestSuite() {
        library = dlopen(KEYLOOM_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
    }
    static void TearDownTestSuite() {
        if (library != nullptr) {
            dlclose(library);
        }
    }

    template <typename Fn> static Fn byName(const char* name) {
        return reinterpret_cast<Fn>(dlsym(library, name));
    }

    // Bound the way the main program binds LOC2BEARING: by number.
    template <typename Fn> static Fn byOrdinal(uint32_t ordinal) {
        const auto entry = byName<KeyloomEntryFn>("KeyloomEntry");
        return entry != nullptr ? reinterpret_cast<Fn>(entry(ordinal)) : nullptr;
    }

    static void* library;
};

void* Exports::library = nullptr;

// While it lives, files can grow to 1 MiB only and a write past that fails
// instead of killing the process: a size check that lets a multi-gigabyte
// write through fails its test at once, having written next to nothing.
class FileSizeLimit {
public:
    FileSizeLimit() {
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = 1 << 20;
        setrlimit(RLIMIT_FSIZE, &limit);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = SIG_DFL;
};

// size bytes of zeros that can be read and take no memory: a caller's
// buffer of gigabytes.
class ZeroPages {
public:
    explicit ZeroPages(std::size_t size)
        : size_(size), data_(mmap(nullptr, size, PROT_READ,
                                  MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)) {}
    ~ZeroPages() {
        if (data_ != MAP_FAILED) {
            munmap(data_, size_);
        }
    }
    ZeroPages(const ZeroPages&) = delete;
    ZeroPages& operator=(const ZeroPages&) = delete;
    const void* data() const { return data_ != MAP_FAILED ? data_ : nullptr; }

private:
    std::size_t size_;
    void* data_;
};

TEST_F(Exports, OrdinalsOneToSixAreTheNamedEntriesAndNothingElse) {
    const char* names[] = {"BUF2FILETEST", "BUF2WAVFILE", "CWAVDLLVERSION",
                           "FILE2WAVBUF",  "CWAVGENFILE", "LOC2BEARING"};
    for (uint32_t ordinal = 1; ordinal <= 6; ++ordinal) {
        SCOPED_TRACE(names[ordinal - 1]);
        void* named = dlsym(library, names[ordinal - 1]);
        ASSERT_NE(named, nullptr);
        EXPECT_EQ(reinterpret_cast<void*>(byOrdinal<KeyloomProc>(ordinal)), named);
    }
    for (uint32_t ordinal : {0u, 7u, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(ordinal);
        EXPECT_EQ(byOrdinal<KeyloomProc>(ordinal), nullptr);
    }
}

TEST_F(Exports, Loc2BearingByOrdinalSixAndByName) {
    for (const auto fn : {byOrdinal<Loc2BearingFn>(6), byName<Loc2BearingFn>("LOC2BEARING")}) {
        ASSERT_NE(fn, nullptr);
        double km = 0;
        double deg = 0;
        EXPECT_EQ(fn("CM87xh", "FN30as", &km, &deg), 0);
        EXPECT_NEAR(km, 4112.34, 0.005);
        EXPECT_NEAR(deg, 69.32, 0.005);
        km = 1;
        deg = 2;
        EXPECT_EQ(fn("CM87xz", "FN30ay", &km, &deg), 3);
        EXPECT_EQ(km, 1);
        EXPECT_EQ(deg, 2);
    }
}

TEST_F(Exports, VersionAndTestEntryReturnTheirFixedValues) {
    EXPECT_EQ(byOrdinal<CWavDllVersionFn>(3)(), 1);
    const auto test = byOrdinal<Buf2FileTestFn>(1);
    for (int32_t a : {0, -1, 0x7FFFFFFF, INT32_MIN}) {
        EXPECT_EQ(test(a, ~a), 2);
    }
}

TEST_F(Exports, Buf2WavFileStoresTwiceTheCountInBytesWhateverTheFormat) {
    TempDir dir;
    const std::string path = dir.file("b.wav");
    const uint16_t words[5] = {0x0102, 0x0304, 0x0506, 0x0708, 0x090A};
    const uint32_t count = 5;
    const uint32_t rate = 8000;
    const uint16_t bits = 8;
    const uint16_t channels = 1;
    EXPECT_EQ(byOrdinal<Buf2WavFileFn>(2)(path.c_str(), words, &count, &rate, &bits, &channels), 3);
    const Bytes file = keyloom_test::readFile(path);
    ASSERT_EQ(file.size(), 54u);
    EXPECT_EQ(keyloom_test::le32(file, 40), 10u);
    EXPECT_EQ(0, std::memcmp(file.data() + 44, words, 10));
}

TEST_F(Exports, Buf2WavFileReturnsThreeAndWritesNothingWhenRefused) {
    struct Case {
        const char* name;
        const char* file;
        uint16_t bits;
        uint16_t channels;
    };
    const Case cases[] = {{"twelve_bits", "x.wav", 12, 1},
                          {"three_channels", "x.wav", 16, 3},
                          {"missing_folder", "no/such/x.wav", 16, 1}};
    const auto fn = byOrdinal<Buf2WavFileFn>(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file(c.file);
        const uint16_t word = 7;
        const uint32_t count = 1;
        const uint32_t rate = 8000;
        EXPECT_EQ(fn(path.c_str(), &word, &count, &rate, &c.bits, &c.channels), 3);
        EXPECT_FALSE(keyloom_test::fileExists(path));
    }
    const uint16_t word = 7;
    const uint32_t count = 1;
    const uint32_t rate = 8000;
    const uint16_t bits = 16;
    const uint16_t channels = 1;
    EXPECT_EQ(fn(nullptr, &word, &count, &rate, &bits, &channels), 3);
}

TEST_F(Exports, File2WavBufOnAMissingFileGivesDefaultsAndLeavesTheBufferAlone) {
    TempDir dir;
    std::vector<uint8_t> buffer(64, 0xAB);
    uint32_t count = 99;
    uint32_t rate = 1;
    uint16_t bits = 1;
    uint16_t channels = 9;
    EXPECT_EQ(byOrdinal<File2WavBufFn>(4)(dir.file("absent.wav").c_str(), buffer.data(), &count,
                                          &rate, &bits, &channels),
              5);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(rate, 44100u);
    EXPECT_EQ(bits, 16u);
    EXPECT_EQ(channels, 2u);
    EXPECT_EQ(buffer, std::vector<uint8_t>(64, 0xAB));
}

TEST_F(Exports, File2WavBufReadsFrameCountWordsNotEveryByte) {
    // 1000 stereo 16-bit frames are 4000 bytes, yet only 1000 words (2000
    // bytes) are copied: the entry's contract counts words, not bytes.
    TempDir dir;
    const std::string path = dir.file("s.wav");
    keyloom_test::writeFile(path, keyloom_test::waveFile(22050, 16, 2, 4000));
    std::vector<uint8_t> buffer(4000, 0xAB);
    uint32_t count = 0;
    uint32_t rate = 0;
    uint16_t bits = 0;
    uint16_t channels = 0;
    EXPECT_EQ(byName<File2WavBufFn>("FILE2WAVBUF")(path.c_str(), buffer.data(), &count, &rate,
                                                   &bits, &channels),
              5);
    EXPECT_EQ(count, 1000u);
    EXPECT_EQ(rate, 22050u);
    EXPECT_EQ(bits, 16u);
    EXPECT_EQ(channels, 2u);
    const Bytes file = keyloom_test::readFile(path);
    EXPECT_EQ(0, std::memcmp(buffer.data(), file.data() + 44, 2000));
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 2000, buffer.end()),
              std::vector<uint8_t>(2000, 0xAB));
}

TEST_F(Exports, File2WavBufReportsTheFormatOfARefusedHeaderWithNoSamples) {
    TempDir dir;
    const std::string path = dir.file("bad.wav");
    Bytes bytes = keyloom_test::waveFile(12345, 8, 1, 100);
    keyloom_test::putLe32(bytes, 28, 1); // byte rate disagrees
    keyloom_test::writeFile(path, bytes);
    std::vector<uint8_t> buffer(100, 0xAB);
    uint32_t count = 99;
    uint32_t rate = 0;
    uint16_t bits = 0;
    uint16_t channels = 0;
    EXPECT_EQ(
        byOrdinal<File2WavBufFn>(4)(path.c_str(), buffer.data(), &count, &rate, &bits, &channels),
        5);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(rate, 12345u);
    EXPECT_EQ(bits, 8u);
    EXPECT_EQ(channels, 1u);
    EXPECT_EQ(buffer, std::vector<uint8_t>(100, 0xAB));
}

TEST_F(Exports, Buf2WavFileAndFile2WavBufRoundTripAMonoBuffer) {
    TempDir dir;
    const std::string path = dir.file("r.wav");
    std::vector<int16_t> samples(777);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(i * 331 - 30000);
    }
    const uint32_t count = 777;
    const uint32_t rate = 11025;
    const uint16_t bits = 16;
    const uint16_t channels = 1;
    byOrdinal<Buf2WavFileFn>(2)(path.c_str(), samples.data(), &count, &rate, &bits, &channels);
    std::vector<int16_t> back(777);
    uint32_t backCount = 0;
    uint32_t backRate = 0;
    uint16_t backBits = 0;
    uint16_t backChannels = 0;
    byOrdinal<File2WavBufFn>(4)(path.c_str(), back.data(), &backCount, &backRate, &backBits,
                                &backChannels);
    EXPECT_EQ(backCount, count);
    EXPECT_EQ(backRate, rate);
    EXPECT_EQ(backBits, bits);
    EXPECT_EQ(backChannels, channels);
    EXPECT_EQ(back, samples);
}

TEST_F(Exports, CWavGenFileResultIsTheOpenResult) {
    const auto fn = byOrdinal<CWavGenFileFn>(5);
    TempDir dir;
    const std::string twelve = dir.file("twelve.wav");
    EXPECT_EQ(fn(twelve.c_str(), "e", 8000, 12, 1, 700, 0, 10), RIFF_INVALID_CALL);
    EXPECT_FALSE(keyloom_test::fileExists(twelve));
    EXPECT_EQ(fn(dir.file("no/such/e.wav").c_str(), "e", 8000, 16, 1, 700, 0, 10), RIFF_FILE_ERROR);
    EXPECT_EQ(fn(nullptr, "e", 8000, 16, 1, 700, 0, 10), RIFF_INVALID_CALL);

    const std::string e = dir.file("e.wav");
    EXPECT_EQ(fn(e.c_str(), "e", 8000, 16, 1, 700, 0, 10), RIFF_SUCCESS);
    const Bytes file = keyloom_test::readFile(e);
    ASSERT_EQ(file.size(), 124u);
    EXPECT_EQ(keyloom_test::le32(file, 40), 80u);
    EXPECT_EQ(keyloom_test::le32(file, 4), 116u);
}

TEST_F(Exports, CWavGenFileIgnoresItsSeventhArgument) {
    const auto fn = byName<CWavGenFileFn>("CWAVGENFILE");
    TempDir dir;
    Bytes first;
    for (uint32_t unused : {0u, 1u, 0xDEADBEEFu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(unused);
        const std::string path = dir.file("u" + std::to_string(unused) + ".wav");
        ASSERT_EQ(fn(path.c_str(), "cq de k", 8000, 8, 1, 600, unused, 40), RIFF_SUCCESS);
        const Bytes file = keyloom_test::readFile(path);
        if (first.empty()) {
            first = file;
        }
        EXPECT_EQ(file, first);
    }
}

TEST_F(Exports, CWavGenFileWithoutTextWritesAnEmptyFile) {
    const auto fn = byOrdinal<CWavGenFileFn>(5);
    TempDir dir;
    for (const char* text : {static_cast<const char*>(nullptr), "", "#"}) {
        const std::string path = dir.file("empty.wav");
        ASSERT_EQ(fn(path.c_str(), text, 8000, 16, 2, 700, 0, 10), RIFF_SUCCESS);
        const Bytes file = keyloom_test::readFile(path);
        ASSERT_EQ(file.size(), 44u);
        EXPECT_EQ(keyloom_test::le32(file, 40), 0u);
    }
}

TEST_F(Exports, CWavGenFileEightBitQuarterRateSamples) {
    TempDir dir;
    const std::string path = dir.file("q.wav");
    ASSERT_EQ(byOrdinal<CWavGenFileFn>(5)(path.c_str(), "E", 8000, 8, 1, 2000, 0, 10),
              RIFF_SUCCESS);
    const Bytes file = keyloom_test::readFile(path);
    ASSERT_EQ(file.size(), 44u + 40u);
    EXPECT_EQ(Bytes(file.begin() + 44, file.begin() + 54),
              (Bytes{128, 254, 128, 2, 128, 254, 128, 2, 128, 254}));
    EXPECT_EQ(Bytes(file.begin() + 54, file.end()), Bytes(30, 128));
}

TEST_F(Exports, ANullOutputOrCountIsAnInvalidCallThatTouchesNothing) {
    TempDir dir;
    const std::string source = dir.file("source.wav");
    keyloom_test::writeFile(source, keyloom_test::waveFile(8000, 16, 1, 8));

    // Each entry called once per pointer argument, with that one null.
    const auto buf2Wav = byOrdinal<Buf2WavFileFn>(2);
    const char* writeArgs[] = {"samples", "sampleCount", "sampleRate", "bitsPerSample",
                               "channelCount"};
    for (int nulled = 0; nulled < 5; ++nulled) {
        SCOPED_TRACE(std::string("BUF2WAVFILE null ") + writeArgs[nulled]);
        const std::string path = dir.file("written.wav");
        const uint16_t words[2] = {1, 2};
        const uint32_t count = 2;
        const uint32_t rate = 8000;
        const uint16_t bits = 16;
        const uint16_t channels = 1;
        EXPECT_EQ(buf2Wav(path.c_str(), nulled == 0 ? nullptr : words,
                          nulled == 1 ? nullptr : &count, nulled == 2 ? nullptr : &rate,
                          nulled == 3 ? nullptr : &bits, nulled == 4 ? nullptr : &channels),
                  RIFF_INVALID_CALL);
        EXPECT_FALSE(keyloom_test::fileExists(path));
    }

    const auto file2Buf = byOrdinal<File2WavBufFn>(4);
    const char* readArgs[] = {"samples", "sampleCount", "sampleRate", "bitsPerSample",
                              "channelCount"};
    for (int nulled = 0; nulled < 5; ++nulled) {
        SCOPED_TRACE(std::string("FILE2WAVBUF null ") + readArgs[nulled]);
        std::vector<uint8_t> buffer(8, 0xAB);
        uint32_t count = 99;
        uint32_t rate = 99;
        uint16_t bits = 99;
        uint16_t channels = 99;
        EXPECT_EQ(file2Buf(source.c_str(), nulled == 0 ? nullptr : buffer.data(),
                           nulled == 1 ? nullptr : &count, nulled == 2 ? nullptr : &rate,
                           nulled == 3 ? nullptr : &bits, nulled == 4 ? nullptr : &channels),
                  RIFF_INVALID_CALL);
        EXPECT_EQ(buffer, std::vector<uint8_t>(8, 0xAB));
        EXPECT_EQ(count, 99u);
        EXPECT_EQ(rate, 99u);
        EXPECT_EQ(bits, 99u);
        EXPECT_EQ(channels, 99u);
    }

    const auto loc2Bearing = byOrdinal<Loc2BearingFn>(6);
    struct LocatorCase {
        const char* from;
        const char* to;
        bool nullDistance;
        bool nullBearing;
    };
    const LocatorCase locatorCases[] = {{"CM87xh", "FN30as", true, false},
                                        {"CM87xh", "FN30as", false, true},
                                        {"CM87xh", "FN30as", true, true},
                                        {"CM87xz", "FN30ay", true, false},
                                        {nullptr, nullptr, false, true}};
    for (const LocatorCase& c : locatorCases) {
        SCOPED_TRACE(std::string("LOC2BEARING null") + (c.nullDistance ? " distance" : "") +
                     (c.nullBearing ? " bearing" : "") + " from " +
                     (c.from != nullptr ? c.from : "null"));
        double km = -1;
        double deg = -1;
        EXPECT_EQ(loc2Bearing(c.from, c.to, c.nullDistance ? nullptr : &km,
                              c.nullBearing ? nullptr : &deg),
                  RIFF_INVALID_CALL);
        EXPECT_EQ(km, -1);
        EXPECT_EQ(deg, -1);
    }
}

TEST_F(Exports, Buf2WavFileNeedsNoSamplesForAnEmptyFile) {
    TempDir dir;
    const std::string path = dir.file("empty.wav");
    const uint32_t count = 0;
    const uint32_t rate = 8000;
    const uint16_t bits = 16;
    const uint16_t channels = 1;
    EXPECT_EQ(byOrdinal<Buf2WavFileFn>(2)(path.c_str(), nullptr, &count, &rate, &bits, &channels),
              3);
    EXPECT_EQ(keyloom_test::readFile(path).size(), 44u);
}

TEST_F(Exports, Buf2WavFileRefusesMoreWordsThanAWavHeaderCounts) {
    // 2147483629 words (4294967258 bytes) are the most a RIFF size can count
    // with the header; that many are let through and stopped by the 1 MiB
    // limit, so the call gets as far as writing.
    const ZeroPages words(std::size_t{0xFFFFFFFFu} * 2);
    ASSERT_NE(words.data(), nullptr);
    const FileSizeLimit limit;
    const auto fn = byOrdinal<Buf2WavFileFn>(2);
    struct Case {
        uint32_t count;
        int16_t result;
    };
    const Case cases[] = {{2147483629u, 3},
                          {2147483630u, RIFF_INVALID_CALL},
                          {0x80000000u, RIFF_INVALID_CALL},
                          {0xFFFFFFFFu, RIFF_INVALID_CALL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        TempDir dir;
        const std::string path = dir.file("big.wav");
        const uint32_t rate = 8000;
        const uint16_t bits = 16;
        const uint16_t channels = 2;
        EXPECT_EQ(fn(path.c_str(), words.data(), &c.count, &rate, &bits, &channels), c.result);
        EXPECT_EQ(keyloom_test::fileExists(path), c.result == 3);
    }
}

TEST_F(Exports, CWavGenFileRefusesTextLongerThanAWavHeaderCountsAndLeavesTheFile) {
    // "e" keys to 4 units (dot, gap after the character), "paris " to 48.
    struct Case {
        const char* text;
        uint16_t bits;
        uint16_t channels;
        uint32_t unitSamples;
    };
    const Case cases[] = {{"e", 8, 1, 1073741815u}, // 4294967260 bytes, one over
                          {"E", 16, 2, 0x10000000u},
                          {"paris ", 8, 1, 89478485u},
                          {"paris paris", 16, 1, 0xFFFFFFFFu}};
    const FileSizeLimit limit;
    const auto fn = byOrdinal<CWavGenFileFn>(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TempDir dir;
        const std::string path = dir.file("old.wav");
        const Bytes old = keyloom_test::waveFile(8000, 8, 1, 10);
        keyloom_test::writeFile(path, old);
        EXPECT_EQ(fn(path.c_str(), c.text, 8000, c.bits, c.channels, 700, 0, c.unitSamples),
                  RIFF_INVALID_CALL);
        EXPECT_EQ(keyloom_test::readFile(path), old);
    }
}

TEST_F(Exports, File2WavBufOnAFileOver4GBReportsNoFramesAndAnInvalidFile) {
    // A sparse file: 4 GiB and 1 MiB of 8-bit mono samples, whose frame
    // count would wrap to 1048576 in 32 bits.
    TempDir dir;
    const std::string path = dir.file("huge.wav");
    ASSERT_TRUE(keyloom_test::writeSparseWaveFile(path, 8000, 8, 1, 44 + 0x100100000u));
    std::vector<uint8_t> buffer(64, 0xAB);
    uint32_t count = 99;
    uint32_t rate = 0;
    uint16_t bits = 0;
    uint16_t channels = 0;
    EXPECT_EQ(
        byOrdinal<File2WavBufFn>(4)(path.c_str(), buffer.data(), &count, &rate, &bits, &channels),
        RIFF_INVALID_FILE);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(rate, 8000u);
    EXPECT_EQ(bits, 8u);
    EXPECT_EQ(channels, 1u);
    EXPECT_EQ(buffer, std::vector<uint8_t>(64, 0xAB));
}

} // namespace
