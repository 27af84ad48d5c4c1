#pragma once
// The clock check: how far the computer clock is off, judged from the keying
// of the beacons heard (their transmitters are keyed on GPS time).
//
// Each beacon heard gives its keying offset (SlotReport::offsetMs: the keying
// found minus the keying expected by the computer clock, positive when it
// arrives later) less its path delay (the short-path distance over the speed
// of light, kLightKmPerSecond). A computer clock that runs ahead sees the
// keying late, so the corrected offset is the clock's error, positive when
// the computer clock is ahead. What the audio path adds on the way (receiver
// filters, sound card buffering) counts as part of it.
//
// An estimate exists only when at least three different beacons heard in the
// last 15 minutes (the latest of each) agree within 0.1 s; it is the median
// of the largest agreeing group. Time is given by the caller, never read.

#include "BeaconTables.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>
#include <vector>

namespace beacons {

struct SlotReport;

class ClockCheck {
public:
    static constexpr qint64 kWindowMs = 15 * 60 * 1000;
    static constexpr double kAgreementSeconds = 0.1;
    static constexpr int kMinBeacons = 3;

    // Short-path distance from the station to beacon 0..17, km (0 or more);
    // 0 for every beacon until set.
    void setDistances(const std::array<double, kBeaconCount>& km) { distanceKm_ = km; }

    // A beacon 0..17 heard in the slot starting at slotStartUtcMs with its
    // keying offset in ms.
    void add(int beacon, qint64 slotStartUtcMs, double offsetMs);
    // A report: counted when its 100 W dash was heard and its offset is known.
    void add(const SlotReport& report);

    // The computer clock's error in seconds (positive: ahead) at nowUtcMs;
    // nothing without agreement.
    std::optional<double> errorSeconds(qint64 nowUtcMs) const;

    void clear() { heard_.clear(); }

private:
    struct Heard {
        int beacon;
        qint64 utcMs;
        double correctedS;
    };
    std::array<double, kBeaconCount> distanceKm_{};
    std::vector<Heard> heard_;
};

// Status-strip text of an estimate: "Clock +0.23 s" (sign always shown, two
// decimals; a value that rounds to zero shows "+0.00").
QString clockCheckText(double errorSeconds);
// True when the estimate, as shown, is more than 0.5 s away from zero: the
// text is then shown in the warning colour.
bool clockCheckWarns(double errorSeconds);

} // namespace beacons
