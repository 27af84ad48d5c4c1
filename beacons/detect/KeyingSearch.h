#pragma once
// Finds one beacon's keyed turn in a stretch of baseband (BasebandConverter)
// and measures it: the matched filter of the detector.
//
// Search. The whole keyed pattern (callsign and dashes, each weighted by its
// amplitude: KeyingTemplate) is correlated coherently with the baseband, for
// keying offsets on a grid 48 ms apart and, through one 1024-point FFT per
// offset (8.192 s of baseband), for every carrier offset 0.122 Hz apart; on
// this grid the template is smoothed over +-24 ms, so that a keying that
// falls between two grid offsets still matches one of them well. The
// statistic of a cell is |Z|^2 over the noise expected in it, so that noise
// alone gives values of mean 1 (exponentially distributed). The best cells are
// then refined in offset and frequency by direct correlation.
//
// Decision. A find counts when its statistic passes a threshold set by the
// size of the area searched: over the whole window (+-1 s, +-50 Hz), always
// searched, or over a narrow window (offsets already common to the beacons
// heard) searched as well, whose smaller threshold catches weaker signals; a
// find in the narrow window counts only when the whole window has none as
// strong, so that narrowing never loses what the whole window finds. Each
// threshold is set for a false find in 0.3 % of noise-only slots, so both
// together stay under 1 %. A find whose carrier is about as strong where the
// pattern is quiet (key up, the 1 W and 0.1 W dashes) as in its 100 W dash is
// a carrier without the keying, not a beacon: it is measured over the whole
// stretch, subtracted, and the search run again.
//
// Measurement at the offset and frequency found: each part (callsign, four
// dashes) is correlated alone; its SNR in 2500 Hz is its carrier power over
// the noise measured where the pattern keeps the key up (the median over
// short runs, so that the neighbouring slots' beacons, which a beacon keyed
// early or late overlaps, are not taken for noise). The 100 W dash is
// heard when the pattern is found and the dash's own statistic is above 1 (the
// mean of noise: it is not plainly missing); a weaker dash when its own
// statistic passes a threshold that noise alone passes in 0.1 % of cases.

#include <array>
#include <complex>
#include <memory>
#include <utility>
#include <vector>

namespace beacons {

// A range of keying offsets and carrier offsets to search.
struct SearchArea {
    double offsetMin = -1.0; // keying offset, s (later: positive)
    double offsetMax = 1.0;
    double freqMin = -50.0; // carrier offset from the centre, Hz
    double freqMax = 50.0;
};

// The baseband around one slot.
struct SlotAudio {
    const std::complex<float>* samples = nullptr; // 125 samples/s
    int count = 0;
    // Fractional sample index at which the keying starts when it is on time.
    double keyingZero = 0.0;
    // Samples outside [validFrom, validTo) are missing (other band, gap).
    int validFrom = 0;
    int validTo = 0;
};

struct KeyingFind {
    bool found = false;
    bool narrow = false;    // found through the narrow window
    double statistic = 0.0; // |Z|^2 over its noise at the find
    double offsetS = 0.0;   // keying offset, s
    double freqHz = 0.0;    // carrier offset from the centre, Hz
    // SNR in 2500 Hz of the callsign (0) and of each dash (1..4, 100 W to
    // 0.1 W) (NaN: no estimate).
    std::array<double, 5> snrDb{};
    // Statistic of each of those parts alone (mean 1 for noise).
    std::array<double, 5> partStatistic{};
    // Dashes 0..3 heard.
    std::array<bool, 4> heard{};
    // Largest statistic seen in the whole window and in the narrow one
    // (refined where the grid came near a threshold): for calibration.
    double bestStatistic = 0.0;
    double bestNarrowStatistic = 0.0;
    // Pass-band noise level per sample around the slot (0: too little audio).
    double noiseLevel = 0.0;
};

class KeyingSearch {
public:
    static constexpr int kFftSize = 1024;
    static constexpr int kOffsetStep = 6; // baseband samples between searched offsets (48 ms)
    // k in P(noise passes T in an area) = k * area * T * exp(-T), area in
    // seconds of offset times hertz of carrier (measured over noise-only
    // slots; sets the thresholds).
    static constexpr double kNoiseTailPerSecondHertz = 75.0;
    static constexpr double kFalseFindPerSearch = 0.003;
    static constexpr double kDashHeardStatistic = 6.9; // ln 1000
    static constexpr double kKeyUpGuard = 0.06;        // s from any key-down edge
    static constexpr int kSteadyCarriers = 2;          // taken out at most, per slot

    KeyingSearch();
    ~KeyingSearch();
    KeyingSearch(const KeyingSearch&) = delete;
    KeyingSearch& operator=(const KeyingSearch&) = delete;

    // Searches `audio` for beacon 0..17 over `full`, and over `narrow` as well
    // when given (a part of `full`).
    KeyingFind find(const SlotAudio& audio, int beacon, const SearchArea& full,
                    const SearchArea* narrow = nullptr);

    // Threshold of the statistic for a search over `area`.
    static double threshold(const SearchArea& area);

private:
    struct Fft;
    struct Cell {
        double offset; // s
        double freq;   // Hz
        double stat;
    };
    struct Context;

    // Coarse search over offsets [lo, hi]; fills the best cells.
    void coarse(const Context& c, double lo, double hi, const SearchArea& area,
                std::vector<Cell>& best, std::size_t keep);
    // Direct correlation at one offset and frequency: the statistic.
    double correlate(const Context& c, double offset, double freq) const;
    Cell refine(const Context& c, const Cell& start, const SearchArea& area) const;
    bool steadyCarrier(const Context& c, const Cell& cell) const;
    // Pass-band noise level per sample around the slot (0: too little audio).
    double noiseLevel(const SlotAudio& audio);
    // Subtracts the steady carrier near `freq` from cleaned_ (which
    // audio.samples points at).
    void removeSteadyCarrier(SlotAudio& audio, double freq);
    void measure(const Context& c, const Cell& cell, KeyingFind& out) const;

    std::unique_ptr<Fft> fft_;
    std::vector<float> pattern_;            // template samples of the current search
    std::vector<float> pattern2_;           // the same, each twice (for re and im)
    std::vector<std::pair<int, int>> runs_; // [first, end) of its non-zero stretches
    double patternEnergy_ = 0.0;
    std::vector<float> scratch_;               // for the noise level's median
    std::vector<std::complex<float>> cleaned_; // the audio with steady carriers taken out
};

} // namespace beacons
