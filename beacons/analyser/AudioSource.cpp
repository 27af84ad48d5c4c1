#include "AudioSource.h"

#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "SimulatedReceiver.h"
#include "SoundCardSource.h"
#include "WavFileSource.h"

#include <QAudioDevice>
#include <QMediaDevices>

namespace beacons {

const char* const kSimulatedReceiverChoice = "Simulated receiver";
const char* const kWavFileChoicePrefix = "WAV file:";

AudioSource::AudioSource(QObject* parent) : QObject(parent) {}

AudioSource::~AudioSource() = default;

void AudioSource::setTunedFrequency(int32_t) {}

void AudioSource::deliver(const QVector<float>& samples) {
    delivered_ += static_cast<quint64>(samples.size());
    emit samplesReady(samples);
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

std::unique_ptr<AudioSource> makeAudioSource(const QString& storedChoice, Clock& clock,
                                             std::optional<QStringList> availableInputs) {
    const QString choice = storedChoice.trimmed();
    if (choice.compare(QString::fromLatin1(kSimulatedReceiverChoice), Qt::CaseInsensitive) == 0)
        return std::make_unique<SimulatedReceiver>(clock);
    const QString wavPrefix = QString::fromLatin1(kWavFileChoicePrefix);
    if (choice.startsWith(wavPrefix, Qt::CaseInsensitive))
        return std::make_unique<WavFileSource>(choice.mid(wavPrefix.size()).trimmed());
    const QStringList inputs = availableInputs ? *availableInputs : availableAudioInputs();
    if (inputs.isEmpty())
        return std::make_unique<SimulatedReceiver>(clock);
    return std::make_unique<SoundCardSource>(choice);
}

} // namespace beacons
