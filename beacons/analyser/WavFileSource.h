#pragma once
// A WAV file played in real time as an audio source, for tests and for
// re-analysing a recording.
//
// Accepted: RIFF WAVE, PCM (format 1, or WAVE_FORMAT_EXTENSIBLE with the PCM
// sub-format) with 8, 16, 24 or 32 bits, or IEEE float (format 3) with 32
// bits; any number of channels (mixed down to mono by averaging) and any
// sample rate from 1000 to 384000 Hz (converted to 8000 Hz by Resampler).
// The whole file is read and converted at start(); files over 512 MiB are
// refused.
//
// Pacing: a QTimer every kTickMs delivers the samples due since start by a
// monotonic timer. At the end of the file the playback loops back to its
// start (the default: the component keeps running and the scheduler keeps
// getting events), or, with setLooping(false), stops and emits
// stoppedByItself("end of file").

#include "AudioSource.h"

#include <QElapsedTimer>
#include <QTimer>

#include <vector>

namespace beacons {

struct WavAudio {
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    bool isFloat = false;
    std::vector<float> mono; // mixed down, at sampleRate
};

// Reads a WAV file; false and *error set when it cannot.
bool readWavFile(const QString& path, WavAudio* out, QString* error);
// Parses WAV bytes (same rules).
bool parseWav(const QByteArray& bytes, WavAudio* out, QString* error);

class WavFileSource : public AudioSource {
    Q_OBJECT
public:
    static constexpr int kTickMs = 100;

    explicit WavFileSource(const QString& path, QObject* parent = nullptr);
    ~WavFileSource() override;

    bool start() override;
    void stop() override;
    bool isRunning() const override { return running_; }
    QString description() const override;

    QString path() const { return path_; }
    void setLooping(bool on) { looping_ = on; }
    bool isLooping() const { return looping_; }
    // The file's audio at 8000 Hz (empty until loaded).
    const std::vector<float>& samples() const { return samples_; }
    // Reads and converts the file; start() calls it when needed.
    bool load();

private:
    void tick();

    QString path_;
    std::vector<float> samples_;
    bool loaded_ = false;
    bool looping_ = true;
    bool running_ = false;
    QTimer timer_;
    QElapsedTimer elapsed_;
    qint64 delivered_ = 0; // samples since start()
    std::size_t position_ = 0;
};

} // namespace beacons
