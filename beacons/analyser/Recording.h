#pragma once
// Recordings on disk: WAV files read through the signal library's reader
// (keyloom::WaveStream, the one WAV parser of the project) and turned into
// the analyser's audio, 8000 Hz mono.
//
// What is read. The reader takes the plain layout every simple recorder
// writes, which is also the layout the signal library writes:
//
//   offset size  field
//        0    4  "RIFF" (not examined)
//        4    4  RIFF size (not examined)
//        8    4  "WAVE"
//       12    4  "fmt "
//       16    4  format chunk size: must be 16
//       20    2  format tag: 1 integer PCM, or 3 IEEE float
//       22    2  channel count: 1 or 2 (stereo is mixed to mono by averaging)
//       24    4  sample rate, Hz: 1000 to 384000 (resampled to 8000 Hz)
//       28    4  byte rate: channels x rate x bits / 8
//       32    2  block align: channels x bits / 8
//       34    2  bits per sample: 8 (unsigned), 16, 24 or 32 (signed) for PCM;
//                32 for float
//       36    4  "data"
//       40    4  data size: the sample bytes, when it is above 0 and no more
//                than the file holds after offset 44; otherwise the samples
//                run to the end of the file (a recording never closed)
//       44       the samples, little-endian, channels interleaved
//
// Anything else is refused with a text saying why: other chunks before the
// samples (LIST, fact, ...), a longer format chunk (WAVE_FORMAT_EXTENSIBLE,
// 18-byte float headers), more than two channels, compressed formats. Bytes
// after the data size (a trailing LIST chunk) are left alone.

#include "SpectrumBins.h"

#include <QByteArray>
#include <QString>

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

// Longest recording read, seconds: 4 hours at 8000 Hz are 115.2 million samples
// (461 MB of floats), the most a desktop should be asked to hold at once.
constexpr int kMaxRecordingSeconds = 4 * 3600;

// Reads the WAV file at path and converts it to 8000 Hz mono: any rate through
// Resampler (its filter's delay flushed with silence so the end is heard),
// stereo mixed by averaging. The file is read in blocks, so only the result
// is held in memory. A file with no samples, or longer than
// kMaxRecordingSeconds, is refused.
Recording readRecording(const QString& path);

} // namespace beacons
