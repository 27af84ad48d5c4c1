#pragma once
// A receiver: one audio input and what is made of it, without any widget. It
// owns its audio source and the policy that keeps audio coming, the spectrum
// analyser, and what it is told of the station (the analyser centre, the
// frequency the radio is tuned to, the beacons' path delays). It publishes
// every spectrum (SpectrumUpdate, the bins through GetSpectrumBins), every
// block of audio with the UTC time of its first sample (samples), its state
// (stateChanged) and its failures (failed). Views (the spectrum display), the
// waterfalls, the detector and the window subscribe; none of them reaches in.
//
// The operations that started as those of an outside spectrum component keep
// the names callers know them by (SetFFTMode, StartSoundCard, StopSoundCard,
// setAFCLimit, setRXSearchRange, AnalyzerCenterFreq, GetSpectrumBins,
// SpectrumUpdate). Methods are virtual so a test can record the calls.
//
// Signal path (SignalAnalyser.h): 8000 Hz mono audio -> 2048-point Hann
// windowed real FFT every 800 samples (10 spectra a second) -> 1025 bins at
// 3.90625 Hz -> 0..255 against a tracked noise floor.
//
// Inputs (AudioSource.h): the sound card, the simulated receiver or a WAV file
// played, chosen by the stored "AudioInput". A chosen input that cannot run (a
// sound card that is missing or cannot be opened, a WAV file that cannot be
// read, a device lost while capturing) never stops the spectra: the simulated
// receiver stands in for it, the state says which input is missing and why,
// and the stored choice stays as it is. The chosen input is tried again
// whenever the machine's list of audio inputs changes (and the list is looked
// at every 2 s while capture runs, since not every audio back end announces
// changes) and at every StartSoundCard; choosing another input ends the
// stand-in too.
//
// Time: the clock and the pacing of self-paced sources are handed in, so a
// test steps a receiver through hours of audio without waiting.

#include "Pacer.h"
#include "SlotReport.h"
#include "SpectrumBins.h"

#include "BeaconTables.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class QMediaDevices;

namespace beacons {

class AudioSource;
class Clock;
class SettingsStore;
class SignalAnalyser;

// What a receiver is doing, as views and the window show it.
struct ReceiverState {
    bool capturing = false;  // audio arrives (from the chosen input or the stand-in)
    bool simulated = false;  // the audio comes from the simulated receiver
    bool standingIn = false; // ... standing in for the chosen input, which cannot run
    QString choice;          // the stored choice of input ("" the default input)
    QString standInReason;   // why the chosen input does not run (while standing in)
    QString description;     // the active input, e.g. "USB Audio CODEC"; empty: none
    // Why the chosen input does not run while nothing stands in for it (a
    // receiver that may not fall back on the simulated receiver); empty otherwise.
    QString failure;
    ReportSource kind = ReportSource::SoundCard;
    QString name; // the active input's own name, as reports keep it

    bool operator==(const ReceiverState& o) const {
        return capturing == o.capturing && simulated == o.simulated && standingIn == o.standingIn &&
               choice == o.choice && standInReason == o.standInReason &&
               description == o.description && failure == o.failure && kind == o.kind &&
               name == o.name;
    }
    bool operator!=(const ReceiverState& o) const { return !(*this == o); }
};

// How the caption naming a receiver's input looks.
enum class CaptionLook {
    Plain,     // a real input: white on black
    Simulated, // the simulated receiver, chosen or standing in on a first start: black on yellow
    Warning,   // the chosen input does not run, or none: white on red
};

struct ReceiverCaption {
    QString text;
    CaptionLook look = CaptionLook::Plain;
    bool bold = false;
};

// The caption for a receiver in that state: the input's name; "SIMULATED
// RECEIVER - not real signals"; or, while the simulated receiver stands in,
// which input is missing and until when ("... SIMULATED RECEIVER until it
// returns - not real signals").
ReceiverCaption receiverCaption(const ReceiverState& state, bool hasSource = true);

class Receiver : public QObject {
    Q_OBJECT
public:
    static constexpr int kBinCount = kSpectrumBins; // bins 0..1024
    static constexpr int32_t kDefaultCentreHz = 800;
    // How often the list of audio inputs is looked at while capture runs, ms.
    static constexpr int kInputPollMs = 2000;

    // Makes the source for a stored choice (makeAudioSource by default).
    using SourceFactory =
        std::function<std::unique_ptr<AudioSource>(const QString& choice, Clock& clock)>;

    // store: where "AudioInput" (section "Properties") is read and written;
    // may be null (the system's default input, nothing stored). clock: the
    // program's clock, which stamps the audio and which the simulated receiver
    // follows. pacers: what paces self-paced sources (none: timers). The store
    // and the clock must outlive the receiver.
    Receiver(SettingsStore* store, Clock& clock, PacerFactory pacers = {},
             QObject* parent = nullptr);
    ~Receiver() override;

    // Accepted; the arguments select nothing this receiver varies. Returns true.
    virtual bool SetFFTMode(int32_t mode, int32_t option, int32_t reserved);
    // Starts capture from the chosen input. Returns true when the chosen input
    // runs; false when it cannot, and then the simulated receiver stands in
    // for it, so spectra follow either way.
    virtual bool StartSoundCard(int32_t device, int32_t channels);
    virtual void StopSoundCard();

    virtual void setAFCLimit(int32_t hz);
    int32_t AFCLimit() const;
    virtual void setRXSearchRange(int32_t hz);
    int32_t RXSearchRange() const;

    // The analyser centre frequency in Hz: the audio pitch of a beacon's carrier.
    virtual void setAnalyzerCenterFreq(int32_t hz);
    virtual int32_t AnalyzerCenterFreq() const;

    // Copies the current spectrum into bins[lower..upper] (both clamped to
    // 0..1024); other elements stay untouched. bins must hold 1025 elements.
    // Returns true.
    virtual bool GetSpectrumBins(int32_t* bins, int32_t lower, int32_t upper) const;
    // The current spectrum, 0..255 per bin (all 0 before the first).
    const SpectrumArray& bins() const;

    // The frequency the radio was just tuned to (Hz, dial less the analyser
    // centre): the simulated receiver hears that band, real inputs ignore it.
    virtual void setReceiverFrequency(int32_t hz);
    int32_t receiverFrequency() const { return receiverHz_; }
    // How long each beacon's signal takes to reach the station (seconds,
    // beacon 0..17); the simulated receiver keys them that late.
    void setPathDelays(const std::array<double, kBeaconCount>& seconds);

    // Whether the simulated receiver may stand in for a chosen input that
    // cannot run (yes by default: the one receiver that follows the schedule
    // keeps the scan going). A receiver of one band among several says
    // instead that its input is missing, and stays silent until it returns.
    void setStandInAllowed(bool allowed) { standInAllowed_ = allowed; }

    // Replaces the audio source (stops capture first) with one taken as the
    // chosen input. The receiver owns it.
    void setAudioSource(std::unique_ptr<AudioSource> source);
    // The active source: the chosen input's, or the simulated receiver
    // standing in for it.
    AudioSource* audioSource() const;
    // How sources are made from a choice from now on (tests stand in devices
    // of their own); null restores makeAudioSource.
    void setSourceFactory(SourceFactory factory);

    // Stores choice under "AudioInput" and switches to that source (see
    // AudioSource.h for the texts); capture restarts when StartSoundCard was
    // called and StopSoundCard not since. Returns false when the chosen input
    // cannot run (the simulated receiver then stands in for it).
    bool selectAudioInput(const QString& choice);
    // The stored choice (or the one given last to selectAudioInput).
    QString audioInputChoice() const;

    ReceiverState state() const;
    bool isSimulated() const;
    bool isStandingIn() const;
    QString standInReason() const;
    bool isCapturing() const;
    ReportSource sourceKind() const;
    QString sourceName() const;
    // Spectra computed since construction.
    qint64 spectrumCount() const { return spectra_; }

    // Tries the chosen input again while the simulated receiver stands in
    // for it, and stands in when a running sound card has left the machine's
    // list of inputs. Runs whenever that list changes.
    void recheckAudioInputs();

signals:
    // A new spectrum: frequencyHz is the analyser centre; unused is always 0.
    void SpectrumUpdate(int32_t frequencyHz, int32_t unused);
    // Each block of audio exactly as the analyser takes it (8000 Hz mono,
    // nominally -1..1) with the time its first sample was heard (ms since
    // 1970 UTC by the clock), emitted just before it is analysed, so at every
    // SpectrumUpdate all the audio behind that spectrum has been seen. Not
    // emitted while capture is stopped.
    void samples(const QVector<float>& block, qint64 firstUtcMs);
    // The state changed (input, stand-in, capture started or stopped).
    void stateChanged(const beacons::ReceiverState& state);
    // The chosen input failed (could not start, or stopped by itself): one
    // sentence for the user. The simulated receiver stands in meanwhile.
    void failed(const QString& message);
    // The active source changed kind or name, or the simulated receiver began
    // or ended standing in for the chosen input.
    void sourceChanged(beacons::ReportSource kind, const QString& name);

private:
    void onSamples(const QVector<float>& samples, qint64 firstUtcMs);
    void onSourceStopped(const QString& reason);
    std::unique_ptr<AudioSource> makeSource() const;
    void adoptChoice();
    void retire(std::unique_ptr<AudioSource>& source);
    void connectSource();
    void tellSource(AudioSource& source) const;
    void installSource(std::unique_ptr<AudioSource> source, bool standIn);
    bool startChosen();
    void standInFor(const QString& reason);
    void refresh();

    SettingsStore* store_;
    Clock& clock_;
    PacerFactory pacers_;
    SourceFactory makeSource_;
    std::unique_ptr<AudioSource> source_; // the active one
    bool standIn_ = false; // source_ is the simulated receiver standing in for the choice
    bool standInAllowed_ = true;
    QString failure_;                     // the chosen input does not run and nothing stands in
    std::unique_ptr<AudioSource> parked_; // while standing in: the chosen input's, stopped
    QString standInReason_;               // why the chosen input does not run
    QString choice_;
    std::unique_ptr<SignalAnalyser> analyser_;
    bool capturing_ = false;
    bool wanted_ = false; // StartSoundCard called, StopSoundCard not since
    int32_t centreHz_ = kDefaultCentreHz;
    int32_t afcLimit_ = 0;
    int32_t rxSearchRange_ = 0;
    int32_t receiverHz_ = 0;
    bool receiverSet_ = false;
    std::array<double, kBeaconCount> pathDelays_{};
    qint64 spectra_ = 0;
    QMediaDevices* devices_ = nullptr;
    QTimer inputPoll_;
    QStringList knownInputs_; // the list of audio inputs last looked at
    bool announced_ = false;
    ReceiverState announcedState_; // what stateChanged and sourceChanged last told
};

} // namespace beacons
