#pragma once
// Where a receiver's audio comes from. Every source delivers blocks of 8000 Hz
// mono samples (nominally -1..1) through samplesReady, on the thread that owns
// it (the UI thread), in real time or as fast as it is paced.
//
// The choice of source is kept as text under key "AudioInput" in section
// "Properties" of the settings store:
//   ""                      the system's default audio input (the default);
//   "Simulated receiver"    the simulated receiver (SimulatedReceiver);
//   "WAV file:<path>"       a WAV file played in real time (WavFileSource);
//   "Left channel:<name>"   the left channel alone of the audio input of that
//   "Right channel:<name>"  name (or the default input: empty name), and the
//                           right: two receivers on one stereo input;
//   anything else           the audio input of that name (its description as
//                           Qt Multimedia lists it; SoundCardSource).

#include "SlotReport.h"

#include "BeaconTables.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace beacons {

class Clock;
class SettingsStore;
using PacerFactory = std::function<std::unique_ptr<class Pacer>()>;

class AudioSource : public QObject {
    Q_OBJECT
public:
    explicit AudioSource(QObject* parent = nullptr);
    ~AudioSource() override;

    // Starts delivering samples; false (and errorString set) when it cannot.
    virtual bool start() = 0;
    // Stops delivering; nothing more is emitted after it returns.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // Human-readable name of the input, e.g. "Simulated receiver".
    virtual QString description() const = 0;
    // True only for the simulated receiver: its signals are not real.
    virtual bool isSimulated() const { return false; }
    // The kind of input, as a detection report records it.
    virtual ReportSource kind() const {
        return isSimulated() ? ReportSource::Simulated : ReportSource::SoundCard;
    }
    // The input's own name as a report keeps it: the sound card's name, the
    // recording's path, "Simulated receiver".
    virtual QString name() const { return description(); }
    // The frequency the receiver is tuned to (Hz). Only the simulated
    // receiver listens; real inputs hear whatever the radio delivers.
    virtual void setTunedFrequency(int32_t hz);
    // How long each beacon's signal takes to reach the station (seconds, per
    // beacon 0..17). Only the simulated receiver listens.
    virtual void setPathDelays(const std::array<double, kBeaconCount>& seconds);

    // Whether a receiver whose start of this source failed, or which stopped by
    // itself, should try it again from time to time: a source that waits for
    // a device it opens again by itself (the SDR's channels). Sound cards are
    // tried again when the machine's list of audio inputs changes.
    virtual bool retriesWhenFailed() const { return false; }

    QString errorString() const { return error_; }
    // Samples delivered since construction.
    quint64 samplesDelivered() const { return delivered_; }

    // A block's time when the source does not know it: the block has just
    // arrived, so its last sample was heard about now.
    static constexpr qint64 kArrivedNow = -1;

signals:
    // firstUtcMs: when the first sample was heard, ms since 1970 UTC by the
    // program's clock, or kArrivedNow.
    void samplesReady(const QVector<float>& samples, qint64 firstUtcMs);
    // The source stopped on its own (device lost, end of a non-looping file).
    void stoppedByItself(const QString& reason);

protected:
    void setErrorString(const QString& text) { error_ = text; }
    // Counts and emits a block (its time, when the source knows it).
    void deliver(const QVector<float>& samples, qint64 firstUtcMs = kArrivedNow);

private:
    QString error_;
    quint64 delivered_ = 0;
};

// Stored choice texts (see above).
extern const char* const kSimulatedReceiverChoice; // "Simulated receiver"
extern const char* const kWavFileChoicePrefix;     // "WAV file:"
extern const char* const kLeftChannelPrefix;       // "Left channel:"
extern const char* const kRightChannelPrefix;      // "Right channel:"

// Whether a stored choice names the simulated receiver, or a WAV file.
bool isSimulatedChoice(const QString& storedChoice);
bool isWavFileChoice(const QString& storedChoice);
// The sound card a choice names and the channel it takes
// (SoundCardSource::kMixedChannels, kLeftChannel, kRightChannel).
struct SoundCardChoice {
    QString device; // empty: the system's default input
    int channel = -1;
};
SoundCardChoice soundCardChoice(const QString& storedChoice);
// The choice text for one channel of a device (or all of them mixed).
QString soundCardChoiceText(const QString& device, int channel);

// Descriptions of the audio inputs Qt Multimedia lists now.
QStringList availableAudioInputs();
// Description of the system's default audio input; empty when there is none.
QString defaultAudioInput();

// The stored choice ("" when no store or no value) and storing one.
QString storedAudioInput(const SettingsStore* store);
void storeAudioInput(SettingsStore* store, const QString& choice);

// Makes the source for a stored choice. When the machine has no audio input
// at all (availableInputs empty; queried from Qt Multimedia when not given),
// a sound-card choice gives the simulated receiver (the spectrum component
// then knows the chosen input is missing: the choice is not the simulated
// receiver's). A named input that is missing while others exist gives a
// SoundCardSource whose start() fails. The clock must outlive the source.
// pacers: makes the pacers of the simulated receiver and of a played file;
// none gives TimerPacers.
std::unique_ptr<AudioSource> makeAudioSource(const QString& storedChoice, Clock& clock,
                                             std::optional<QStringList> availableInputs = {},
                                             const PacerFactory& pacers = {});

} // namespace beacons
