#pragma once
// I/Q recordings of a wideband receiver, read a block at a time: memory does
// not grow with the recording's length. Three kinds:
//
//   SigMF    a metadata file NAME.sigmf-meta (JSON) beside its samples
//            NAME.sigmf-data; either name may be given. Read from the
//            metadata:
//              global.core:datatype     ci8, cu8, ci16_le or cf32_le
//              global.core:sample_rate  complex samples per second
//              global.core:num_channels 1 when present
//              captures[0].core:frequency  the RF frequency at 0 Hz of the I/Q
//              captures[0].core:datetime   when the first sample was taken
//                                          (UTC, "2026-01-01T12:00:00.25Z";
//                                          any digits of a second's fraction)
//              captures[0].core:sample_start  0 when present
//            Later captures must keep the frequency (the receiver was not
//            retuned during the recording).
//   WAV      a two-channel WAV file (I left, Q right): 8-bit unsigned,
//            16-bit signed or 32-bit float samples, at the file's rate;
//            the centre frequency comes from the command line. Chunks are
//            found as the project's WAV reader finds them.
//   raw      interleaved I, Q with nothing else: cs8 (signed bytes), cs16
//            (signed 16-bit little-endian) or cf32 (32-bit float
//            little-endian); rate and centre from the command line.
//
// Samples come out as complex floats scaled to +-1 (integers divided by 128
// or 32768). Only regular files are read: their length says before reading
// whether the recording holds one slot.

#include <QString>
#include <QtGlobal>

#include <complex>
#include <cstdio>
#include <memory>
#include <vector>

namespace keyloom {
class WaveStream;
}

namespace beacons {

enum class IqSampleFormat { Cs8, Cu8, Cs16, Cf32 };

// "cs8", "cs16", "cf32" as the command line names them; false for others.
bool iqFormatFromName(const QString& name, IqSampleFormat* format);

struct IqRecordingInfo {
    double rateHz = 0.0;
    double centreHz = 0.0;
    IqSampleFormat format = IqSampleFormat::Cs16;
    bool hasStart = false; // the metadata said when it began
    qint64 startUtcMs = 0;
    qint64 frames = 0; // complex samples in the recording
    QString dataPath;  // the file holding the samples
};

class IqRecordingReader {
public:
    virtual ~IqRecordingReader() = default;
    const IqRecordingInfo& info() const { return info_; }
    // Empty while the recording reads well; otherwise one sentence naming the
    // file and what is wrong.
    QString error() const { return error_; }
    // Up to maxFrames next samples into out (resized to what was read);
    // false at the end or on an error (error() then says so).
    virtual bool read(std::vector<std::complex<float>>& out, std::size_t maxFrames) = 0;

protected:
    IqRecordingInfo info_;
    QString error_;
};

// Whether path names a SigMF recording (either of its two files).
bool isSigMfPath(const QString& path);

// Each opens the recording and reads its header; nullptr with *error set when
// it is refused.
std::unique_ptr<IqRecordingReader> openSigMf(const QString& path, QString* error);
std::unique_ptr<IqRecordingReader> openWavIq(const QString& path, double centreHz, QString* error);
std::unique_ptr<IqRecordingReader> openRawIq(const QString& path, double centreHz, double rateHz,
                                             IqSampleFormat format, QString* error);

} // namespace beacons
