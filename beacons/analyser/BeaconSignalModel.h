#pragma once
// What a receiver tuned near a beacon band hears, as a pure function of the
// local clock: the model behind the simulated receiver (no timers, no Qt
// objects; the caller says when the samples are).
//
// Keying of a ten-second slot (seconds within the slot):
//   callsign  from 0.0 s, in Morse at 22 wpm (element 1.2/22 s = 54.5 ms;
//             dot 1, dash 3, gaps 1 within a letter, 3 between letters), 100 W.
//             A callsign that would not end three elements before 3.0 s
//             (4U1UN, KH6WO, VR2HK, VK6RBP, JA2IGY, 4X6TU) is keyed just fast
//             enough that it does (JA2IGY, the longest, at 30 wpm), so that
//   dashes    four one-second dashes at 100 W, 10 W, 1 W and 0.1 W (10 dB
//             steps) start at 3.0, 4.2, 5.4 and 6.6 s: the 100 W dash covers
//             second 3 of the slot, the second the scheduler draws with
//             "Just HiPwr Dash", and
//   silence   from 7.6 s to the end of the slot; second 9 is always silent.
// Each key edge is a 5 ms raised-cosine ramp.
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

#include <QDateTime>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace beacons {

class BeaconSignalModel {
public:
    static constexpr int kSampleRate = 8000;
    static constexpr double kElementSeconds = 1.2 / 22.0; // 22 wpm
    static constexpr double kDashSeconds = 1.0;
    static constexpr double kFirstDashStart = 3.0;
    static constexpr double kDashSpacing = 1.2; // start to start
    static constexpr double kRampSeconds = 0.005;

    struct Options {
        double noiseRms = 0.05;
        std::uint64_t seed = 0x4e434458ULL; // "NCDX"
        double notHeardFraction = 0.25;
        // For tests: every beacon heard at this constant 100 W level (dB above
        // the bin noise), no fading. NaN: the hashed, fading levels.
        double fixedLevelDb = std::numeric_limits<double>::quiet_NaN();
    };

    // One keyed interval of a slot: seconds from the slot start; powerStep 0
    // for 100 W (callsign and first dash), 1 for 10 W, 2 for 1 W, 3 for 0.1 W.
    struct KeyInterval {
        double start;
        double end;
        int powerStep;
    };

    explicit BeaconSignalModel(Options options);
    BeaconSignalModel();

    const Options& options() const { return options_; }

    // The keyed intervals of beacon 0..17 within its slot, in time order.
    static const std::vector<KeyInterval>& keying(int beacon);
    // Element length used for the callsign of beacon 0..17, in seconds.
    static double callsignElementSeconds(int beacon);
    // Amplitude envelope (1 = 100 W, 0.316 = 10 W, ... 0 = key up) of beacon
    // 0..17 at a time within its slot (0 <= t < 10), ramps included.
    static double envelope(int beacon, double secondInSlot);

    // 100 W level of beacon 0..17 on band 0..4 at a time, dB above the mean
    // bin noise; NaN when the beacon is not heard on that band.
    double levelDb(int beacon, int band, qint64 msecsSinceEpoch) const;

    // Band (0..4) whose dial frequency lies 1 to 3999 Hz above tunedHz, and
    // the audio frequency of its carrier; -1 when none.
    static int bandHeard(int32_t tunedHz, double* audioHz = nullptr);

    // Amplitude of a carrier whose peak bin is levelDb above the mean bin
    // noise of noise with rms noiseRms: noiseRms * sqrt(6 * 10^(levelDb/10) / 2048).
    static double carrierAmplitude(double levelDb, double noiseRms);

    // Writes `count` samples at 8000 Hz, the first of which is heard at local
    // time firstSample, with the receiver tuned to tunedHz. The carrier phase
    // and the noise continue from the previous call.
    void render(float* out, int count, const QDateTime& firstSample, int32_t tunedHz);

private:
    Options options_;
    std::mt19937_64 rng_;
    std::normal_distribution<double> gauss_{0.0, 1.0};
    double phase_ = 0.0; // carrier phase, cycles
};

} // namespace beacons
