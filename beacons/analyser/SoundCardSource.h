#pragma once
// The sound card as an audio source, through Qt Multimedia's QAudioSource in
// push mode: the device's QIODevice signals readyRead on the UI thread and
// the handler only reads what is there, so the UI thread never waits.
//
// Device: the audio input whose description equals the chosen name (exact
// match first, then ignoring case); an empty name means the system's default
// input. Format: 8000 Hz mono 16-bit when the device accepts it. Otherwise
// the device's own rate (its preferred format), mono when it can, else its
// channels mixed down, 16-bit integer, 32-bit float, 32-bit integer or 8-bit
// samples, whichever it offers first; the samples are then converted to
// 8000 Hz by Resampler (windowed-sinc polyphase low-pass, no sample dropping).
//
// Channel: the device's channels mixed (the default), or one of them alone,
// so that the left and the right channel of a stereo input can be two
// receivers; then the device is opened with at least two channels.

#include "AudioSource.h"
#include "Resampler.h"

#include <QAudio>
#include <QAudioDevice>
#include <QAudioFormat>
#include <QByteArray>
#include <QIODevice>
#include <QPointer>

#include <memory>

class QAudioSource;
class QIODevice;

namespace beacons {

class SoundCardSource : public AudioSource {
    Q_OBJECT
public:
    static constexpr int kMixedChannels = -1;
    static constexpr int kLeftChannel = 0;
    static constexpr int kRightChannel = 1;

    // deviceName: the input's description; empty for the system's default.
    // channel: kMixedChannels, kLeftChannel or kRightChannel.
    explicit SoundCardSource(const QString& deviceName, int channel = kMixedChannels,
                             QObject* parent = nullptr);
    ~SoundCardSource() override;

    bool start() override;
    void stop() override;
    bool isRunning() const override { return running_; }
    QString description() const override;
    // The device's own name once opened; before that the chosen name (empty
    // for the system's default input).
    QString name() const override;
    // Whether the device capture runs on (or, before start, the chosen one) is
    // still among the machine's audio inputs.
    bool isDevicePresent() const;

    QString deviceName() const { return deviceName_; }
    int channel() const { return channel_; }
    // Captures at this rate instead of asking for 8000 Hz first (0: ask for
    // 8000 Hz first). Lets a test drive the resampling path on a real device.
    void setCaptureRate(int hz) { captureRate_ = hz; }
    // The format capture runs with (valid while running).
    QAudioFormat captureFormat() const { return format_; }
    // Size of the blocks QAudioSource delivered, for diagnostics.
    qint64 readyReadCount() const { return readyReads_; }

    // The input of that description (empty: the default); null when absent.
    static QAudioDevice findDevice(const QString& name);
    // The format capture would use on a device (see above); channels: the
    // fewest the format must have (1, or 2 for one channel of a stereo input).
    static QAudioFormat chooseFormat(const QAudioDevice& device, int captureRate, int channels = 1);

private:
    void onReadyRead();
    void onStateChanged(QAudio::State state);

    QString deviceName_;
    int channel_ = kMixedChannels;
    QString openedDescription_;
    int captureRate_ = 0;
    QAudioFormat format_;
    std::unique_ptr<QAudioSource> audio_;
    // The audio stream's device belongs to the QAudioSource, which deletes it
    // when the sound server goes away: watched, never left dangling.
    QPointer<QIODevice> io_;
    std::unique_ptr<Resampler> resampler_;
    QByteArray pending_; // bytes of an incomplete frame
    std::vector<float> mono_;
    std::vector<float> converted_;
    qint64 readyReads_ = 0;
    bool running_ = false;
};

} // namespace beacons
