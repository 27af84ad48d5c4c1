#pragma once
// What the beacons heard lately have in common, which narrows the search for
// the next ones: the keying offset (the computer clock's error plus the
// audio path's delay, the same for every beacon up to its path delay of
// 0..70 ms) and, per band, the carrier offset from the analyser centre (the
// receiver's tuning error).
//
// A common keying offset is known when at least three different beacons
// heard in the last 15 minutes (of slot time, so that a recording behaves
// as live audio does) lie within 0.1 s of each other; a common carrier
// offset on a band when three different beacons heard there lie within
// 1 Hz. The narrowed area is +-0.1 s around the common keying offset and,
// where known, +-2 Hz around the band's carrier offset.

#include "KeyingSearch.h"

#include <QtGlobal>

#include <optional>
#include <vector>

namespace beacons {

class CommonOffsets {
public:
    static constexpr qint64 kWindowSeconds = 15 * 60;
    static constexpr int kMinBeacons = 3;
    static constexpr double kOffsetSpan = 0.1;      // s
    static constexpr double kFreqSpan = 1.0;        // Hz
    static constexpr double kOffsetHalfWidth = 0.1; // s
    static constexpr double kFreqHalfWidth = 2.0;   // Hz

    // A beacon found in the slot starting at slotUtc (s since the epoch) on
    // band 0..4 with its keying offset (s) and carrier offset (Hz).
    void add(qint64 slotUtc, int band, int beacon, double offsetS, double freqHz);
    // The area to search first for a slot at slotUtc on a band: `full`
    // narrowed by what is common; nothing while no keying offset is common.
    std::optional<SearchArea> narrowArea(qint64 slotUtc, int band, const SearchArea& full) const;
    // What is common for a slot at slotUtc on a band: the keying offset (s)
    // and the band's carrier offset (Hz), each where known.
    struct Agreed {
        std::optional<double> offset;
        std::optional<double> freq;
    };
    Agreed agreed(qint64 slotUtc, int band) const;
    void clear() { heard_.clear(); }

private:
    struct Heard {
        qint64 utc;
        int band;
        int beacon;
        double offset;
        double freq;
    };
    std::vector<Heard> heard_; // in time order
};

} // namespace beacons
