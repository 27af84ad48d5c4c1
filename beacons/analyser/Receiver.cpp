#include "Receiver.h"

#include "AudioSource.h"
#include "Clock.h"
#include "SettingsStore.h"
#include "SignalAnalyser.h"
#include "SimulatedReceiver.h"
#include "SoundCardSource.h"

#include <QMediaDevices>

#include <algorithm>

namespace beacons {

namespace {

// What is said when a source gives no reason of its own.
QString missingInputText(const QString& choice) {
    const QString name = soundCardChoice(choice).device;
    if (name.isEmpty())
        return QStringLiteral("No audio input is present");
    return QStringLiteral("Audio input \"%1\" is missing").arg(name);
}

} // namespace

ReceiverCaption receiverCaption(const ReceiverState& state, bool hasSource) {
    if (!hasSource)
        return {QStringLiteral("No audio input"), CaptionLook::Warning, false};
    if (!state.failure.isEmpty())
        return {QStringLiteral("%1: no audio until it returns").arg(state.failure),
                CaptionLook::Warning, true};
    if (state.standingIn) {
        // Which input is missing comes first: it is what the user must act on.
        QString until = QStringLiteral("it returns");
        if (state.choice.trimmed().isEmpty())
            until = QStringLiteral("one appears");
        else if (isWavFileChoice(state.choice))
            until = QStringLiteral("another input is chosen");
        // Without any choice (a first start on a machine without audio) this
        // is no fault: the plain simulated look.
        return {QStringLiteral("%1. SIMULATED RECEIVER until %2 - not real signals")
                    .arg(state.standInReason, until),
                state.choice.trimmed().isEmpty() ? CaptionLook::Simulated : CaptionLook::Warning,
                true};
    }
    if (state.simulated)
        return {QStringLiteral("SIMULATED RECEIVER - not real signals"), CaptionLook::Simulated,
                true};
    return {state.description, CaptionLook::Plain, false};
}

Receiver::Receiver(SettingsStore* store, Clock& clock, PacerFactory pacers, QObject* parent)
    : QObject(parent), store_(store), clock_(clock), pacers_(std::move(pacers)),
      analyser_(std::make_unique<SignalAnalyser>()) {
    devices_ = new QMediaDevices(this);
    connect(devices_, &QMediaDevices::audioInputsChanged, this, &Receiver::recheckAudioInputs);
    inputPoll_.setInterval(kInputPollMs);
    connect(&inputPoll_, &QTimer::timeout, this, [this] {
        // A source that waits for its device to return is tried on each tick.
        const AudioSource* chosen = standIn_ ? parked_.get() : source_.get();
        if ((standIn_ || !failure_.isEmpty()) && chosen && chosen->retriesWhenFailed()) {
            recheckAudioInputs();
            return;
        }
        const QStringList inputs = availableAudioInputs();
        if (inputs != knownInputs_) {
            knownInputs_ = inputs;
            recheckAudioInputs();
        }
    });
    choice_ = storedAudioInput(store);
    adoptChoice();
    refresh();
}

Receiver::~Receiver() {
    for (AudioSource* source : {source_.get(), parked_.get()}) {
        if (source) {
            disconnect(source, nullptr, this, nullptr);
            source->stop();
        }
    }
}

bool Receiver::SetFFTMode(int32_t, int32_t, int32_t) {
    return true;
}

bool Receiver::StartSoundCard(int32_t, int32_t) {
    wanted_ = true;
    if (!inputPoll_.isActive()) {
        knownInputs_ = availableAudioInputs();
        inputPoll_.start();
    }
    if (capturing_ && !standIn_)
        return true;
    return startChosen();
}

void Receiver::StopSoundCard() {
    wanted_ = false;
    inputPoll_.stop();
    capturing_ = false;
    if (source_)
        source_->stop();
    refresh();
}

void Receiver::setAFCLimit(int32_t hz) {
    afcLimit_ = hz;
}
int32_t Receiver::AFCLimit() const {
    return afcLimit_;
}
void Receiver::setRXSearchRange(int32_t hz) {
    rxSearchRange_ = hz;
}
int32_t Receiver::RXSearchRange() const {
    return rxSearchRange_;
}

void Receiver::setAnalyzerCenterFreq(int32_t hz) {
    centreHz_ = hz;
}

int32_t Receiver::AnalyzerCenterFreq() const {
    return centreHz_;
}

bool Receiver::GetSpectrumBins(int32_t* bins, int32_t lower, int32_t upper) const {
    if (!bins)
        return false;
    const int32_t lo = std::clamp<int32_t>(lower, 0, kBinCount - 1);
    const int32_t hi = std::clamp<int32_t>(upper, 0, kBinCount - 1);
    const auto& src = analyser_->bins();
    for (int32_t i = lo; i <= hi; ++i)
        bins[i] = src[static_cast<std::size_t>(i)];
    return true;
}

const SpectrumArray& Receiver::bins() const {
    return analyser_->bins();
}

void Receiver::setReceiverFrequency(int32_t hz) {
    receiverHz_ = hz;
    receiverSet_ = true;
    if (source_)
        source_->setTunedFrequency(hz);
}

void Receiver::setPathDelays(const std::array<double, kBeaconCount>& seconds) {
    pathDelays_ = seconds;
    if (source_)
        source_->setPathDelays(seconds);
}

void Receiver::setAudioSource(std::unique_ptr<AudioSource> source) {
    installSource(std::move(source), false);
    standInReason_.clear();
    // A source handed in while capture is wanted takes over at once.
    if (wanted_ && source_) {
        startChosen();
        return;
    }
    refresh();
}

AudioSource* Receiver::audioSource() const {
    return source_.get();
}

void Receiver::setSourceFactory(SourceFactory factory) {
    makeSource_ = std::move(factory);
}

bool Receiver::selectAudioInput(const QString& choice) {
    // Capture (re)starts when it was asked for.
    const bool restart = wanted_;
    choice_ = choice;
    storeAudioInput(store_, choice);
    adoptChoice();
    if (restart)
        return StartSoundCard(-1, 1);
    refresh();
    return true;
}

QString Receiver::audioInputChoice() const {
    return choice_;
}

ReceiverState Receiver::state() const {
    ReceiverState s;
    s.capturing = capturing_;
    s.simulated = isSimulated();
    s.standingIn = standIn_;
    s.choice = choice_;
    s.standInReason = standIn_ ? standInReason_ : QString();
    s.failure = failure_;
    s.description = source_ ? source_->description() : QString();
    s.kind = sourceKind();
    s.name = sourceName();
    return s;
}

bool Receiver::isSimulated() const {
    return source_ && source_->isSimulated();
}

bool Receiver::isStandingIn() const {
    return standIn_;
}

QString Receiver::standInReason() const {
    return standIn_ ? standInReason_ : QString();
}

bool Receiver::isCapturing() const {
    return capturing_;
}

ReportSource Receiver::sourceKind() const {
    return source_ ? source_->kind() : ReportSource::SoundCard;
}

QString Receiver::sourceName() const {
    return source_ ? source_->name() : QString();
}

void Receiver::recheckAudioInputs() {
    if (!wanted_)
        return; // the next StartSoundCard tries the chosen input anyway
    if (standIn_ || !failure_.isEmpty()) {
        startChosen();
        return;
    }
    auto* card = dynamic_cast<SoundCardSource*>(source_.get());
    if (card && capturing_ && !card->isDevicePresent()) {
        const QString reason = missingInputText(card->name());
        card->stop();
        capturing_ = false;
        standInFor(reason);
    }
}

std::unique_ptr<AudioSource> Receiver::makeSource() const {
    return makeSource_ ? makeSource_(choice_, clock_)
                       : makeAudioSource(choice_, clock_, std::nullopt, pacers_);
}

// Makes the source of the current choice, not yet started. When the factory
// could only give the simulated receiver for a choice that is not the
// simulated receiver (no audio input at all), it stands in from the start.
void Receiver::adoptChoice() {
    std::unique_ptr<AudioSource> source = makeSource();
    const bool missing = source && source->isSimulated() && !isSimulatedChoice(choice_);
    installSource(std::move(source), missing);
    standInReason_ = missing ? missingInputText(choice_) : QString();
}

// Stops a source and lets it go once the signal being handled now, which it
// may have sent, is done.
void Receiver::retire(std::unique_ptr<AudioSource>& source) {
    if (!source)
        return;
    disconnect(source.get(), nullptr, this, nullptr);
    source->stop();
    source.release()->deleteLater();
}

void Receiver::connectSource() {
    AudioSource* source = source_.get();
    connect(source, &AudioSource::samplesReady, this, &Receiver::onSamples);
    connect(source, &AudioSource::stoppedByItself, this, &Receiver::onSourceStopped);
    tellSource(*source);
}

// What every source is told of the station: the frequency tuned, the path delays.
void Receiver::tellSource(AudioSource& source) const {
    if (receiverSet_)
        source.setTunedFrequency(receiverHz_);
    source.setPathDelays(pathDelays_);
}

// Makes source the active one, in place of every source held so far.
void Receiver::installSource(std::unique_ptr<AudioSource> source, bool standIn) {
    capturing_ = false;
    retire(source_);
    retire(parked_);
    source_ = std::move(source);
    standIn_ = standIn && source_;
    if (source_)
        connectSource();
}

// Starts the chosen input, in place of the simulated receiver if it stands in.
// True when the chosen input runs; otherwise the simulated receiver stands in.
bool Receiver::startChosen() {
    std::unique_ptr<AudioSource> made;
    AudioSource* candidate = nullptr;
    if (!standIn_) {
        candidate = source_.get(); // the chosen input's source, not running
    } else if (parked_) {
        candidate = parked_.get(); // the one that failed before, with its settings
    } else {
        made = makeSource();
        candidate = made.get();
    }
    QString reason;
    if (!candidate) {
        reason = missingInputText(choice_);
    } else if (made && made->isSimulated() && !isSimulatedChoice(choice_)) {
        // The factory had nothing but the simulated receiver for a real input.
        reason = missingInputText(choice_);
        made.reset();
    } else {
        tellSource(*candidate);
        if (candidate->start()) {
            if (standIn_) {
                capturing_ = false;
                retire(source_);
                source_ = made ? std::move(made) : std::move(parked_);
                connectSource();
            }
            standIn_ = false;
            standInReason_.clear();
            failure_.clear();
            analyser_->reset();
            capturing_ = true;
            refresh();
            return true;
        }
        reason = candidate->errorString();
        if (reason.isEmpty())
            reason = missingInputText(choice_);
        if (made)
            parked_ = std::move(made); // tried again later
    }
    const bool news = standIn_ ? reason != standInReason_ : reason != failure_;
    standInFor(reason);
    if (news)
        emit failed(reason);
    return false;
}

// The simulated receiver takes the chosen input's place (kept running when it
// already does), and the state tells why. The chosen input's source is kept
// aside, stopped, to be tried again.
void Receiver::standInFor(const QString& reason) {
    if (!standInAllowed_) {
        // Nothing stands in: the chosen input's source is kept, stopped, to be
        // started again when the inputs change.
        capturing_ = false;
        if (source_)
            source_->stop();
        if (!source_ && parked_)
            source_ = std::move(parked_);
        failure_ = reason;
        refresh();
        return;
    }
    standInReason_ = reason;
    if (!standIn_) {
        capturing_ = false;
        if (source_) {
            disconnect(source_.get(), nullptr, this, nullptr);
            source_->stop();
            retire(parked_);
            parked_ = std::move(source_);
        }
        source_ = std::make_unique<SimulatedReceiver>(clock_, BeaconSignalModel::Options(),
                                                      pacers_ ? pacers_() : makeTimerPacer());
        standIn_ = true;
        connectSource();
    }
    if (wanted_ && !capturing_) {
        analyser_->reset();
        capturing_ = source_->start();
    }
    refresh();
}

void Receiver::onSamples(const QVector<float>& samples, qint64 firstUtcMs) {
    if (!capturing_ || samples.isEmpty())
        return;
    if (firstUtcMs == AudioSource::kArrivedNow)
        firstUtcMs = clock_.now().toMSecsSinceEpoch() -
                     qint64(samples.size()) * 1000 / kAnalyserSampleRateHz;
    emit this->samples(samples, firstUtcMs);
    if (!capturing_)
        return; // stopped or switched from within a handler of samples
    analyser_->feed(samples.constData(), static_cast<std::size_t>(samples.size()), [this] {
        if (!capturing_)
            return; // stopped from within a handler of SpectrumUpdate
        ++spectra_;
        emit SpectrumUpdate(centreHz_, 0);
    });
}

void Receiver::onSourceStopped(const QString& reason) {
    capturing_ = false;
    if (wanted_ && !standIn_ && failure_.isEmpty() && source_) {
        const QString text =
            QStringLiteral("%1 stopped (%2)")
                .arg(source_->description(),
                     reason.isEmpty() ? QStringLiteral("no reason given") : reason);
        standInFor(text);
        emit failed(text);
    } else {
        refresh();
    }
}

void Receiver::refresh() {
    const ReceiverState now = state();
    const bool sourceNews = !announced_ || now.kind != announcedState_.kind ||
                            now.name != announcedState_.name ||
                            now.standingIn != announcedState_.standingIn;
    const bool stateNews = !announced_ || now != announcedState_;
    announced_ = true;
    announcedState_ = now;
    if (sourceNews)
        emit sourceChanged(now.kind, now.name);
    if (stateNews)
        emit stateChanged(now);
}

} // namespace beacons
