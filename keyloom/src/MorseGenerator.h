// MorseGenerator: keys a text as international Morse code on a sine tone and
// hands the resulting sample values to a sink, normally a WaveStream.
//
// Timing, in units of unitSamples frames: dot 1 unit of tone, dash 3, gap
// between the elements of a character 1, gap after every character 3, and
// each blank 2 more (so one blank leaves 5 units between two words). Every
// dot and dash starts at phase zero.
#ifndef KEYLOOM_MORSEGENERATOR_H
#define KEYLOOM_MORSEGENERATOR_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "keyloom.h"

namespace keyloom {

// The keying pattern of a character, lowest bit first: a dot is one 1 bit, a
// dash three, elements are parted by one 0 bit ("a", .-, is 0x1D). Covers
// a-z, 0-9, "?", ".", "," and "/"; 0 for anything else, upper case included.
std::uint32_t morseCodeWord(unsigned char c);

// Length of text keyed by MorseGenerator::generate(), in Morse units; a null
// text is empty.
std::uint64_t morseUnitCount(const char* text);

class MorseGenerator {
public:
    // Receives count sample values as they are to be stored (16 bits:
    // signed, silence 0; 8 bits: 128 + value, silence 128), channels
    // interleaved.
    using Sink = std::function<void(const std::int32_t* values, std::size_t count)>;

    // sampleRate: Hz.
    // bitsPerSample: 8 gives amplitude 127 and unsigned bytes, anything else
    //   amplitude 32767 and signed values.
    // channelCount: 2 puts every value into both channels, anything else
    //   gives one value per frame.
    // toneHz: tone frequency. unitSamples: frames per Morse unit.
    MorseGenerator(std::uint32_t sampleRate, std::uint16_t bitsPerSample,
                   std::uint16_t channelCount, std::uint16_t toneHz, std::uint32_t unitSamples);

    // Radians per sample: 2 x pi x toneHz / sampleRate rounded to a float,
    // NaN when sampleRate is 0. The rounding shows in the values (2000 Hz at
    // 8000 Hz peaks at 32766, not 32767) and is part of the output format.
    float phaseStep() const { return phaseStep_; }
    std::int32_t amplitude() const { return amplitude_; }

    // Value number i (from 0) of a tone run: sin(i x step) x amplitude,
    // truncated toward zero, plus the 8-bit offset; 0 (or 128) when the step
    // is not a number.
    std::int32_t toneValue(std::uint64_t i) const;

    // Keys text up to its NUL (null counts as empty). Letters A-Z are taken
    // as a-z, a blank adds 2 silent units, other characters outside the table
    // are skipped.
    void generate(const char* text, const Sink& sink) const;

private:
    void tone(std::uint64_t frames, const Sink& sink) const;
    void silence(std::uint64_t frames, const Sink& sink) const;

    float phaseStep_;
    std::int32_t amplitude_;
    std::int32_t offset_;
    std::uint16_t channelCount_;
    std::uint32_t unitSamples_;
    // The start of every tone run is the same, so the longest run (a dash)
    // is computed once; beyond tableLimit values it is computed as it goes.
    std::vector<std::int32_t> toneTable_;
};

// Keys text into a new WAV file with the given format (see WaveStream) and
// returns the result of opening the file. When the open fails nothing is
// generated or written. RIFF_INVALID_CALL, before the file is touched, when
// the samples would not fit in a WAV file (WaveStream::maxWrittenSampleBytes).
RiffResult generateMorseFile(const char* fileName, const char* text, std::uint32_t sampleRate,
                             std::uint16_t bitsPerSample, std::uint16_t channelCount,
                             std::uint16_t toneHz, std::uint32_t unitSamples);

} // namespace keyloom

#endif
