// Whole-buffer transfers between a caller's memory and a WAV file: the work
// behind BUF2WAVFILE and FILE2WAVBUF.
#ifndef KEYLOOM_WAVEBUFFER_H
#define KEYLOOM_WAVEBUFFER_H

#include "WaveStream.h"

#include <cstdint>

namespace keyloom {

// Writes wordCount 16-bit words from samples, byte for byte, as the samples
// of a new WAV file. Nothing is written when the open fails (bad format or
// file that cannot be created). Returns false, before any file is touched,
// when 2 x wordCount bytes are more than a WAV header can count
// (WaveStream::maxWrittenSampleBytes); true otherwise.
bool saveWaveBuffer(const char* fileName, const void* samples, std::uint32_t wordCount,
                    std::uint32_t sampleRate, std::uint16_t bitsPerSample,
                    std::uint16_t channelCount);

struct WaveBufferInfo {
    std::uint32_t frameCount;
    std::uint32_t sampleRate; // Hz
    std::uint16_t bitsPerSample;
    std::uint16_t channelCount;
};

// Given a stream on which openRead() was called, whatever it returned: copies
// frameCount() 16-bit words (2 x frameCount() bytes, never more than the file
// holds after the header) into samples, closes the stream and returns what it
// held. samples must take every byte after the 44-byte header.
WaveBufferInfo loadWaveBuffer(WaveStream& stream, void* samples);

} // namespace keyloom

#endif
