// Fuzzes the WAV reader behind FILE2WAVBUF with arbitrary file contents,
// parsed straight from memory. The sample buffer is sized exactly to the
// bytes after the 44-byte header, the most a caller must provide, so that
// AddressSanitizer catches a read that overruns it.
#include "WaveBuffer.h"
#include "WaveStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    keyloom::WaveStream stream;
    const RiffResult opened = stream.openRead(data, size);
    const std::size_t room = size > 44 ? size - 44 : 0;
    std::vector<std::uint8_t> samples(room);
    const keyloom::WaveBufferInfo info = keyloom::loadWaveBuffer(stream, samples.data());

    if (opened != RIFF_SUCCESS && opened != RIFF_FILE_ERROR) {
        std::abort();
    }
    // A refusal always names the check that failed, and only a refusal does.
    if ((opened == RIFF_SUCCESS) != (stream.readFault() == keyloom::WaveStream::ReadFault::None)) {
        std::abort();
    }
    // Frames never claim more bytes than the file holds after its header.
    const std::uint64_t frameBytes =
        static_cast<std::uint64_t>(info.frameCount) * info.channelCount * (info.bitsPerSample / 8);
    if (frameBytes > room || stream.mode() != keyloom::WaveStream::Mode::None) {
        std::abort();
    }
    return 0;
}
