#pragma once
// What the Propagation view shows, apart from how it is drawn: the last visit
// of each beacon on each band, and one band's reports over a span of time laid
// out in columns, from which the view paints when each path opened and closed.
//
// The model reads the history once when the view opens (or its band, span or
// reception changes) and then takes each new report as it arrives.

#include "HistoryStore.h"

#include <QString>
#include <vector>

namespace beacons {

// A report stands for its band until the band's next visit, for at most this
// long: with all five bands scanned a band comes round every five cycles.
constexpr int64_t kReportHoldSeconds = 5 * kSecondsPerCycle; // 900 s

// One column of a beacon's timeline row.
struct TimelineCell {
    enum State { NoReport, NotHeard, Heard };
    State state = NoReport;
    double snrDb = SlotReport::kNone; // SNR of the 100 W dash when Heard (NaN: no estimate)
    int report = -1; // index in the beacon's reports of the report shown: the strongest
                     // heard, else the latest not heard; -1 for NoReport
};

// The span of a timeline ending now: from the start of the cycle that ends
// spanSeconds after it to the end of the cycle that holds nowUtc. Seconds
// since 1970 UTC; the span should be a multiple of the cycle.
struct TimeWindow {
    int64_t fromUtc;
    int64_t toUtc;
};
TimeWindow timelineWindow(int64_t nowUtc, int64_t spanSeconds);

// Lays out reports (of one beacon on one band, in order of slot start) in
// `columns` equal columns over window. Each report counts from the start of
// its cycle until the cycle of the next report, for at least one cycle and at
// most kReportHoldSeconds. A column shows the strongest 100 W dash heard among
// the reports it meets; if none was heard there, NotHeard.
std::vector<TimelineCell> layOutTimeline(const std::vector<SlotReport>& reports, TimeWindow window,
                                         int columns);

// The age of a report as a matrix cell shows it: "now" under a minute, then
// "12 min", "5 h" (from 90 minutes), "3 d" (from 48 hours). Whole units, rounded down.
QString ageText(int64_t seconds);

// A report in words for the view's report line, two lines:
//   "VK6RBP on 21 MHz, 2026-12-16 12:03:50 UTC (14 min ago), sound card: heard down to 10 W"
//   "SNR in 2500 Hz: callsign +12.3 dB, 100 W +10.1 dB, 10 W +0.3 dB, 1 W not heard
//    (-9.8 dB), 0.1 W not heard; carrier 801.2 Hz, keying 35 ms late"
// nowUtc: s since 1970 UTC, for the age.
QString describeReport(const SlotReport& report, int64_t nowUtc);

class PropagationModel {
public:
    struct Selection {
        int band = 0;                // the timeline's band, 0..4
        int64_t spanSeconds = 86400; // the timeline's span: 3 h, 24 h or 7 days
        Reception reception = Reception::Received;
    };

    // Reads the last visits and the timeline's reports ending at nowUtc (s
    // since 1970 UTC). False when the history cannot be read (store.error()
    // says why); the model is then empty.
    bool load(const HistoryStore& store, const Selection& selection, int64_t nowUtc);
    // Takes a new report; true when it changed what the view shows.
    bool add(const SlotReport& report);

    const Selection& selection() const { return selection_; }
    const LastVisits& lastVisits() const { return lastVisits_; }
    // The selected band's reports of beacon 0..17, in order of slot start.
    const std::vector<SlotReport>& timeline(int beacon) const { return timeline_[size_t(beacon)]; }

private:
    Selection selection_;
    LastVisits lastVisits_;
    std::array<std::vector<SlotReport>, kBeaconCount> timeline_;
};

} // namespace beacons
