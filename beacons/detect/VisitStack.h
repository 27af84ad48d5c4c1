#pragma once
// Weaker beacons over several visits: the last visits of each beacon on each
// band searched together.
//
// Each visit keeps the baseband around its slot's keying, aligned on the
// keying offset and the carrier offset common to the band when it was made
// (CommonOffsets; none known: the clock and the centre as they are), and its
// statistic over a small area around that alignment (+-kOffsetReach s,
// +-kFreqReach Hz: the matched filter's |Z|^2 over its noise, mean 1 for
// noise alone). A stack adds the statistics of the visits of the same beacon
// on the same band in the last N cycles (N = visits(), 2..8; at least two
// visits there) cell by cell: the carrier's phase is not kept from one visit
// to the next, three minutes apart, but the offsets are. The stack is heard
// when its largest sum passes a threshold set, as the single-visit search's
// are, for a false find in 0.3 % of noise-only stacks; its 100 W dash's SNR
// is then measured over the visits at that cell, against the noise the
// search measured in each (the spectrum's median: right for the weak beacons
// stacking is for; a strong beacon raises it and reads 1 to 2 dB low).

#include "KeyingSearch.h"

#include <QtGlobal>

#include <complex>
#include <deque>
#include <map>
#include <utility>
#include <vector>

namespace beacons {

class VisitStack {
public:
    static constexpr int kMinVisits = 2;
    static constexpr int kMaxVisits = 8;
    static constexpr int kDefaultVisits = 4;
    static constexpr double kOffsetReach = 0.1; // s
    static constexpr double kFreqReach = 2.0;   // Hz

    struct Result {
        int visits = 0; // combined; 0: fewer than two
        double statistic = 0.0;
        bool heard = false;
        double snr100wDb = 0.0; // NaN unless heard
    };

    // Visits combined, brought into 2..8.
    void setVisits(int n);
    int visits() const { return visits_; }

    // One visit of `beacon` on `band` in the slot at slotUtc (s): the slot's
    // baseband, the pass-band noise level per sample around it (as
    // KeyingSearch measured it), and the alignment (keying offset, s; carrier
    // offset from the centre, Hz). Gives the stack of the last visits() cycles
    // of that beacon on that band, this visit included.
    Result add(qint64 slotUtc, int band, int beacon, const SlotAudio& audio, double noise,
               double offsetS, double freqHz);
    void clear() { visits_by_.clear(); }

    // Threshold of a sum of `visits` statistics over the searched area.
    static double threshold(int visits);

private:
    struct Visit {
        qint64 slotUtc = 0;
        std::vector<std::complex<float>> samples; // derotated by freq
        double zero = 0.0;                        // fractional index of the aligned keying start
        int validFrom = 0, validTo = 0;
        double noise = 0.0;
        double freq = 0.0;
        std::vector<float> map; // statistic by offset step (rows) and frequency step
    };
    void fillMap(Visit& v, int beacon) const;
    // Power of the 100 W carrier as the 100 W dash shows it at a cell, and
    // the noise it is measured against (per sample, at the cell's frequency).
    std::pair<double, double> dashPower(const Visit& v, int beacon, double offset,
                                        double freq) const;

    int visits_ = kDefaultVisits;
    std::map<std::pair<int, int>, std::deque<Visit>> visits_by_; // by band, beacon
};

} // namespace beacons
