#pragma once
// The simulated receiver: an audio source that hears, by the clock, what a
// receiver tuned to tunedFrequency() would hear of the beacon network
// (BeaconSignalModel). A QTimer paces it: every kTickMs it generates the
// samples due since the last tick by a monotonic timer (QElapsedTimer), and
// places them in the beacon schedule by one reading of the Clock: the block
// ends at clock.now(). So a SettableClock in a test fixes what is heard.

#include "AudioSource.h"
#include "BeaconSignalModel.h"

#include <QElapsedTimer>
#include <QTimer>

namespace beacons {

class SimulatedReceiver : public AudioSource {
    Q_OBJECT
public:
    static constexpr int kTickMs = 100;
    // What the program tunes to first: 14.100 MHz less the default analyser
    // centre of 800 Hz. Used until setTunedFrequency is called.
    static constexpr int32_t kDefaultTunedHz = 14100000 - 800;
    // At most this much audio is made up after the UI thread was busy; the
    // rest is skipped.
    static constexpr int kMaxCatchUpSamples = 16000;

    explicit SimulatedReceiver(Clock& clock,
                               BeaconSignalModel::Options options = BeaconSignalModel::Options(),
                               QObject* parent = nullptr);
    ~SimulatedReceiver() override;

    bool start() override;
    void stop() override;
    bool isRunning() const override { return running_; }
    QString description() const override;
    bool isSimulated() const override { return true; }
    void setTunedFrequency(int32_t hz) override { tunedHz_ = hz; }
    void setPathDelays(const std::array<double, kBeaconCount>& seconds) override {
        model_.setPathDelays(seconds);
    }
    int32_t tunedFrequency() const { return tunedHz_; }

    BeaconSignalModel& model() { return model_; }

private:
    void tick();

    Clock& clock_;
    BeaconSignalModel model_;
    QTimer timer_;
    QElapsedTimer elapsed_;
    qint64 generated_ = 0; // samples since start()
    int32_t tunedHz_ = kDefaultTunedHz;
    bool running_ = false;
};

} // namespace beacons
