#pragma once
// The simulated receiver: an audio source that hears, by the clock, what a
// receiver tuned to tunedFrequency() would hear of the beacon network
// (BeaconSignalModel). A Pacer paces it: every kPacedTickMs it generates the
// samples due since the start by the pacer's monotonic time, and places them
// in the beacon schedule by one reading of the Clock: the block ends at
// clock.now(). So a SettableClock and a stepped pacer in a test fix what is
// heard and when.

#include "AudioSource.h"
#include "BeaconSignalModel.h"
#include "Pacer.h"

#include <memory>

namespace beacons {

class SimulatedReceiver : public AudioSource {
    Q_OBJECT
public:
    // What the program tunes to first: 14.100 MHz less the default analyser
    // centre of 800 Hz. Used until setTunedFrequency is called.
    static constexpr int32_t kDefaultTunedHz = 14100000 - 800;

    // pacer: what paces the audio; none gives a TimerPacer.
    explicit SimulatedReceiver(Clock& clock,
                               BeaconSignalModel::Options options = BeaconSignalModel::Options(),
                               std::unique_ptr<Pacer> pacer = {}, QObject* parent = nullptr);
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
    std::unique_ptr<Pacer> pacer_;
    qint64 generated_ = 0; // samples since start()
    int32_t tunedHz_ = kDefaultTunedHz;
    bool running_ = false;
};

} // namespace beacons
