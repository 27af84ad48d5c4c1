#pragma once
// The spectrum analyser component hosted on the World tab: captures receiver
// audio from an audio source, computes its spectrum (bins 0 to 1024, 3.90625 Hz
// wide, values 0 to 255), shows its own live display over a 500 Hz span and
// raises SpectrumUpdate whenever a new spectrum is ready, on the UI thread.
//
// The operations keep the names callers know the component by. Methods are
// virtual so a test can record the calls the main window makes.

#include <QWidget>
#include <cstdint>
#include <memory>

namespace beacons {

class AudioSource;

class WinPSKX : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBinCount = 1025; // bins 0..1024

    explicit WinPSKX(QWidget* parent = nullptr);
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

signals:
    // frequencyHz: the analyser centre frequency; unused: always 0.
    void SpectrumUpdate(int32_t frequencyHz, int32_t unused);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace beacons
