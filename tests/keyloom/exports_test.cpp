// The library as a caller sees it: loaded with dlopen, entries bound by name
// and by ordinal, fixed results, out-values and the files the entries write.
#include "keyloom.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <dlfcn.h>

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

} // namespace
