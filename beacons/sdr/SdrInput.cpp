#include "SdrInput.h"

#include "BeaconTables.h"
#include "Clock.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"

#include <QDateTime>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>

#include <cmath>

namespace beacons {

SdrSettings loadSdrSettings(const SettingsStore* store, int audioCentreHz) {
    SdrSettings s;
    s.audioCentreHz = audioCentreHz;
    if (!store)
        return s;
    const auto text = [&](const QString& key) {
        return store->value(settings::kProperties, key).trimmed();
    };
    s.deviceArgs = text(settings::kSdrDevice).toStdString();
    bool ok = false;
    const double rate = text(settings::kSdrRate).toDouble(&ok);
    if (ok && rate > 0)
        s.rateHz = rate;
    const double gain = text(settings::kSdrGain).toDouble(&ok);
    if (ok)
        s.gainDb = gain;
    const double ppm = text(settings::kSdrPpm).toDouble(&ok);
    if (ok)
        s.ppm = ppm;
    s.antenna = text(settings::kSdrAntenna).toStdString();
    return s;
}

void storeSdrSettings(SettingsStore& store, const SdrSettings& s) {
    store.setValue(settings::kProperties, settings::kSdrDevice,
                   QString::fromStdString(s.deviceArgs));
    store.setValue(settings::kProperties, settings::kSdrRate, QString::number(s.rateHz, 'f', 0));
    store.setValue(settings::kProperties, settings::kSdrGain,
                   std::isnan(s.gainDb) ? QStringLiteral("auto") : QString::number(s.gainDb));
    store.setValue(settings::kProperties, settings::kSdrPpm, QString::number(s.ppm));
    store.setValue(settings::kProperties, settings::kSdrAntenna, QString::fromStdString(s.antenna));
}

SdrHub::SdrHub(const SdrSettings& settings, Clock& clock, QObject* parent)
    : QObject(parent), settings_(settings), stateText_(QStringLiteral("opening")) {
    QPointer<SdrHub> self(this);
    stream_ = std::make_unique<SdrStream>(
        settings_, [&clock] { return clock.now().toMSecsSinceEpoch(); },
        [self](int band, std::vector<float> samples, std::int64_t firstUtcMs) {
            QVector<float> block(samples.begin(), samples.end());
            QMetaObject::invokeMethod(
                self.data(),
                [self, band, block, firstUtcMs] {
                    if (self)
                        emit self->audio(band, block, firstUtcMs);
                },
                Qt::QueuedConnection);
        },
        [self](bool delivering, const std::string& text) {
            const QString said = QString::fromStdString(text);
            QMetaObject::invokeMethod(
                self.data(),
                [self, delivering, said] {
                    if (!self)
                        return;
                    self->delivering_ = delivering;
                    self->stateText_ = said;
                    emit self->stateChanged(delivering, said);
                },
                Qt::QueuedConnection);
        });
    stream_->start();
}

SdrHub::~SdrHub() {
    stream_->stop();
}

SdrChannelSource::SdrChannelSource(std::shared_ptr<SdrHub> hub, int band, QObject* parent)
    : AudioSource(parent), hub_(std::move(hub)), band_(band) {
    connect(hub_.get(), &SdrHub::audio, this,
            [this](int band, const QVector<float>& samples, qint64 firstUtcMs) {
                if (running_ && band == band_)
                    deliver(samples, firstUtcMs);
            });
    connect(hub_.get(), &SdrHub::stateChanged, this, [this](bool delivering, const QString& text) {
        if (running_ && !delivering) {
            running_ = false;
            emit stoppedByItself(QStringLiteral("the SDR %1").arg(text));
        }
    });
}

SdrChannelSource::~SdrChannelSource() = default;

bool SdrChannelSource::start() {
    const std::vector<int>& bands = hub_->bands();
    if (std::find(bands.begin(), bands.end(), band_) == bands.end()) {
        setErrorString(QStringLiteral("The SDR's span (%1 MS/s around %2 MHz) does not hold %3")
                           .arg(hub_->settings().rateHz / 1e6, 0, 'f', 3)
                           .arg(hub_->centreHz() / 1e6, 0, 'f', 3)
                           .arg(bandTabCaption(int16_t(band_))));
        return false;
    }
    if (!hub_->delivering()) {
        // The band is said where this is shown (its tab, the status strip).
        setErrorString(QStringLiteral("SDR: %1").arg(hub_->stateText()));
        return false;
    }
    running_ = true;
    return true;
}

void SdrChannelSource::stop() {
    running_ = false;
}

QString SdrChannelSource::description() const {
    return QStringLiteral("SDR channel, %1").arg(bandTabCaption(int16_t(band_)));
}

std::function<std::unique_ptr<AudioSource>(int band, const QString& choice, Clock&)>
sdrBandSources(SettingsStore* store, std::function<int()> audioCentre) {
    auto shared = std::make_shared<std::weak_ptr<SdrHub>>();
    return [store, audioCentre, shared](int band, const QString& choice,
                                        Clock& clock) -> std::unique_ptr<AudioSource> {
        if (choice.trimmed().compare(QStringLiteral("SDR"), Qt::CaseInsensitive) != 0)
            return nullptr;
        std::shared_ptr<SdrHub> hub = shared->lock();
        const SdrSettings wanted = loadSdrSettings(store, audioCentre ? audioCentre() : 800);
        const auto same = [&](const SdrSettings& a) {
            return a.deviceArgs == wanted.deviceArgs && a.rateHz == wanted.rateHz &&
                   a.antenna == wanted.antenna && a.ppm == wanted.ppm &&
                   a.audioCentreHz == wanted.audioCentreHz &&
                   (a.gainDb == wanted.gainDb ||
                    (std::isnan(a.gainDb) && std::isnan(wanted.gainDb)));
        };
        if (!hub || !same(hub->settings())) {
            hub = std::make_shared<SdrHub>(wanted, clock);
            *shared = hub;
        }
        return std::make_unique<SdrChannelSource>(hub, band);
    };
}

} // namespace beacons
