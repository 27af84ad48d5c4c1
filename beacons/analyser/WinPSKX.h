#pragma once
// The spectrum analyser component hosted on the World tab: captures receiver
// audio from an audio source, computes its spectrum (bins 0 to 1024, 3.90625 Hz
// wide, values 0 to 255), shows its own live display over a 500 Hz span and
// raises SpectrumUpdate whenever a new spectrum is ready, on the UI thread.
//
// The operations keep the names callers know the component by. Methods are
// virtual so a test can record the calls the main window makes.
//
// Signal path (SignalAnalyser.h): 8000 Hz mono audio -> 2048-point Hann
// windowed real FFT (FFTW3) every 800 samples (10 spectra and 10 SpectrumUpdate
// events a second) -> 1025 bins at 3.90625 Hz -> 0..255 against a tracked noise
// floor: plain noise 30..50, a carrier 10 dB above the bin noise about 112.
// Audio comes from an AudioSource (AudioSource.h): the sound card, the
// simulated receiver or a WAV file, chosen by the stored "AudioInput".
//
// A chosen input that cannot run (a sound card that is missing or cannot be
// opened, a WAV file that cannot be read, a device lost while capturing) never
// stops the events the scheduler runs on: the simulated receiver stands in for
// it, a banner says which input is missing, and the stored choice stays as it
// is. The chosen input is tried again whenever the machine's list of audio
// inputs changes (QMediaDevices::audioInputsChanged, and a look at the list
// every 2 s while capture runs) and at every StartSoundCard; choosing another
// input ends the stand-in too.
//
// Display: a waterfall of the display span (newest line at the top, one line
// per spectrum, repainted 5 times a second) coloured by the same rule as the
// 90 waterfalls (waterfallColor in FFTdisplay.h: the loaded palette, or the
// built-in colour map when none is chosen or the file gave no colour), the
// latest spectrum as a white trace over it, a dashed marker at
// AnalyzerCenterFreq and a caption naming the input, wrapped and shortened to
// fit the component: "SIMULATED RECEIVER - not real signals" on yellow when
// the simulated receiver was chosen, a red banner while it stands in for a
// chosen input.

#include "SlotReport.h"
#include "SpectrumBins.h"

#include "BeaconTables.h"

#include <QImage>
#include <QVector>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace beacons {

class AudioSource;
class Clock;
class SettingsStore;

class WinPSKX : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int AnalyzerCenterFreq READ AnalyzerCenterFreq WRITE setAnalyzerCenterFreq)
    Q_PROPERTY(QString ToolTipText READ ToolTipText WRITE setToolTipText)
public:
    static constexpr int kBinCount = kSpectrumBins; // bins 0..1024

    // Makes the source for a stored choice (makeAudioSource by default).
    using SourceFactory =
        std::function<std::unique_ptr<AudioSource>(const QString& choice, Clock& clock)>;

    // No store (the system's default input) and a SystemClock of its own.
    explicit WinPSKX(QWidget* parent = nullptr);
    // store: where "AudioInput" (section "Properties") is read and written; may
    // be null. clock: what the simulated receiver follows; may be null (a
    // SystemClock of its own). Both must outlive the component.
    WinPSKX(SettingsStore* store, Clock* clock, QWidget* parent = nullptr);
    ~WinPSKX() override;

    // Accepted; the arguments select nothing this component varies. Returns true.
    virtual bool SetFFTMode(int32_t mode, int32_t option, int32_t reserved);
    // Starts capture from the chosen input (chosen at construction from the
    // stored "AudioInput", or set with selectAudioInput or setAudioSource).
    // Returns true when the chosen input runs; false when it cannot, and then
    // the simulated receiver stands in for it, so events follow either way.
    virtual bool StartSoundCard(int32_t device, int32_t channels);
    virtual void StopSoundCard();

    virtual void setAFCLimit(int32_t hz);
    int32_t AFCLimit() const;
    virtual void setRXSearchRange(int32_t hz);
    int32_t RXSearchRange() const;

    // Centre of the waterfall window in Hz (the analyser centre frequency).
    virtual void setAnalyzerCenterFreq(int32_t hz);
    virtual int32_t AnalyzerCenterFreq() const;

    // Copies the current spectrum into bins[lower..upper] (both clamped to 0..1024);
    // other elements stay untouched. bins must hold 1025 elements. Returns true.
    virtual bool GetSpectrumBins(int32_t* bins, int32_t lower, int32_t upper) const;

    // Span of the component's own display, lower and upper edge in Hz.
    virtual void SetDisplaySpan(int32_t lowerHz, int32_t upperHz);
    // Palette for the component's own display, read by the same PaletteTable
    // rules as the waterfalls' (FFTdisplay.h); an empty name is the built-in
    // colour map, and so is a file that gives no colour at all.
    virtual void LoadPaletteFile(const QString& fileName);

    virtual void setToolTipText(const QString& text);
    QString ToolTipText() const;

    // Hands the component the frequency the receiver was just tuned to (Hz); the
    // simulated receiver hears that band, real inputs ignore it.
    virtual void setReceiverFrequency(int32_t hz);
    // Hands the component how long each beacon's signal takes to reach the
    // station (seconds, beacon 0..17); the simulated receiver keys them that
    // late, real inputs ignore it.
    void setPathDelays(const std::array<double, kBeaconCount>& seconds);

    // Replaces the audio source (stops capture first) with one taken as the
    // chosen input. The component owns it.
    void setAudioSource(std::unique_ptr<AudioSource> source);
    // The active source: the chosen input's, or the simulated receiver
    // standing in for it.
    AudioSource* audioSource() const;
    // How sources are made from a choice from now on (for tests that stand
    // in a device of their own); null restores makeAudioSource.
    void setSourceFactory(SourceFactory factory);

    // Stores choice under "AudioInput" and switches to that source (see
    // AudioSource.h for the texts); capture restarts when StartSoundCard was
    // called and StopSoundCard not since. Returns false when the chosen input
    // cannot run (the simulated receiver then stands in for it).
    bool selectAudioInput(const QString& choice);
    // Opens AudioInputDialog and, on OK, selectAudioInput with the choice.
    bool chooseAudioInput(QWidget* dialogParent = nullptr);
    // The stored choice (or the one given last to selectAudioInput).
    QString audioInputChoice() const;

    // True while the audio comes from the simulated receiver, chosen or standing in.
    bool isSimulated() const;
    // True while the simulated receiver stands in for a chosen input that cannot run.
    bool isStandingIn() const;
    // Why the chosen input does not run (e.g. "Audio input \"USB Audio CODEC\" is
    // missing"); empty unless standing in.
    QString standInReason() const;
    bool isCapturing() const;
    // The kind and name of the active source, as detection reports record them
    // (SoundCard and the device's name, WavFile and its path, Simulated).
    ReportSource sourceKind() const;
    QString sourceName() const;
    // The caption in full, e.g. "SIMULATED RECEIVER - not real signals"; the
    // display shows it wrapped and, where the component is too small, shortened.
    QString inputCaption() const;
    // The display's waterfall image (one column per bin of the span).
    QImage displayImage() const;
    // Colour the display gives a spectrum value (waterfallColor, FFTdisplay.h).
    QRgb displayColor(int value) const;
    // Spectra computed since construction.
    qint64 spectrumCount() const;

    QSize sizeHint() const override;

    // Tries the chosen input again while the simulated receiver stands in for
    // it, and stands in when a running sound card has left the machine's list
    // of inputs. Runs whenever that list changes.
    void recheckAudioInputs();

signals:
    // frequencyHz: the analyser centre frequency; unused: always 0.
    void SpectrumUpdate(int32_t frequencyHz, int32_t unused);
    // The input changed, or it stopped or failed (for a caption of the host).
    void inputChanged(const QString& caption);
    // Each block of audio exactly as the analyser takes it (8000 Hz mono,
    // after any resampling and mixing, nominally -1..1), emitted just before
    // it is fed, so at every SpectrumUpdate all the audio behind that
    // spectrum has been seen. Not emitted while capture is stopped.
    void samplesFed(const QVector<float>& samples);
    // The active source changed kind or name, or the simulated receiver began
    // or ended standing in for the chosen input (isStandingIn tells which).
    void sourceChanged(beacons::ReportSource kind, const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onSamples(const QVector<float>& samples);
    void onFrame();
    void onSourceStopped(const QString& reason);
    void adoptChoice();
    void retire(std::unique_ptr<AudioSource>& source);
    void connectSource();
    void tellSource(AudioSource& source) const;
    void installSource(std::unique_ptr<AudioSource> source, bool standIn);
    bool startChosen();
    void standInFor(const QString& reason);
    void refresh();
    void updateCaption();
    void layoutCaption();
    void rebuildImage();

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace beacons
