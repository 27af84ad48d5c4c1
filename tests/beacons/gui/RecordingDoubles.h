#pragma once
// Test doubles for the main window: a receiver and a settings store that write
// every call into one shared log, so tests can check the order.

#include "AudioSource.h"
#include "Receiver.h"
#include "SettingsStore.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace beacons::test {

class RecordingStore : public MemorySettingsStore {
public:
    explicit RecordingStore(QStringList* log = nullptr) : log_(log) {}
    void setValue(const QString& section, const QString& key, const QString& value) override {
        if (log_)
            *log_ << QStringLiteral("store %1=%2").arg(key, value);
        MemorySettingsStore::setValue(section, key, value);
    }
    void setLog(QStringList* log) { log_ = log; }

private:
    QStringList* log_;
};

// A real-looking input that delivers nothing: the window treats its (absent)
// signals as real reception.
class SilentInput : public AudioSource {
public:
    bool start() override { return running_ = true; }
    void stop() override { running_ = false; }
    bool isRunning() const override { return running_; }
    QString description() const override { return QStringLiteral("test input"); }

private:
    bool running_ = false;
};

class RecordingReceiver : public Receiver {
public:
    RecordingReceiver(QStringList* log, Clock& clock) : Receiver(nullptr, clock), log_(log) {
        setAudioSource(std::make_unique<SilentInput>());
    }

    bool SetFFTMode(int32_t a, int32_t b, int32_t c) override {
        *log_ << QStringLiteral("SetFFTMode %1 %2 %3").arg(a).arg(b).arg(c);
        return true;
    }
    bool StartSoundCard(int32_t device, int32_t channels) override {
        *log_ << QStringLiteral("StartSoundCard %1 %2").arg(device).arg(channels);
        return Receiver::StartSoundCard(device, channels); // the silent input: no audio
    }
    void StopSoundCard() override {
        *log_ << QStringLiteral("StopSoundCard");
        Receiver::StopSoundCard();
    }
    void setAFCLimit(int32_t hz) override { *log_ << QStringLiteral("AFCLimit %1").arg(hz); }
    void setRXSearchRange(int32_t hz) override {
        *log_ << QStringLiteral("RXSearchRange %1").arg(hz);
    }
    void setAnalyzerCenterFreq(int32_t hz) override {
        *log_ << QStringLiteral("AnalyzerCenterFreq %1").arg(hz);
        centre_ = hz;
    }
    int32_t AnalyzerCenterFreq() const override { return centre_; }
    void setReceiverFrequency(int32_t hz) override { *log_ << QStringLiteral("tuned %1").arg(hz); }
    bool GetSpectrumBins(int32_t* bins, int32_t lower, int32_t upper) const override {
        for (int32_t i = std::max(lower, 0); i <= std::min(upper, 1024); ++i)
            bins[i] = spectrum[i];
        return true;
    }

    int32_t spectrum[kBinCount] = {};

private:
    QStringList* log_;
    int32_t centre_ = 800;
};

// What a test environment's makeReceiver gives: a recording receiver, kept
// in *made for the test to reach.
inline std::function<std::unique_ptr<Receiver>(SettingsStore&, Clock&)>
recordingReceivers(QStringList* log, RecordingReceiver** made = nullptr) {
    return [log, made](SettingsStore&, Clock& clock) -> std::unique_ptr<Receiver> {
        auto receiver = std::make_unique<RecordingReceiver>(log, clock);
        if (made)
            *made = receiver.get();
        return receiver;
    };
}

} // namespace beacons::test
