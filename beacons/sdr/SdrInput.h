#pragma once
// The SDR as receivers' input: one device (SdrStream) shared by the receivers
// of the bands it covers, each taking its band's channel as an audio source.
//
// Settings, section "Properties" (SettingsKeys.h):
//   "SdrDevice"   SoapySDR arguments of the device ("driver=rtlsdr,serial=...");
//                 empty: the first device found
//   "SdrRate"     complex samples per second (default 2400000)
//   "SdrGain"     dB, or "auto" (the default): the device's automatic gain
//   "SdrPpm"      frequency correction in parts per million (default 0)
//   "SdrAntenna"  the device's antenna; empty: its default
//
// A band's receiver whose input is "SDR" gets an SdrChannelSource. It starts
// when the device delivers and its band lies inside the span; when the device
// stops delivering it stops by itself with the reason (the band says it), and
// the device is opened again and again until it delivers: the receiver's
// next try (retriesWhenFailed) starts the channel again.

#include "AudioSource.h"
#include "SdrStream.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <set>

namespace beacons {

class Clock;
class SettingsStore;

SdrSettings loadSdrSettings(const SettingsStore* store, int audioCentreHz);
void storeSdrSettings(SettingsStore& store, const SdrSettings& settings);

// One device streamed for every channel taken from it; audio and state come
// on the thread that made the hub.
class SdrHub : public QObject {
    Q_OBJECT
public:
    SdrHub(const SdrSettings& settings, Clock& clock, QObject* parent = nullptr);
    ~SdrHub() override;

    const SdrSettings& settings() const { return settings_; }
    const std::vector<int>& bands() const { return stream_->bands(); }
    double centreHz() const { return stream_->centreHz(); }
    bool delivering() const { return delivering_; }
    QString stateText() const { return stateText_; }

signals:
    void audio(int band, const QVector<float>& samples, qint64 firstUtcMs);
    void stateChanged(bool delivering, const QString& text);

private:
    SdrSettings settings_;
    std::unique_ptr<SdrStream> stream_;
    bool delivering_ = false;
    QString stateText_;
};

class SdrChannelSource final : public AudioSource {
    Q_OBJECT
public:
    SdrChannelSource(std::shared_ptr<SdrHub> hub, int band, QObject* parent = nullptr);
    ~SdrChannelSource() override;

    bool start() override;
    void stop() override;
    bool isRunning() const override { return running_; }
    QString description() const override;
    bool retriesWhenFailed() const override { return true; }

private:
    std::shared_ptr<SdrHub> hub_;
    int band_;
    bool running_ = false;
};

// Makes the sources of band inputs "SDR": channels of one hub, made from the
// store's SDR settings when first needed and kept while a channel of it is.
// audioCentre: the station's audio centre (Hz) now.
std::function<std::unique_ptr<AudioSource>(int band, const QString& choice, Clock&)>
sdrBandSources(SettingsStore* store, std::function<int()> audioCentre);

} // namespace beacons
