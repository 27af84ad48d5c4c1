// Morse generator: code words, element timing in units, the tone values
// (float phase step, truncation, restart at phase zero) and long units.
#include "MorseGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

using keyloom::MorseGenerator;
using Values = std::vector<std::int32_t>;

Values generate(const MorseGenerator& generator, const char* text) {
    Values values;
    generator.generate(text, [&values](const std::int32_t* v, std::size_t n) {
        values.insert(values.end(), v, v + n);
    });
    return values;
}

// Tone value i of a run at 16 bits, written out from the formula: the step
// is rounded to a float first.
std::int32_t expectedTone(std::uint64_t i, double toneHz, double sampleRate, double amplitude) {
    const float step = static_cast<float>(2 * M_PI * toneHz / sampleRate);
    return static_cast<std::int32_t>(std::sin(static_cast<double>(i) * step) * amplitude);
}

// Expected values of a keying pattern such as "T10 S30": T for a tone run of
// that many samples from phase zero, S for that many silent samples.
Values expectedPattern(const std::string& pattern, double toneHz, double sampleRate) {
    Values values;
    std::istringstream in(pattern);
    std::string part;
    while (in >> part) {
        const int n = std::stoi(part.substr(1));
        for (int i = 0; i < n; ++i) {
            values.push_back(part[0] == 'T' ? expectedTone(i, toneHz, sampleRate, 32767) : 0);
        }
    }
    return values;
}

TEST(MorseCodeWord, PacksElementsFromTheLowestBit) {
    EXPECT_EQ(keyloom::morseCodeWord('a'), 0x1Du);    // .-
    EXPECT_EQ(keyloom::morseCodeWord('b'), 0x157u);   // -...
    EXPECT_EQ(keyloom::morseCodeWord('0'), 0x77777u); // -----
    EXPECT_EQ(keyloom::morseCodeWord('e'), 0x1u);     // .
    EXPECT_EQ(keyloom::morseCodeWord('t'), 0x7u);     // -
    EXPECT_EQ(keyloom::morseCodeWord('?'), 0x5775u);  // ..--..
    EXPECT_EQ(keyloom::morseCodeWord('/'), 0x1757u);  // -..-.
    EXPECT_EQ(keyloom::morseCodeWord('A'), 0u);       // the caller lowers the case
    EXPECT_EQ(keyloom::morseCodeWord('#'), 0u);
    EXPECT_EQ(keyloom::morseCodeWord(0xE9), 0u);
}

struct TimingCase {
    const char* name;
    const char* text;
    const char* pattern;
};

const TimingCase timingCases[] = {
    {"e_is_one_tone_unit_then_three_silent", "e", "T10 S30"},
    {"upper_case_e_is_e", "E", "T10 S30"},
    {"a_dash_restarts_at_phase_zero", "a", "T10 S10 T30 S30"},
    {"blank_adds_two_units", "e e", "T10 S30 S20 T10 S30"},
    {"zero_is_five_unbroken_dashes", "0", "T30 S10 T30 S10 T30 S10 T30 S10 T30 S30"},
    {"unknown_characters_skipped", "#e\xE9~", "T10 S30"},
    {"only_unknown_is_empty", "#", ""},
    {"empty_text", "", ""},
    {"blank_alone_is_silence", " ", "S20"},
};

TEST(MorseGenerator, ElementTimingInUnitsAtSixteenBits) {
    const MorseGenerator generator(8000, 16, 1, 700, 10);
    for (const TimingCase& c : timingCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(generate(generator, c.text), expectedPattern(c.pattern, 700, 8000));
    }
    EXPECT_TRUE(generate(generator, nullptr).empty());
}

struct ToneCase {
    const char* name;
    std::uint16_t bits;
    Values firstValues;
};

TEST(MorseGenerator, UnitCountIsTheLengthGenerated) {
    // The count sizes a file before it is written, so it must agree with
    // what is keyed, character for character.
    const MorseGenerator generator(8000, 16, 1, 700, 3);
    for (const char* text :
         {"", "e", "T", "paris ", "Cq De K1aBc 0123456789?.,/", "#~ \x80 x  ", "0000000000"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(keyloom::morseUnitCount(text) * 3, generate(generator, text).size());
    }
    EXPECT_EQ(keyloom::morseUnitCount("paris "), 48u);
    EXPECT_EQ(keyloom::morseUnitCount(nullptr), 0u);
}

TEST(MorseGenerator, QuarterRateToneShowsTheFloatStepAndTruncation) {
    // 2000 Hz at 8000 Hz: a step of pi/2 held as a float is a hair too large,
    // so sin() stays just below 1 and truncation gives 32766, not 32767.
    const ToneCase cases[] = {
        {"sixteen_bits_signed", 16, {0, 32766, 0, -32766, 0, 32766}},
        {"eight_bits_offset_128", 8, {128, 254, 128, 2, 128, 254}},
    };
    for (const ToneCase& c : cases) {
        SCOPED_TRACE(c.name);
        const MorseGenerator generator(8000, c.bits, 1, 2000, 10);
        const Values values = generate(generator, "t");
        ASSERT_EQ(values.size(), 60u);
        EXPECT_EQ(Values(values.begin(), values.begin() + 6), c.firstValues);
        const std::int32_t silence = c.bits == 8 ? 128 : 0;
        EXPECT_EQ(Values(values.begin() + 30, values.end()), Values(30, silence));
    }
}

TEST(MorseGenerator, UnitsAbove21845SamplesAreNotWrappedIn16Bits) {
    const std::uint32_t unit = 30000; // 3 units exceed 65535
    const MorseGenerator generator(8000, 16, 1, 700, unit);
    const Values values = generate(generator, "e e");
    ASSERT_EQ(values.size(), std::size_t{unit} * (1 + 3 + 2 + 1 + 3));
    EXPECT_EQ(Values(values.begin() + unit, values.begin() + 6 * unit), Values(5 * unit, 0));
    EXPECT_NE(values[6 * unit + 1], 0);
}

TEST(MorseGenerator, DashLongerThanTheToneTableKeepsTheFormula) {
    const std::uint32_t unit = 100000; // a dash of 300000 samples
    const MorseGenerator generator(44100, 16, 1, 700, unit);
    const Values values = generate(generator, "t");
    ASSERT_EQ(values.size(), 6u * unit);
    for (std::uint64_t i : {0ull, 1ull, 262143ull, 262144ull, 262145ull, 299999ull}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(values[i], expectedTone(i, 700, 44100, 32767));
    }
}

TEST(MorseGenerator, TwoChannelsCarryEveryValueInBoth) {
    const MorseGenerator mono(8000, 16, 1, 700, 10);
    const MorseGenerator stereo(8000, 16, 2, 700, 10);
    const Values one = generate(mono, "a e");
    const Values two = generate(stereo, "a e");
    ASSERT_EQ(two.size(), 2 * one.size());
    for (std::size_t i = 0; i < one.size(); ++i) {
        ASSERT_EQ(two[2 * i], one[i]) << i;
        ASSERT_EQ(two[2 * i + 1], one[i]) << i;
    }
}

TEST(MorseGenerator, ZeroSampleRateGivesSilentTonesNotUndefinedValues) {
    const MorseGenerator sixteen(0, 16, 1, 700, 4);
    EXPECT_EQ(generate(sixteen, "e"), Values(16, 0));
    const MorseGenerator eight(0, 8, 1, 0, 4);
    EXPECT_EQ(generate(eight, "e"), Values(16, 128));
}

} // namespace
