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
// Display: a waterfall of the display span (newest line at the top, one line
// per spectrum, repainted 5 times a second) in the loaded palette (the
// built-in waterfall colour map when none), the latest spectrum as a white
// trace over it, a dashed marker at AnalyzerCenterFreq and
// a caption naming the input; with the simulated receiver the caption reads
// "SIMULATED RECEIVER - not real signals" on yellow.

#include <QImage>
#include <QVector>
#include <QWidget>
#include <cstdint>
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
    static constexpr int kBinCount = 1025; // bins 0..1024

    // No store (the system's default input) and a SystemClock of its own.
    explicit WinPSKX(QWidget* parent = nullptr);
    // store: where "AudioInput" (section "Properties") is read and written; may
    // be null. clock: what the simulated receiver follows; may be null (a
    // SystemClock of its own). Both must outlive the component.
    WinPSKX(SettingsStore* store, Clock* clock, QWidget* parent = nullptr);
    ~WinPSKX() override;

    // Accepted; the arguments select nothing this component varies. Returns true.
    virtual bool SetFFTMode(int32_t mode, int32_t option, int32_t reserved);
    // Starts capture from the current audio source (chosen at construction from the
    // stored "AudioInput" or set with setAudioSource). Returns false when it cannot
    // start; then no events follow.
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
    // Palette for the component's own display: 256 "r g b" lines; empty name or a
    // file that cannot be read gives the built-in colour map.
    virtual void LoadPaletteFile(const QString& fileName);

    virtual void setToolTipText(const QString& text);
    QString ToolTipText() const;

    // Hands the component the frequency the receiver was just tuned to (Hz); the
    // simulated receiver hears that band, real inputs ignore it.
    virtual void setReceiverFrequency(int32_t hz);

    // Replaces the audio source (stops capture first). The component owns it.
    void setAudioSource(std::unique_ptr<AudioSource> source);
    AudioSource* audioSource() const;

    // Stores choice under "AudioInput" and switches to that source (see
    // AudioSource.h for the texts); capture restarts when StartSoundCard was
    // called and StopSoundCard not since (also when the old input had failed
    // to open). Returns false when that restart failed.
    bool selectAudioInput(const QString& choice);
    // Opens AudioInputDialog and, on OK, selectAudioInput with the choice.
    bool chooseAudioInput(QWidget* dialogParent = nullptr);
    // The stored choice (or the one given last to selectAudioInput).
    QString audioInputChoice() const;

    // True while the audio comes from the simulated receiver.
    bool isSimulated() const;
    bool isCapturing() const;
    // The caption shown on the display, e.g. "SIMULATED RECEIVER - not real signals".
    QString inputCaption() const;
    // The display's waterfall image (one column per bin of the span).
    QImage displayImage() const;
    // Colour the display gives a value 0..255 (palette or built-in map).
    QRgb displayColor(int value) const;
    // Spectra computed since construction.
    qint64 spectrumCount() const;

    QSize sizeHint() const override;

signals:
    // frequencyHz: the analyser centre frequency; unused: always 0.
    void SpectrumUpdate(int32_t frequencyHz, int32_t unused);
    // The input changed, or it stopped or failed (for a caption of the host).
    void inputChanged(const QString& caption);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onSamples(const QVector<float>& samples);
    void onFrame();
    void onSourceStopped(const QString& reason);
    void updateCaption();
    void rebuildImage();

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace beacons
