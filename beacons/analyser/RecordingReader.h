#pragma once
// A recording read a block at a time for analysis: mono audio at 8000
// samples/s in blocks of one second, each with the UTC time of its first
// sample. Analysis keeps only what the detector needs from the blocks, so a
// recording of any length is analysed in the same memory, and one that is
// still arriving (through a pipe) is analysed as it comes.
//
// A WAV file or stream (WavRecordingReader, Recording.h) is one kind of
// recording; any other kind gives its audio through the same two calls. The
// times say where the audio lies: a recording with a gap (a capture stopped
// and started again) gives blocks whose times jump over it, which the
// detector takes as the end of one stretch and the start of the next. Times
// never go back.

#include "SpectrumBins.h"

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <vector>

namespace beacons {

struct AudioBlock {
    // kAnalyserSampleRateHz (8000 Hz), mono, nominally -1..1;
    // RecordingReader::kBlockSamples of them but in a recording's last block.
    std::vector<float> samples;
    qint64 firstSampleUtcMs = 0; // when samples[0] was heard, ms since 1970 UTC
};

class RecordingReader {
public:
    // One second at 8000 Hz: blocks of one stretch start whole milliseconds
    // apart, so their times are exact.
    static constexpr std::size_t kBlockSamples = std::size_t(kAnalyserSampleRateHz);

    virtual ~RecordingReader() = default;

    // The next block: true and block filled; false at the end of the
    // recording, or when it cannot be read further (error() then says why).
    virtual bool next(AudioBlock& block) = 0;
    // Empty while the recording reads well; otherwise one sentence naming the
    // recording and what is wrong with it.
    virtual QString error() const = 0;
};

} // namespace beacons
