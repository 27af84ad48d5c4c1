// The library's C interface: a thin shell that passes each call to the C++
// classes and never lets an exception cross the boundary.
#include "keyloom.h"

#include "Locator.h"
#include "MorseGenerator.h"
#include "WaveBuffer.h"
#include "WaveStream.h"

namespace {

constexpr std::int16_t testResult = 2;
constexpr std::int16_t bufferToFileResult = 3;
constexpr std::int16_t libraryVersion = 1;
constexpr std::int16_t fileToBufferResult = 5;

} // namespace

extern "C" {

int16_t KEYLOOM_CALL BUF2FILETEST(int32_t, int32_t) {
    return testResult;
}

int16_t KEYLOOM_CALL BUF2WAVFILE(const char* fileName, const void* samples,
                                 const uint32_t* sampleCount, const uint32_t* sampleRate,
                                 const uint16_t* bitsPerSample, const uint16_t* channelCount) {
    if (sampleCount == nullptr || sampleRate == nullptr || bitsPerSample == nullptr ||
        channelCount == nullptr || (samples == nullptr && *sampleCount != 0)) {
        return RIFF_INVALID_CALL;
    }
    try {
        if (!keyloom::saveWaveBuffer(fileName, samples, *sampleCount, *sampleRate, *bitsPerSample,
                                     *channelCount)) {
            return RIFF_INVALID_CALL;
        }
    } catch (...) {
    }
    return bufferToFileResult;
}

int16_t KEYLOOM_CALL CWAVDLLVERSION(void) {
    return libraryVersion;
}

int16_t KEYLOOM_CALL FILE2WAVBUF(const char* fileName, void* samples, uint32_t* sampleCount,
                                 uint32_t* sampleRate, uint16_t* bitsPerSample,
                                 uint16_t* channelCount) {
    if (samples == nullptr || sampleCount == nullptr || sampleRate == nullptr ||
        bitsPerSample == nullptr || channelCount == nullptr) {
        return RIFF_INVALID_CALL;
    }
    int16_t result = fileToBufferResult;
    try {
        keyloom::WaveStream stream;
        stream.openRead(fileName);
        if (stream.readFault() == keyloom::WaveStream::ReadFault::TooLong) {
            result = RIFF_INVALID_FILE;
        }
        const keyloom::WaveBufferInfo info = keyloom::loadWaveBuffer(stream, samples);
        *sampleCount = info.frameCount;
        *sampleRate = info.sampleRate;
        *bitsPerSample = info.bitsPerSample;
        *channelCount = info.channelCount;
    } catch (...) {
    }
    return result;
}

int16_t KEYLOOM_CALL CWAVGENFILE(const char* fileName, const char* text, uint32_t sampleRate,
                                 uint16_t bitsPerSample, uint16_t channelCount, uint16_t toneHz,
                                 uint32_t, uint32_t unitSamples) {
    try {
        return static_cast<int16_t>(keyloom::generateMorseFile(
            fileName, text, sampleRate, bitsPerSample, channelCount, toneHz, unitSamples));
    } catch (...) {
        // Only allocation can throw here.
        return RIFF_OUT_OF_MEMORY;
    }
}

int16_t KEYLOOM_CALL LOC2BEARING(const char* fromLocator, const char* toLocator, double* distanceKm,
                                 double* bearingDeg) {
    return keyloom::locatorBearing(fromLocator, toLocator, distanceKm, bearingDeg);
}

KeyloomProc KeyloomEntry(uint32_t ordinal) {
    switch (ordinal) {
    case 1:
        return reinterpret_cast<KeyloomProc>(&BUF2FILETEST);
    case 2:
        return reinterpret_cast<KeyloomProc>(&BUF2WAVFILE);
    case 3:
        return reinterpret_cast<KeyloomProc>(&CWAVDLLVERSION);
    case 4:
        return reinterpret_cast<KeyloomProc>(&FILE2WAVBUF);
    case 5:
        return reinterpret_cast<KeyloomProc>(&CWAVGENFILE);
    case 6:
        return reinterpret_cast<KeyloomProc>(&LOC2BEARING);
    default:
        return nullptr;
    }
}

} // extern "C"
