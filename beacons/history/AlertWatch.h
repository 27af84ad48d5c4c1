#pragma once
// Watches for openings: a beacon (or any), a band (or any) and a level ("heard
// at 100 W" .. "heard at 0.1 W"). A watch is met in a three-minute cycle when
// a report of that cycle matching it was heard down to its level; it alerts
// when it is met after at least kQuietCyclesBeforeAlert cycles, each with a
// matching report, in which it was not. Cycles without a matching report (the
// band not watched) leave the count as it is. No widgets.

#include "SlotReport.h"

#include <QString>
#include <optional>
#include <vector>

namespace beacons {

constexpr int kQuietCyclesBeforeAlert = 2;

struct AlertWatch {
    int beacon = -1; // 0..17, -1 any beacon
    int band = -1;   // 0..4, -1 any band
    int level = 0;   // 0: heard at 100 W .. 3: heard at 0.1 W
    bool operator==(const AlertWatch& o) const {
        return beacon == o.beacon && band == o.band && level == o.level;
    }
};

// "VK6RBP on 21 MHz heard at 10 W", "any beacon on any band heard at 100 W".
QString watchText(const AlertWatch& watch);
// Watches as kept in settings: "beacon,band,level" joined with ";" (-1: any).
QString watchesSetting(const std::vector<AlertWatch>& watches);
// Entries that do not read as a watch are left out.
std::vector<AlertWatch> watchesFromSetting(const QString& text);

// A watch met after its quiet cycles.
struct Alert {
    AlertWatch watch;
    SlotReport report;
};
// "VK6RBP heard on 21 MHz" and "down to 10 W, 100 W dash +12.3 dB, 12:03 UTC".
QString alertSummary(const Alert& alert);
QString alertBody(const Alert& alert);

class AlertTracker {
public:
    // Watches from now on; each starts with no quiet cycles counted.
    void setWatches(const std::vector<AlertWatch>& watches);
    const std::vector<AlertWatch>& watches() const { return watches_; }
    // False (the default): reports not received (the simulated receiver, a
    // recording played as the input) are ignored.
    void setIncludeSimulated(bool include) { includeSimulated_ = include; }
    bool includeSimulated() const { return includeSimulated_; }

    // Takes a report (in order of slot start); the alerts it sets off, at most
    // one per watch.
    std::vector<Alert> take(const SlotReport& report);

private:
    struct State {
        int64_t cycle = -1;
        bool seen = false; // a matching report in cycle
        bool met = false;  // met in cycle
        int quietCycles = 0;
    };
    std::vector<AlertWatch> watches_;
    std::vector<State> states_;
    bool includeSimulated_ = false;
};

} // namespace beacons
