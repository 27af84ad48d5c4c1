#pragma once
// Recordings: WAV files and streams read through the signal library's reader
// (keyloom::WaveStream, the one WAV parser of the project, in its
// chunk-walking layout) and turned into the analyser's audio, 8000 Hz mono.
//
// What is read. A RIFF WAVE file as recorders, editors and sox write it
// (all numbers little-endian):
//
//   offset size  field
//        0    4  "RIFF" (an "RF64" file, over 4 GB, is refused)
//        4    4  RIFF size (not examined: 0 in a recording never closed)
//        8    4  "WAVE"
//       12       chunks, each: identifier (4), body size n (4), body (n),
//                and a pad byte when n is odd
//
// The "fmt " and "data" chunks are found wherever they are, in either
// order; every other chunk (LIST, fact, PEAK, JUNK, bext, cue, ...) is
// skipped, and those after both are never looked at. Format chunk body, 16,
// 18 or 40 bytes (any size from 16 is taken; the bytes past those below are
// not examined):
//
//   offset size  field
//        0    2  format tag: 1 integer PCM, 3 IEEE float, or 0xFFFE
//                (WAVE_FORMAT_EXTENSIBLE, 40 bytes at least)
//        2    2  channel count: 1 or 2 (stereo is mixed to mono by averaging)
//        4    4  sample rate, Hz: 1000 to 384000 (resampled to 8000 Hz)
//        8    4  byte rate: channels x rate x bits / 8
//       12    2  block align: channels x bits / 8
//       14    2  bits per sample: 8 (unsigned), 16, 24 or 32 (signed) for
//                PCM; 32 for float
//       16    2  extension size (18- and 40-byte bodies)
//       18    2  valid bits per sample (extensible; samples are read at their
//                full width, where the valid bits sit at the top)
//       20    4  channel mask (extensible; not examined)
//       24   16  sub-format GUID (extensible): 00000001-0000-0010-8000-
//                00aa00389b71 for PCM or 00000003-... for float; the format
//                is then read as if its tag were 1 or 3
//
// The data chunk's body holds the samples, channels interleaved: its size
// in bytes, or everything to the end of the file when the size is 0 or runs
// past the end (a recording never closed).
//
// Anything else is refused with a text saying why: more than two channels,
// compressed formats and other sub-formats, other widths, a chunk before the
// samples that runs past the end of the file, no format or no data chunk.

#include "RecordingReader.h"
#include "SpectrumBins.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace beacons {

// A WAV file's samples mixed to mono at the file's own rate.
struct WavAudio {
    int sampleRate = 0;    // Hz
    int channels = 0;      // 1 or 2
    int bitsPerSample = 0; // 8, 16, 24 or 32
    bool isFloat = false;
    std::vector<float> mono; // nominally -1..1, at sampleRate
};

// Reads a WAV file (rules above); false and *error set when it cannot.
bool readWavFile(const QString& path, WavAudio* out, QString* error);
// The same on a file's bytes held in memory.
bool parseWav(const QByteArray& bytes, WavAudio* out, QString* error);

// A WAV recording read a block at a time (RecordingReader.h), converted to
// 8000 Hz mono as readRecording() converts it, from any of:
//   - a regular file, read through the signal library's reader by the rules
//     above, to the end of its samples;
//   - a pipe, a device, or "-" (standard input): read as a stream, once, from
//     front to back. The chunks before the samples are gathered (at most
//     kMaxStreamHeaderBytes of them) and judged by the same reader and rules;
//     the format chunk must come before the samples, which then run to the
//     data size or to the end of the stream, whichever comes first (a size of
//     0 means to the end: what writers put there when they cannot know).
// Memory does not grow with the length: only a block and the converter's state
// are held. A file holds at most what its header can count (4 GB of samples,
// about 74 hours of 16-bit mono at 8000 Hz); a stream read to its end has no
// limit.
class WavRecordingReader final : public RecordingReader {
public:
    // Chunks before the samples gathered from a stream, bytes.
    static constexpr int kMaxStreamHeaderBytes = 16 * 1024 * 1024;

    // path: as above; startUtcMs: when the first sample was heard (ms since
    // 1970 UTC), which the block times count from.
    WavRecordingReader(QString path, qint64 startUtcMs);
    ~WavRecordingReader() override;

    // Opens the recording and reads its header. A pipe with no writer yet,
    // or a stream with nothing to read yet, is waited for; waiting is called
    // once before that wait. false and error() when the recording is refused.
    bool open(const std::function<void()>& waiting = {});

    bool next(AudioBlock& block) override;
    QString error() const override;

    // What open() found: the file's rate (Hz), channels (1 or 2), width
    // (bits) and whether its samples are floating-point.
    int fileRate() const;
    int channels() const;
    int bitsPerSample() const;
    bool isFloat() const;
    // Sample frames at the file's rate, when known before reading (a regular
    // file); -1 for a stream, read to its end.
    qint64 frames() const;
    // The name the recording is given in messages: its path, or "standard
    // input" for "-".
    QString displayName() const;

private:
    struct Reading;
    std::unique_ptr<Reading> d_;
};

// A recording read whole and converted for the analyser.
struct Recording {
    std::vector<float> samples; // kAnalyserSampleRateHz (8000 Hz), mono, nominally -1..1
    int fileRate = 0;           // the file's sample rate, Hz
    int channels = 0;           // the file's channels, 1 or 2
    int bitsPerSample = 0;
    bool isFloat = false;
    // Empty when the file was read; otherwise one sentence naming the file and
    // what is wrong, e.g. "/data/rec.wav: it has 6 channels; only mono and
    // stereo files are read".
    QString error;

    bool ok() const { return error.isEmpty(); }
    // Length in seconds at 8000 Hz.
    double seconds() const { return double(samples.size()) / kAnalyserSampleRateHz; }
};

// Longest recording read whole, seconds: 4 hours at 8000 Hz are 115.2 million
// samples (461 MB of floats), the most a desktop should be asked to hold at
// once. Analysis reads block by block (WavRecordingReader) and has no limit.
constexpr int kMaxRecordingSeconds = 4 * 3600;

// Reads the WAV file at path whole and converts it to 8000 Hz mono, through
// WavRecordingReader: any rate through Resampler (its filter's delay flushed
// with silence so the end is heard), stereo mixed by averaging. For playing
// a recording in the window, which holds all of it. A file with no samples,
// or longer than kMaxRecordingSeconds, is refused before its samples are read;
// so is a pipe or a device, which is not waited for.
Recording readRecording(const QString& path);

} // namespace beacons
