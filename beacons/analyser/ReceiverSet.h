#pragma once
// The receivers the program runs, as the user set them up: one receiver that
// follows the schedule (the radio is tuned from band to band, and the receiver
// told so), or one receiver per band, each fixed to its band and fed from an
// input of its own (a sound card, one channel of a stereo input, an SDR
// channel, a recording, the simulated receiver), so that every band's beacon
// on the air is heard in every slot. It makes, keeps and replaces the
// receivers; the window wires each one to its display, detection and
// waterfalls.
//
// Settings, section "Properties":
//   "ReceiverMode"     "bands" for one receiver per band; anything else (the
//                      default): one receiver follows the schedule
//   "BandInput14" .. "BandInput28"
//                      the input of the band's receiver: a choice text as
//                      "AudioInput" takes (AudioSource.h: "" is the system's
//                      default input, "Left channel:<name>", "Right
//                      channel:<name>", "Simulated receiver", "WAV file:<path>"),
//                      "SDR" for the band's channel of the SDR, or "None"
//                      (also when absent): no receiver for the band.
// The one receiver that follows the schedule keeps its "AudioInput".

#include "BeaconTables.h"
#include "Pacer.h"
#include "Receiver.h"

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace beacons {

class AudioSource;
class Clock;
class SettingsStore;

enum class ReceiverMode {
    FollowSchedule, // one receiver, tuned from band to band by the scan
    PerBand,        // a receiver fixed to each band that has an input
};

struct ReceiverPlan {
    ReceiverMode mode = ReceiverMode::FollowSchedule;
    // Per band 0..4, the input of its receiver (see above); kNoInput: none.
    std::array<QString, kBandCount> bandInputs{};

    bool operator==(const ReceiverPlan& o) const {
        return mode == o.mode && bandInputs == o.bandInputs;
    }
    bool operator!=(const ReceiverPlan& o) const { return !(*this == o); }
    // Whether band 0..4 has a receiver of its own in this plan.
    bool bandHasInput(int band) const;
};

// The band input that names no receiver, and the one of the SDR's channel.
extern const char* const kNoBandInput;  // "None"
extern const char* const kSdrBandInput; // "SDR"

ReceiverPlan loadReceiverPlan(const SettingsStore& store);
void storeReceiverPlan(SettingsStore& store, const ReceiverPlan& plan);
// The settings key of band 0..4's input ("BandInput14" ...).
QString bandInputKey(int band);

class ReceiverSet : public QObject {
    Q_OBJECT
public:
    // Makes the source of a band's input (band 0..4, choice as stored); null
    // when it cannot (the band's receiver then says so). The default makes
    // sound cards, recordings and the simulated receiver; the window adds the
    // SDR's channels.
    using BandSourceFactory =
        std::function<std::unique_ptr<AudioSource>(int band, const QString& choice, Clock&)>;
    // Makes the receiver that follows the schedule; null: a Receiver on the store.
    using ScheduleReceiverFactory = std::function<std::unique_ptr<Receiver>()>;

    // store: where the plan and the schedule receiver's input are kept (may be
    // null: nothing kept). The store and the clock must outlive the set.
    ReceiverSet(SettingsStore* store, Clock& clock, PacerFactory pacers = {},
                QObject* parent = nullptr);
    ~ReceiverSet() override;

    void setScheduleReceiverFactory(ScheduleReceiverFactory factory);
    void setBandSourceFactory(BandSourceFactory factory);

    // Makes the receivers of plan (replacing those of the plan before, which
    // are stopped and let go after receiversChanged), tells each the analyser
    // centre and, fixed to a band, the frequency it hears, and starts them
    // when the set runs. Stores the plan when `keep`.
    void apply(const ReceiverPlan& plan, bool keep = true);
    const ReceiverPlan& plan() const { return plan_; }
    bool perBand() const { return plan_.mode == ReceiverMode::PerBand; }

    // The receiver that follows the schedule; null in per-band mode.
    Receiver* scheduleReceiver() const { return schedule_.get(); }
    // The receiver that hears band 0..4 now: its own in per-band mode, the
    // schedule's receiver otherwise; null when none does.
    Receiver* receiverOfBand(int band) const;
    // The band a receiver is fixed to, -1 for the one that follows the schedule.
    int bandOf(const Receiver* receiver) const;
    // Every receiver there is now.
    std::vector<Receiver*> receivers() const;

    // The analyser centre (Hz) for every receiver; a receiver fixed to a band
    // is retuned to the band's dial frequency less it.
    void setAudioCentre(int32_t hz);
    void setPathDelays(const std::array<double, kBeaconCount>& seconds);

    // Starts every receiver (the component's start-up calls) and those made later.
    void start();
    void stop();
    bool running() const { return running_; }

signals:
    // The receivers were replaced (apply): anything wired to the old ones must
    // be wired to these.
    void receiversChanged();

private:
    std::unique_ptr<AudioSource> makeBandSource(int band, const QString& choice) const;
    void startReceiver(Receiver& receiver);

    SettingsStore* store_;
    Clock& clock_;
    PacerFactory pacers_;
    ScheduleReceiverFactory makeSchedule_;
    BandSourceFactory makeBandSource_;
    ReceiverPlan plan_;
    std::unique_ptr<Receiver> schedule_;
    std::array<std::unique_ptr<Receiver>, kBandCount> bands_{};
    int32_t centreHz_ = Receiver::kDefaultCentreHz;
    std::array<double, kBeaconCount> pathDelays_{};
    bool running_ = false;
};

} // namespace beacons
