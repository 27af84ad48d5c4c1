#pragma once
// A receiver that produces audio only when its user advances the clock: each
// block is what the simulated receiver would have heard in the time just past.
// It drives the real spectrum component and window through simulated hours in
// seconds (end-to-end test, soak).

#include "AudioSource.h"
#include "BeaconSignalModel.h"
#include "Clock.h"

#include <vector>

namespace beacons::test {

class SteppedReceiver : public AudioSource {
public:
    static constexpr int kBlock = 1024; // samples per block: 128 ms

    // computerAheadMs: how far the clock given runs ahead of true time; the
    // beacons key on true time.
    explicit SteppedReceiver(SettableClock& clock, qint64 computerAheadMs = 0)
        : clock_(clock), model_(fixedLevel()), aheadMs_(computerAheadMs) {}

    bool start() override { return running_ = true; }
    void stop() override { running_ = false; }
    bool isRunning() const override { return running_; }
    QString description() const override { return QStringLiteral("stepped test receiver"); }
    bool isSimulated() const override { return true; }
    void setTunedFrequency(int32_t hz) override { tunedHz_ = hz; }
    void setPathDelays(const std::array<double, kBeaconCount>& seconds) override {
        model_.setPathDelays(seconds);
    }

    // Moves the clock on by one block and delivers it.
    void advanceOneBlock() {
        const QDateTime first = clock_.now().addMSecs(-aheadMs_);
        model_.render(samples_.data(), kBlock, first, tunedHz_);
        clock_.advanceMs(kBlock * 1000 / BeaconSignalModel::kSampleRate);
        deliver(QVector<float>(samples_.begin(), samples_.end()));
    }

private:
    static BeaconSignalModel::Options fixedLevel() {
        BeaconSignalModel::Options options;
        options.fixedLevelDb = 20.0; // every beacon heard, no fading
        return options;
    }

    SettableClock& clock_;
    BeaconSignalModel model_;
    std::vector<float> samples_ = std::vector<float>(kBlock);
    qint64 aheadMs_;
    int32_t tunedHz_ = 0;
    bool running_ = false;
};

} // namespace beacons::test
