#include "ReceiverSet.h"

#include "AudioSource.h"
#include "Clock.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "SimulatedReceiver.h"
#include "SoundCardSource.h"
#include "WavFileSource.h"

#include <cstring>

namespace beacons {

const char* const kNoBandInput = "None";
const char* const kSdrBandInput = "SDR";

namespace {

const QString kModeKey = QStringLiteral("ReceiverMode");
const QString kPerBandMode = QStringLiteral("bands");

// An input that cannot be had, saying why when asked to start.
class UnavailableSource : public AudioSource {
public:
    explicit UnavailableSource(QString reason) : reason_(std::move(reason)) {}
    bool start() override {
        setErrorString(reason_);
        return false;
    }
    void stop() override {}
    bool isRunning() const override { return false; }
    QString description() const override { return reason_; }

private:
    QString reason_;
};

bool isNoInput(const QString& choice) {
    return choice.trimmed().compare(QString::fromLatin1(kNoBandInput), Qt::CaseInsensitive) == 0;
}

} // namespace

bool ReceiverPlan::bandHasInput(int band) const {
    return band >= 0 && band < kBandCount && !isNoInput(bandInputs[size_t(band)]);
}

QString bandInputKey(int band) {
    return QStringLiteral("BandInput%1").arg(bandDialFrequency(int16_t(band)) / 1000000);
}

ReceiverPlan loadReceiverPlan(const SettingsStore& store) {
    ReceiverPlan plan;
    plan.mode = store.value(settings::kProperties, kModeKey).trimmed() == kPerBandMode
                    ? ReceiverMode::PerBand
                    : ReceiverMode::FollowSchedule;
    for (int k = 0; k < kBandCount; ++k)
        plan.bandInputs[size_t(k)] =
            store.value(settings::kProperties, bandInputKey(k), QString::fromLatin1(kNoBandInput));
    return plan;
}

void storeReceiverPlan(SettingsStore& store, const ReceiverPlan& plan) {
    store.setValue(settings::kProperties, kModeKey,
                   plan.mode == ReceiverMode::PerBand ? kPerBandMode : QStringLiteral("schedule"));
    for (int k = 0; k < kBandCount; ++k)
        store.setValue(settings::kProperties, bandInputKey(k), plan.bandInputs[size_t(k)]);
    store.sync();
}

ReceiverSet::ReceiverSet(SettingsStore* store, Clock& clock, PacerFactory pacers, QObject* parent)
    : QObject(parent), store_(store), clock_(clock), pacers_(std::move(pacers)) {}

ReceiverSet::~ReceiverSet() = default;

void ReceiverSet::setScheduleReceiverFactory(ScheduleReceiverFactory factory) {
    makeSchedule_ = std::move(factory);
}

void ReceiverSet::setBandSourceFactory(BandSourceFactory factory) {
    makeBandSource_ = std::move(factory);
}

std::unique_ptr<AudioSource> ReceiverSet::makeBandSource(int band, const QString& choice) const {
    if (makeBandSource_) {
        if (std::unique_ptr<AudioSource> made = makeBandSource_(band, choice, clock_))
            return made;
    }
    const QString text = choice.trimmed();
    auto pacer = [this]() { return pacers_ ? pacers_() : makeTimerPacer(); };
    if (text.compare(QString::fromLatin1(kSdrBandInput), Qt::CaseInsensitive) == 0)
        return std::make_unique<UnavailableSource>(
            QStringLiteral("No SDR is set up for %1").arg(bandTabCaption(int16_t(band))));
    if (isSimulatedChoice(text))
        return std::make_unique<SimulatedReceiver>(clock_, BeaconSignalModel::Options(), pacer());
    if (isWavFileChoice(text))
        return std::make_unique<WavFileSource>(
            text.mid(int(std::strlen(kWavFileChoicePrefix))).trimmed(), pacer());
    // A sound card, or one channel of it: never the simulated receiver in its
    // place, even on a machine without audio inputs.
    const SoundCardChoice card = soundCardChoice(text);
    return std::make_unique<SoundCardSource>(card.device, card.channel);
}

void ReceiverSet::apply(const ReceiverPlan& plan, bool keep) {
    plan_ = plan;
    if (keep && store_)
        storeReceiverPlan(*store_, plan_);
    // The old receivers go once everything wired to them has heard of the new.
    std::vector<std::unique_ptr<Receiver>> old;
    if (schedule_)
        old.push_back(std::move(schedule_));
    for (auto& r : bands_)
        if (r)
            old.push_back(std::move(r));
    for (auto& r : old)
        r->StopSoundCard();

    if (plan_.mode == ReceiverMode::FollowSchedule) {
        schedule_ =
            makeSchedule_ ? makeSchedule_() : std::make_unique<Receiver>(store_, clock_, pacers_);
        if (schedule_) {
            schedule_->setAnalyzerCenterFreq(centreHz_);
            schedule_->setPathDelays(pathDelays_);
        }
    } else {
        for (int k = 0; k < kBandCount; ++k) {
            if (!plan_.bandHasInput(k))
                continue;
            auto receiver = std::make_unique<Receiver>(nullptr, clock_, pacers_);
            receiver->setObjectName(QStringLiteral("receiver%1").arg(bandName(int16_t(k))));
            receiver->setStandInAllowed(false);
            receiver->setSourceFactory(
                [this, k](const QString& choice, Clock&) { return makeBandSource(k, choice); });
            receiver->setAnalyzerCenterFreq(centreHz_);
            receiver->setReceiverFrequency(bandDialFrequency(int16_t(k)) - centreHz_);
            receiver->setPathDelays(pathDelays_);
            receiver->selectAudioInput(plan_.bandInputs[size_t(k)]);
            bands_[size_t(k)] = std::move(receiver);
        }
    }
    if (running_)
        for (Receiver* r : receivers())
            startReceiver(*r);
    emit receiversChanged();
    for (auto& r : old)
        r.release()->deleteLater();
}

Receiver* ReceiverSet::receiverOfBand(int band) const {
    if (plan_.mode == ReceiverMode::FollowSchedule)
        return schedule_.get();
    return band >= 0 && band < kBandCount ? bands_[size_t(band)].get() : nullptr;
}

int ReceiverSet::bandOf(const Receiver* receiver) const {
    for (int k = 0; k < kBandCount; ++k)
        if (receiver && bands_[size_t(k)].get() == receiver)
            return k;
    return -1;
}

std::vector<Receiver*> ReceiverSet::receivers() const {
    std::vector<Receiver*> all;
    if (schedule_)
        all.push_back(schedule_.get());
    for (const auto& r : bands_)
        if (r)
            all.push_back(r.get());
    return all;
}

void ReceiverSet::setAudioCentre(int32_t hz) {
    centreHz_ = hz;
    if (schedule_)
        schedule_->setAnalyzerCenterFreq(hz);
    for (int k = 0; k < kBandCount; ++k) {
        if (Receiver* r = bands_[size_t(k)].get()) {
            r->setAnalyzerCenterFreq(hz);
            r->setReceiverFrequency(bandDialFrequency(int16_t(k)) - hz);
        }
    }
}

void ReceiverSet::setPathDelays(const std::array<double, kBeaconCount>& seconds) {
    pathDelays_ = seconds;
    for (Receiver* r : receivers())
        r->setPathDelays(seconds);
}

void ReceiverSet::startReceiver(Receiver& receiver) {
    receiver.SetFFTMode(0, -1, 0);
    receiver.StartSoundCard(-1, 1);
    receiver.setAFCLimit(0);
    receiver.setRXSearchRange(0);
}

void ReceiverSet::start() {
    running_ = true;
    for (Receiver* r : receivers())
        startReceiver(*r);
}

void ReceiverSet::stop() {
    running_ = false;
    for (Receiver* r : receivers())
        r->StopSoundCard();
}

} // namespace beacons
