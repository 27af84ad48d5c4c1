#include "MorseGenerator.h"

#include "WaveStream.h"

#include <cmath>
#include <limits>

namespace keyloom {

namespace {

constexpr double pi = 3.141592653589793;

// Values handed to the sink per call.
constexpr std::size_t blockValues = 4096;
// Largest tone table kept, in values (1 MiB).
constexpr std::uint64_t tableLimit = 262144;

// Packs ".-" element text into a code word, lowest bit first.
constexpr std::uint32_t pack(const char* elements) {
    std::uint32_t word = 0;
    int bit = 0;
    for (const char* e = elements; *e != '\0'; ++e) {
        if (bit > 0) {
            ++bit; // the 0 bit between two elements
        }
        const int ones = *e == '-' ? 3 : 1;
        for (int i = 0; i < ones; ++i) {
            word |= 1u << bit++;
        }
    }
    return word;
}

struct MorseEntry {
    char character;
    std::uint32_t codeWord;
};

// International Morse code (Recommendation ITU-R M.1677).
constexpr MorseEntry morseTable[40] = {
    {'a', pack(".-")},     {'b', pack("-...")},   {'c', pack("-.-.")},   {'d', pack("-..")},
    {'e', pack(".")},      {'f', pack("..-.")},   {'g', pack("--.")},    {'h', pack("....")},
    {'i', pack("..")},     {'j', pack(".---")},   {'k', pack("-.-")},    {'l', pack(".-..")},
    {'m', pack("--")},     {'n', pack("-.")},     {'o', pack("---")},    {'p', pack(".--.")},
    {'q', pack("--.-")},   {'r', pack(".-.")},    {'s', pack("...")},    {'t', pack("-")},
    {'u', pack("..-")},    {'v', pack("...-")},   {'w', pack(".--")},    {'x', pack("-..-")},
    {'y', pack("-.--")},   {'z', pack("--..")},   {'0', pack("-----")},  {'1', pack(".----")},
    {'2', pack("..---")},  {'3', pack("...--")},  {'4', pack("....-")},  {'5', pack(".....")},
    {'6', pack("-....")},  {'7', pack("--...")},  {'8', pack("---..")},  {'9', pack("----.")},
    {'?', pack("..--..")}, {'.', pack(".-.-.-")}, {',', pack("--..--")}, {'/', pack("-..-.")},
};

static_assert(morseTable[0].codeWord == 0x1D, "a is .-");
static_assert(morseTable[1].codeWord == 0x157, "b is -...");
static_assert(morseTable[26].codeWord == 0x77777, "0 is -----");

} // namespace

std::uint64_t morseUnitCount(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    // The same steps as generate(): each bit of the code word is one unit of
    // tone or gap, then 3 units after the character; a blank is 2 units.
    std::uint64_t units = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<unsigned char>(c - 'A' + 'a');
        }
        if (c == ' ') {
            units += 2;
            continue;
        }
        std::uint32_t word = morseCodeWord(c);
        if (word == 0) {
            continue;
        }
        for (; word != 0; word >>= 1) {
            ++units;
        }
        units += 3;
    }
    return units;
}

std::uint32_t morseCodeWord(unsigned char c) {
    for (const MorseEntry& entry : morseTable) {
        if (static_cast<unsigned char>(entry.character) == c) {
            return entry.codeWord;
        }
    }
    return 0;
}

MorseGenerator::MorseGenerator(std::uint32_t sampleRate, std::uint16_t bitsPerSample,
                               std::uint16_t channelCount, std::uint16_t toneHz,
                               std::uint32_t unitSamples)
    : amplitude_(bitsPerSample == 8 ? 127 : 32767), offset_(bitsPerSample == 8 ? 128 : 0),
      channelCount_(channelCount == 2 ? 2 : 1), unitSamples_(unitSamples) {
    // The step is worked out in double precision and then held as a float;
    // every tone value uses the rounded step.
    const double step = 2.0 * pi * toneHz / sampleRate;
    phaseStep_ =
        std::isfinite(step) ? static_cast<float>(step) : std::numeric_limits<float>::quiet_NaN();

    const std::uint64_t longestRun = 3 * static_cast<std::uint64_t>(unitSamples_);
    toneTable_.resize(static_cast<std::size_t>(longestRun < tableLimit ? longestRun : tableLimit));
    for (std::size_t i = 0; i < toneTable_.size(); ++i) {
        toneTable_[i] = toneValue(i);
    }
}

std::int32_t MorseGenerator::toneValue(std::uint64_t i) const {
    const double value = std::sin(static_cast<double>(i) * phaseStep_) * amplitude_;
    // Truncation toward zero; |value| <= amplitude whenever it is a number.
    return offset_ + (std::isnan(value) ? 0 : static_cast<std::int32_t>(value));
}

void MorseGenerator::tone(std::uint64_t frames, const Sink& sink) const {
    std::int32_t block[blockValues];
    const std::uint64_t framesPerBlock = blockValues / channelCount_;
    for (std::uint64_t start = 0; start < frames; start += framesPerBlock) {
        const std::uint64_t n = frames - start < framesPerBlock ? frames - start : framesPerBlock;
        std::size_t v = 0;
        for (std::uint64_t i = start; i < start + n; ++i) {
            const std::int32_t value = i < toneTable_.size() ? toneTable_[i] : toneValue(i);
            for (std::uint16_t c = 0; c < channelCount_; ++c) {
                block[v++] = value;
            }
        }
        sink(block, v);
    }
}

void MorseGenerator::silence(std::uint64_t frames, const Sink& sink) const {
    std::int32_t block[blockValues];
    for (std::int32_t& value : block) {
        value = offset_;
    }
    std::uint64_t values = frames * channelCount_;
    while (values > 0) {
        const std::size_t n = values < blockValues ? static_cast<std::size_t>(values) : blockValues;
        sink(block, n);
        values -= n;
    }
}

void MorseGenerator::generate(const char* text, const Sink& sink) const {
    if (text == nullptr) {
        return;
    }
    // Counts are 64-bit: a unit may be any 32-bit length.
    const std::uint64_t unit = unitSamples_;
    for (const char* p = text; *p != '\0'; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<unsigned char>(c - 'A' + 'a');
        }
        if (c == ' ') {
            silence(2 * unit, sink);
            continue;
        }
        std::uint32_t word = morseCodeWord(c);
        if (word == 0) {
            continue;
        }
        while (word != 0) {
            if ((word & 1u) != 0) {
                std::uint64_t run = 0;
                while ((word & 1u) != 0) {
                    ++run;
                    word >>= 1;
                }
                tone(run * unit, sink);
            } else {
                word >>= 1;
                silence(unit, sink);
            }
        }
        silence(3 * unit, sink);
    }
}

RiffResult generateMorseFile(const char* fileName, const char* text, std::uint32_t sampleRate,
                             std::uint16_t bitsPerSample, std::uint16_t channelCount,
                             std::uint16_t toneHz, std::uint32_t unitSamples) {
    // Judged before anything is created: a text that keys to more samples
    // than a WAV header can count is refused whole, not cut short or wrapped.
    const std::uint64_t bytesPerUnit = static_cast<std::uint64_t>(unitSamples) *
                                       (channelCount == 2 ? 2u : 1u) *
                                       (bitsPerSample == 8 ? 1u : 2u);
    const std::uint64_t units = morseUnitCount(text);
    if (bytesPerUnit != 0 && units > WaveStream::maxWrittenSampleBytes / bytesPerUnit) {
        return RIFF_INVALID_CALL;
    }
    const MorseGenerator generator(sampleRate, bitsPerSample, channelCount, toneHz, unitSamples);
    WaveStream stream;
    const RiffResult opened = stream.openWrite(fileName, sampleRate, bitsPerSample, channelCount);
    if (opened != RIFF_SUCCESS) {
        // Without a file every append would be refused; skip the work.
        return opened;
    }
    generator.generate(text, [&stream](const std::int32_t* values, std::size_t count) {
        stream.appendSamples(values, count);
    });
    stream.close();
    return opened;
}

} // namespace keyloom
