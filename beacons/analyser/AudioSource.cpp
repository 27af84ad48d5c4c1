#include "AudioSource.h"

#include "Pacer.h"

#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "SimulatedReceiver.h"
#include "SoundCardSource.h"
#include "WavFileSource.h"

#include <QAudioDevice>
#include <QMediaDevices>

#include <cstring>

namespace beacons {

const char* const kSimulatedReceiverChoice = "Simulated receiver";
const char* const kWavFileChoicePrefix = "WAV file:";
const char* const kLeftChannelPrefix = "Left channel:";
const char* const kRightChannelPrefix = "Right channel:";

AudioSource::AudioSource(QObject* parent) : QObject(parent) {}

AudioSource::~AudioSource() = default;

void AudioSource::setTunedFrequency(int32_t) {}

void AudioSource::setPathDelays(const std::array<double, kBeaconCount>&) {}

void AudioSource::deliver(const QVector<float>& samples, qint64 firstUtcMs) {
    delivered_ += static_cast<quint64>(samples.size());
    emit samplesReady(samples, firstUtcMs);
}

QStringList availableAudioInputs() {
    QStringList names;
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    for (const QAudioDevice& d : inputs)
        names << d.description();
    return names;
}

QString defaultAudioInput() {
    const QAudioDevice d = QMediaDevices::defaultAudioInput();
    return d.isNull() ? QString() : d.description();
}

QString storedAudioInput(const SettingsStore* store) {
    if (!store)
        return QString();
    return store->value(settings::kProperties, settings::kAudioInput);
}

void storeAudioInput(SettingsStore* store, const QString& choice) {
    if (!store)
        return;
    store->setValue(settings::kProperties, settings::kAudioInput, choice);
}

bool isSimulatedChoice(const QString& storedChoice) {
    return storedChoice.trimmed().compare(QString::fromLatin1(kSimulatedReceiverChoice),
                                          Qt::CaseInsensitive) == 0;
}

bool isWavFileChoice(const QString& storedChoice) {
    return storedChoice.trimmed().startsWith(QString::fromLatin1(kWavFileChoicePrefix),
                                             Qt::CaseInsensitive);
}

SoundCardChoice soundCardChoice(const QString& storedChoice) {
    const QString choice = storedChoice.trimmed();
    for (const auto& [prefix, channel] :
         {std::pair{kLeftChannelPrefix, int(SoundCardSource::kLeftChannel)},
          std::pair{kRightChannelPrefix, int(SoundCardSource::kRightChannel)}}) {
        const QString p = QString::fromLatin1(prefix);
        if (choice.startsWith(p, Qt::CaseInsensitive))
            return {choice.mid(p.size()).trimmed(), channel};
    }
    return {choice, SoundCardSource::kMixedChannels};
}

QString soundCardChoiceText(const QString& device, int channel) {
    if (channel == SoundCardSource::kLeftChannel)
        return QString::fromLatin1(kLeftChannelPrefix) + device;
    if (channel == SoundCardSource::kRightChannel)
        return QString::fromLatin1(kRightChannelPrefix) + device;
    return device;
}

std::unique_ptr<AudioSource> makeAudioSource(const QString& storedChoice, Clock& clock,
                                             std::optional<QStringList> availableInputs,
                                             const PacerFactory& pacers) {
    const QString choice = storedChoice.trimmed();
    auto pacer = [&pacers]() { return pacers ? pacers() : makeTimerPacer(); };
    if (isSimulatedChoice(choice))
        return std::make_unique<SimulatedReceiver>(clock, BeaconSignalModel::Options(), pacer());
    if (isWavFileChoice(choice))
        return std::make_unique<WavFileSource>(
            choice.mid(int(std::strlen(kWavFileChoicePrefix))).trimmed(), pacer());
    const QStringList inputs = availableInputs ? *availableInputs : availableAudioInputs();
    if (inputs.isEmpty())
        return std::make_unique<SimulatedReceiver>(clock, BeaconSignalModel::Options(), pacer());
    const SoundCardChoice card = soundCardChoice(choice);
    return std::make_unique<SoundCardSource>(card.device, card.channel);
}

} // namespace beacons
