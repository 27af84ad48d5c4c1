#include "WaveBuffer.h"

namespace keyloom {

bool saveWaveBuffer(const char* fileName, const void* samples, std::uint32_t wordCount,
                    std::uint32_t sampleRate, std::uint16_t bitsPerSample,
                    std::uint16_t channelCount) {
    if (2 * static_cast<std::uint64_t>(wordCount) > WaveStream::maxWrittenSampleBytes) {
        return false;
    }
    WaveStream stream;
    if (stream.openWrite(fileName, sampleRate, bitsPerSample, channelCount) == RIFF_SUCCESS) {
        stream.appendSampleBytes(samples, wordCount);
    }
    stream.close();
    return true;
}

WaveBufferInfo loadWaveBuffer(WaveStream& stream, void* samples) {
    // The frame count is a number of frames, yet this many 16-bit words are
    // read, whatever the format: that count is part of FILE2WAVBUF's contract
    // (half the bytes of a 16-bit stereo file, all of an 8-bit stereo one).
    stream.readSampleBytes(samples, stream.frameCount());
    const WaveBufferInfo info{stream.frameCount(), stream.sampleRate(), stream.bitsPerSample(),
                              stream.channelCount()};
    stream.close();
    return info;
}

} // namespace keyloom
