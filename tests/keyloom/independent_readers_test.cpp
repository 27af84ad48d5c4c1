// Files written by the library, read back by programs that share no code
// with it: soxi and sox for the header and samples, multimon-ng's CW decoder
// for the Morse keying. Each test skips when its program is not installed.
#include "keyloom.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using keyloom_test::TempDir;

bool haveProgram(const char* name) {
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command and returns what it wrote to standard output.
std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        out.append(chunk, n);
    }
    pclose(pipe);
    return out;
}

long soxiNumber(const std::string& option, const std::string& path) {
    return std::strtol(run("soxi " + option + " '" + path + "'").c_str(), nullptr, 10);
}

// The number after "label:" in the report of sox's stat effect.
double statValue(const std::string& report, const std::string& label) {
    const std::size_t at = report.find(label + ":");
    return at == std::string::npos ? NAN
                                   : std::strtod(report.c_str() + at + label.size() + 1, nullptr);
}

struct WaveFormat {
    const char* name;
    uint32_t sampleRate;
    uint16_t bits;
    uint16_t channels;
};

const WaveFormat formats[] = {
    {"mono_16_8000", 8000, 16, 1},
    {"stereo_16_44100", 44100, 16, 2},
    {"mono_8_11025", 11025, 8, 1},
    {"stereo_8_22050", 22050, 8, 2},
};

TEST(IndependentReaders, SoxReadsBuf2WavFileOutput) {
    if (!haveProgram("soxi") || !haveProgram("sox")) {
        GTEST_SKIP() << "sox is not installed";
    }
    for (const WaveFormat& f : formats) {
        SCOPED_TRACE(f.name);
        TempDir dir;
        const std::string path = dir.file("buf.wav");
        // 4800 words of a full-scale ramp at 16 bits; at 8 bits each word is
        // two unsigned samples, low byte first.
        std::vector<int16_t> words(4800);
        for (std::size_t i = 0; i < words.size(); ++i) {
            words[i] = static_cast<int16_t>(f.bits == 16 ? (i % 2 == 0 ? 16384 : -16384)
                                                         : (i % 2 == 0 ? 0xC040 : 0x8080));
        }
        const uint32_t count = static_cast<uint32_t>(words.size());
        ASSERT_EQ(
            BUF2WAVFILE(path.c_str(), words.data(), &count, &f.sampleRate, &f.bits, &f.channels),
            3);
        const long samples = static_cast<long>(count) * 2 / (f.bits / 8) / f.channels;
        EXPECT_EQ(soxiNumber("-r", path), static_cast<long>(f.sampleRate));
        EXPECT_EQ(soxiNumber("-c", path), f.channels);
        EXPECT_EQ(soxiNumber("-b", path), f.bits);
        EXPECT_EQ(soxiNumber("-s", path), samples);

        const std::string report = run("sox '" + path + "' -n stat 2>&1");
        EXPECT_EQ(statValue(report, "Samples read"), static_cast<double>(count * 2 / (f.bits / 8)))
            << report;
        // Every sample is at half of full scale, positive or negative.
        EXPECT_NEAR(statValue(report, "Maximum amplitude"), 0.5, 0.01) << report;
        EXPECT_NEAR(statValue(report, "Minimum amplitude"), -0.5, 0.01) << report;
    }
}

TEST(IndependentReaders, SoxHearsTheRequestedToneInCWavGenFileOutput) {
    if (!haveProgram("soxi") || !haveProgram("sox")) {
        GTEST_SKIP() << "sox is not installed";
    }
    for (const WaveFormat& f : formats) {
        SCOPED_TRACE(f.name);
        TempDir dir;
        const std::string path = dir.file("gen.wav");
        const uint32_t unit = f.sampleRate / 10;
        ASSERT_EQ(CWAVGENFILE(path.c_str(), "TTT", f.sampleRate, f.bits, f.channels, 700, 0, unit),
                  RIFF_SUCCESS);
        // "ttt": three dashes of 3 units, each followed by 3 silent units.
        const long frames = 18L * unit;
        EXPECT_EQ(soxiNumber("-r", path), static_cast<long>(f.sampleRate));
        EXPECT_EQ(soxiNumber("-c", path), f.channels);
        EXPECT_EQ(soxiNumber("-b", path), f.bits);
        EXPECT_EQ(soxiNumber("-s", path), frames);
        // Mixed down to one channel the tone stays at 700 Hz only if both
        // channels carry it in step; values alternating between the channels
        // would be heard at 1400 Hz.
        const std::string report = run("sox '" + path + "' -n remix - stat 2>&1");
        EXPECT_NEAR(statValue(report, "Rough   frequency"), 700, 35) << report;
        EXPECT_NEAR(statValue(report, "Maximum amplitude"), 1.0, 0.02) << report;
    }
}

struct MorseCase {
    const char* name;
    uint32_t sampleRate;
    uint16_t bits;
    uint16_t channels;
    const char* text;
};

const MorseCase morseCases[] = {
    {"cq_mono_16_44100", 44100, 16, 1, "cq cq de test k"},
    {"cq_mono_8_8000", 8000, 8, 1, "cq cq de test k"},
    {"cq_stereo_16_22050", 22050, 16, 2, "CQ CQ DE TEST K"},
    // Every character of the table.
    {"whole_table", 22050, 16, 1, "the quick brown fox jumps over the lazy dog 0123456789 ?.,/"},
};

TEST(IndependentReaders, MultimonDecodesCWavGenFileMorse) {
    if (!haveProgram("multimon-ng") || !haveProgram("sox")) {
        GTEST_SKIP() << "multimon-ng or sox is not installed";
    }
    for (const MorseCase& c : morseCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string wav = dir.file("cw.wav");
        const std::string raw = dir.file("cw.raw");
        // 20 words per minute: one unit is 1.2 s / 20 = 60 ms.
        const uint32_t unit = static_cast<uint32_t>(std::lround(0.06 * c.sampleRate));
        ASSERT_EQ(CWAVGENFILE(wav.c_str(), c.text, c.sampleRate, c.bits, c.channels, 700, 0, unit),
                  RIFF_SUCCESS);
        // multimon-ng reads signed 16-bit mono at 22050 Hz. One second of
        // silence at the end lets its decoder finish the last character.
        ASSERT_EQ(std::system(("sox -V1 '" + wav + "' -t raw -e signed -b 16 -c 1 -r 22050 '" +
                               raw + "' pad 0 1")
                                  .c_str()),
                  0);
        // Timing fixed at 60 ms units: its adaptive timing drops word gaps.
        std::string decoded =
            run("multimon-ng -q -t raw -a MORSE_CW -d 60 -g 60 -y '" + raw + "' 2>/dev/null");
        for (char& ch : decoded) {
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
        while (!decoded.empty() && std::isspace(static_cast<unsigned char>(decoded.back()))) {
            decoded.pop_back();
        }
        std::string expected = c.text;
        for (char& ch : expected) {
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
        EXPECT_EQ(decoded, expected);
    }
}

} // namespace
