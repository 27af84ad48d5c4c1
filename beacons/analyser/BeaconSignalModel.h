#pragma once
// What a receiver tuned near a beacon band hears, as a pure function of the
// local clock: the model behind the simulated receiver (no timers, no Qt
// objects; the caller says when the samples are).
//
// Keying of a ten-second slot: the table of BeaconKeying.h (callsign at 100 W,
// then four one-second dashes at 100 W, 10 W, 1 W and 0.1 W).
//
// Level. The 100 W level of beacon b on band k, in dB of its peak-bin power
// above the mean noise power of a bin (the analyser's 2048-point Hann FFT), is
// fixed per (b, k) by a pseudo-random hash of (seed, b, k): about a quarter
// of the pairs are not heard at all; the others have a base level of 8 to
// 32 dB that fades slowly with two sinusoids (+-10 dB over periods of 5 to
// 20 minutes, +-4 dB over 1 to 3 minutes) of absolute time. Deterministic: the same seed and
// clock give the same signal.
//
// Audio. White Gaussian noise of rms noiseRms (0.05 of full scale by
// default) plus, when the tuned frequency lies 1 to 3999 Hz below a band's
// dial frequency, the carrier of the beacon on the air on that band at
// (dial frequency - tuned frequency) Hz. Off the beacon bands: noise only.

#include "BeaconKeying.h"

#include "BeaconTables.h"

#include <QDateTime>

#include <array>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace beacons {

class BeaconSignalModel {
public:
    static constexpr int kSampleRate = 8000;

    struct Options {
        double noiseRms = 0.05;
        std::uint64_t seed = 0x4e434458ULL; // "NCDX"
        double notHeardFraction = 0.25;
        // For tests: every beacon heard at this constant 100 W level (dB above
        // the bin noise), no slow fading. NaN: the hashed, slowly fading levels.
        double fixedLevelDb = std::numeric_limits<double>::quiet_NaN();
        // Flat Rayleigh fading of every carrier, as on an ionospheric path:
        // a complex gain of mean power 1 whose spectrum spreads over
        // +-fadingSpreadHz (0 to 5 Hz; 0: none), the same process for every
        // beacon, fixed by the seed and absolute time.
        double fadingSpreadHz = 0.0;
    };

    explicit BeaconSignalModel(Options options);
    BeaconSignalModel();

    const Options& options() const { return options_; }

    // 100 W level of beacon 0..17 on band 0..4 at a time, dB above the mean
    // bin noise; NaN when the beacon is not heard on that band.
    double levelDb(int beacon, int band, qint64 msecsSinceEpoch) const;

    // Band (0..4) whose dial frequency lies 1 to 3999 Hz above tunedHz, and
    // the audio frequency of its carrier; -1 when none.
    static int bandHeard(int32_t tunedHz, double* audioHz = nullptr);

    // Amplitude of a carrier whose peak bin is levelDb above the mean bin
    // noise of noise with rms noiseRms: noiseRms * sqrt(6 * 10^(levelDb/10) / 2048).
    static double carrierAmplitude(double levelDb, double noiseRms);

    // The level above for a carrier of a given SNR in 2500 Hz (dB), and back.
    // SNR in 2500 Hz = carrier power A^2/2 over the power of the noise in
    // 2500 Hz, which is noiseRms^2 x 2500 / 4000 for white noise at 8000
    // samples/s; so level = SNR + 10 log10(2560 / 6) = SNR + 26.30 dB.
    static double levelDbForSnr2500(double snrDb);
    static double snr2500ForLevelDb(double levelDb);

    // Propagation delay of each beacon's signal to the listening station,
    // seconds (0 or more, distance over the speed of light): its keying is
    // heard that much after the slot's start. All 0 until set.
    void setPathDelays(const std::array<double, kBeaconCount>& seconds) { pathDelayS_ = seconds; }

    // Writes `count` samples at 8000 Hz, the first of which is heard at local
    // time firstSample, with the receiver tuned to tunedHz. The carrier phase
    // and the noise continue from the previous call.
    void render(float* out, int count, const QDateTime& firstSample, int32_t tunedHz);

private:
    Options options_;
    std::mt19937_64 rng_;
    std::normal_distribution<double> gauss_{0.0, 1.0};
    double phase_ = 0.0; // carrier phase, cycles
    std::array<double, kBeaconCount> pathDelayS_{};

    // The fading gain: sinusoids of these frequencies (Hz) and phases (radians).
    static constexpr int kFadingPaths = 16;
    std::vector<double> fadingHz_;
    std::vector<double> fadingPhase_;
    // Complex gain (real, imaginary) of the fading at a time, seconds.
    void fadingGain(double seconds, double* re, double* im) const;
};

} // namespace beacons
