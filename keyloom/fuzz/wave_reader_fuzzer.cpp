// Fuzzes the WAV reader with arbitrary file contents, parsed straight from
// memory, in both of its layouts:
// - the fixed 44-byte layout behind FILE2WAVBUF, with the sample buffer sized
//   exactly to the bytes after the 44-byte header, the most a caller must
//   provide;
// - the chunk-walking layout the program reads recordings with, its samples
//   read into a buffer sized exactly to the frames it announced.
// AddressSanitizer catches a read that overruns either buffer or the input.
#include "WaveBuffer.h"
#include "WaveStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using keyloom::WaveStream;

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void fixedLayout(const std::uint8_t* data, std::size_t size) {
    WaveStream stream;
    const RiffResult opened = stream.openRead(data, size);
    const std::size_t room = size > 44 ? size - 44 : 0;
    std::vector<std::uint8_t> samples(room);
    const keyloom::WaveBufferInfo info = keyloom::loadWaveBuffer(stream, samples.data());

    check(opened == RIFF_SUCCESS || opened == RIFF_FILE_ERROR);
    // A refusal always names the check that failed, and only a refusal does.
    check((opened == RIFF_SUCCESS) == (stream.readFault() == WaveStream::ReadFault::None));
    // Frames never claim more bytes than the file holds after its header.
    const std::uint64_t frameBytes =
        static_cast<std::uint64_t>(info.frameCount) * info.channelCount * (info.bitsPerSample / 8);
    check(frameBytes <= room && stream.mode() == WaveStream::Mode::None);
}

void chunkedLayout(const std::uint8_t* data, std::size_t size) {
    WaveStream stream;
    const RiffResult opened = stream.openRead(data, size, WaveStream::Layout::Chunked);
    check(opened == RIFF_SUCCESS || opened == RIFF_FILE_ERROR);
    check((opened == RIFF_SUCCESS) == (stream.readFault() == WaveStream::ReadFault::None));
    if (opened == RIFF_SUCCESS) {
        check(stream.channelCount() == 1 || stream.channelCount() == 2);
        check(stream.formatTag() != 0xFFFE);
        check(stream.blockAlign() == stream.channelCount() * stream.bitsPerSample() / 8);
        // The smallest file around its samples is a 12-byte RIFF header, a
        // 24-byte format chunk and an 8-byte data chunk header.
        const std::uint64_t sampleBytes =
            static_cast<std::uint64_t>(stream.frameCount()) * stream.blockAlign();
        check(sampleBytes + 44 <= size);
        // Read in words into a buffer of exactly that many (rounded up to a
        // word): an even count must come whole.
        const std::size_t words = static_cast<std::size_t>((sampleBytes + 1) / 2);
        std::vector<std::uint8_t> samples(2 * words);
        const RiffResult read = stream.readSampleBytes(samples.data(), std::uint32_t(words));
        check(read == RIFF_SUCCESS || sampleBytes % 2 != 0);
    } else {
        check(stream.frameCount() == 0);
    }
    check(stream.close() == RIFF_SUCCESS && stream.mode() == WaveStream::Mode::None);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fixedLayout(data, size);
    chunkedLayout(data, size);
    return 0;
}
