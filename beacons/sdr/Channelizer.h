#pragma once
// Wideband I/Q to one receiver's audio per beacon band: what a radio in upper
// sideband, tuned so that the band's beacon frequency sounds at the station's
// audio centre, would give the analyser (8000 samples/s, real).
//
// Two stages, both fixed in shape whatever the input rate:
//
//   1. An overlap-save filter bank (FFTW, single precision). Each block of
//      N = rate / 250 complex input samples is transformed once; every channel
//      takes the 64 bins (16 kHz) around its pass band, weights them by a
//      low-pass filter's response (flat to +-2.5 kHz, 70 dB down from
//      +-7.5 kHz) and transforms them back: complex baseband at 16000 Hz. The
//      filter's length sets the overlap between blocks; the new input per
//      block is the rest (about 78 % of N at 16 MS/s). One large FFT per block
//      is shared by all channels, so adding a band costs little.
//   2. Per channel, at 16000 Hz: a mixer for the part of a bin the channel's
//      centre lies off the bin grid, a 70 dB low-pass (flat to +-1.8 kHz,
//      stopped from +-2.2 kHz) computed only for every second sample, then a
//      shift by a quarter of the 8000 Hz rate and the real part: audio 200 to
//      3800 Hz of the upper sideband, the lower sideband rejected by 70 dB.
//
// Levels: a complex tone of amplitude A at the input gives an audio sine of
// amplitude A (power A^2 / 2), and complex noise of density D per Hz gives
// real noise of one-sided density D / 2: the signal-to-noise ratio in any
// audio bandwidth is the input's in the same bandwidth. Time: the filters' delay is taken out (to
// within 1/16 ms), so audio sample n is what the input held n / 8000 s after its first sample.
//
// Pure signal processing: no Qt. Not safe for use by two threads at once;
// construct it where it is used (see shareThePlanner()). The sample rate must be a whole
// multiple of 250 Hz (rateSupported()).

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace beacons {

class Channelizer {
public:
    static constexpr int kAudioRateHz = 8000;
    // Audio pass band of each channel, Hz.
    static constexpr int kAudioLowHz = 200;
    static constexpr int kAudioHighHz = 3800;

    // rateHz: complex input samples per second; centreHz: the RF frequency at
    // 0 Hz of the I/Q; carriersHz: per channel, the RF frequency that is to
    // sound at audioCentreHz in that channel's audio. Every carrier must be
    // covered (covers()).
    Channelizer(double rateHz, double centreHz, const std::vector<double>& carriersHz,
                int audioCentreHz);
    ~Channelizer();
    Channelizer(const Channelizer&) = delete;
    Channelizer& operator=(const Channelizer&) = delete;

    // Makes FFTW's single-precision planner safe to call from any thread (the
    // detector plans its own transforms on the window's thread). Call it on
    // that thread before a channelizer is made on another; the constructor
    // calls it too.
    static void shareThePlanner();

    static bool rateSupported(double rateHz);
    // Whether a channel for carrierHz fits inside the span: the whole of its
    // first stage (16 kHz) within the middle 90 % of the sample rate, where
    // devices' own filters are flat.
    static bool covers(double rateHz, double centreHz, double carrierHz, int audioCentreHz);

    std::size_t channelCount() const;
    double rateHz() const { return rate_; }
    double centreHz() const { return centre_; }
    // New input samples taken per transform.
    std::size_t blockSamples() const;
    std::size_t fftSize() const;

    // Feeds count complex samples (interleaved I, Q) and appends the audio
    // that is now complete to audio[channel] (resized to channelCount()).
    // Integer samples are scaled to +-1 (cs8 by 1/128, cs16 by 1/32768).
    void feed(const std::complex<float>* iq, std::size_t count,
              std::vector<std::vector<float>>& audio);
    void feedCs16(const std::int16_t* iq, std::size_t count,
                  std::vector<std::vector<float>>& audio);
    void feedCs8(const std::int8_t* iq, std::size_t count, std::vector<std::vector<float>>& audio);

private:
    struct Bank;
    std::unique_ptr<Bank> d_;
    double rate_;
    double centre_;

    template <typename T>
    void feedAny(const T* iq, std::size_t count, float scale,
                 std::vector<std::vector<float>>& audio);
    void transform(std::vector<std::vector<float>>& audio);
};

} // namespace beacons
