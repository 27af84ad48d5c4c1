#pragma once
// A WAV file played in real time as an audio source, for tests and for
// re-analysing a recording.
//
// The file is read whole at start() by readRecording (Recording.h: PCM or
// float WAV files as recorders, editors and sox write them, mono or stereo,
// 1000 to 384000 Hz, converted to 8000 Hz mono); what it refuses, start()
// refuses with the same text.
//
// Pacing: every kPacedTickMs a Pacer has it deliver the samples due since start by
// the pacer's monotonic time. At the end of the file the playback loops back to its
// start (the default: the component keeps running and the scheduler keeps
// getting events), or, with setLooping(false), stops and emits
// stoppedByItself("end of file").

#include "AudioSource.h"
#include "Pacer.h"
#include "Recording.h"

#include <memory>

#include <vector>

namespace beacons {

class WavFileSource : public AudioSource {
    Q_OBJECT
public:
    // pacer: what paces the playback; none gives a TimerPacer.
    explicit WavFileSource(const QString& path, std::unique_ptr<Pacer> pacer = {},
                           QObject* parent = nullptr);
    ~WavFileSource() override;

    bool start() override;
    void stop() override;
    bool isRunning() const override { return running_; }
    QString description() const override;
    // Played now, so its reports bear the time of playing: kept apart from
    // reception.
    ReportSource kind() const override { return ReportSource::Playback; }
    QString name() const override { return path_; }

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
    std::unique_ptr<Pacer> pacer_;
    qint64 delivered_ = 0; // samples since start()
    std::size_t position_ = 0;
};

} // namespace beacons
