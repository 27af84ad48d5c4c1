#pragma once
// The keying of one beacon's turn (BeaconKeying) as it looks after the
// detector's baseband path: the envelope of a carrier at the centre, passed
// through the same boxcar and half-band filters, so that the matched filter
// matches the smoothed edges the detector really sees.
//
// Tabulated every 1 ms from kStart to kEnd seconds of keying time (0 = the
// first key-down as the table has it); read with linear interpolation; 0
// outside. Amplitude 1 is the full 100 W carrier.

#include <array>
#include <vector>

namespace beacons {

class KeyingTemplate {
public:
    static constexpr double kStart = -0.3; // s
    static constexpr double kEnd = 9.3;    // s
    static constexpr double kStep = 0.001; // s

    // The five parts of a turn whose strength is reported: the callsign and
    // the four dashes.
    static constexpr int kParts = 5;

    // The template of beacon 0..17 (built on its first use, kept for the
    // process); any other index gives the nearest beacon's.
    static const KeyingTemplate& of(int beacon);

    int beacon() const { return beacon_; }
    // Filtered envelope at a keying time in seconds.
    double at(double seconds) const { return lookUp(values_, seconds); }
    // The same averaged over +-kSmoothing: what a search on a grid of offsets
    // 2 kSmoothing apart matches, so that no offset between two grid points
    // falls far from both.
    double smoothedAt(double seconds) const { return lookUp(smoothed_, seconds); }
    // Half the offset grid step of KeyingSearch (s).
    static constexpr double kSmoothing = 0.024;
    // The table itself: values()[i] is the envelope at keying time
    // firstTime() + i * kStep.
    const std::vector<float>& values() const { return values_; }
    double firstTime() const { return first_; }
    // Part (0 callsign, 1..4 the dashes at 100 W .. 0.1 W) a keying time
    // belongs to: the parts meet half-way across the gaps between them.
    int partAt(double seconds) const {
        int p = 0;
        while (p + 1 < kParts && seconds >= partStart_[static_cast<std::size_t>(p + 1)])
            ++p;
        return p;
    }
    // Nominal amplitude of a part: 1 for the callsign and the first dash,
    // then 10^-0.5, 10^-1, 10^-1.5.
    double partAmplitude(int part) const { return partAmplitude_[static_cast<std::size_t>(part)]; }
    // True when a keying time lies at least `guard` seconds away from every
    // key-down interval (ramps included): there only noise is expected.
    bool keyUp(double seconds, double guard) const;
    // Key down and key up of dash 0..3 (s).
    double dashStart(int dash) const { return dashStart_[static_cast<std::size_t>(dash)]; }
    double dashEnd(int dash) const { return dashEnd_[static_cast<std::size_t>(dash)]; }

private:
    explicit KeyingTemplate(int beacon);
    double lookUp(const std::vector<float>& table, double seconds) const {
        const double x = (seconds - first_) / kStep;
        if (x <= 0.0 || x >= double(table.size() - 1))
            return 0.0;
        const std::size_t i = std::size_t(x);
        const double w = x - double(i);
        return table[i] + w * (table[i + 1] - table[i]);
    }

    int beacon_;
    double first_ = 0.0; // keying time of values_[0]
    std::vector<float> values_;
    std::vector<float> smoothed_;
    std::array<double, kParts> partStart_{};
    std::array<double, kParts> partAmplitude_{};
    std::vector<std::array<double, 2>> keyDown_; // [start, end + ramp] of each interval
    std::array<double, 4> dashStart_{};
    std::array<double, 4> dashEnd_{};
};

} // namespace beacons
