#pragma once
// The history of slot reports: what every part that keeps or shows reception
// over days talks to. One real implementation, on SQLite (SqliteHistoryStore).
//
// Reports of the simulated receiver, and of recordings played as the input
// (stamped with the time they were played), are kept but never mix with real
// reception: every query answers either the received reports (sound card and
// recordings analysed at their own times) or the others, never both.

#include "BeaconTables.h"
#include "SlotReport.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>

namespace beacons {

// Which reports a query answers.
enum class Reception {
    Received,  // sound card and recordings analysed at their own times
    Simulated, // not received: the simulated receiver and recordings played as the input
};

// The reception a report belongs to.
inline Reception receptionOf(const SlotReport& report) {
    return report.isReceived() ? Reception::Received : Reception::Simulated;
}

// Whose reports a query answers: this station's own, other stations' (shared
// through the broker; received reports only), or both.
enum class Stations { Own, Others, All };

// A selection of reports: slot starts in [fromUtc, toUtc), one band or all.
struct ReportQuery {
    int64_t fromUtc = std::numeric_limits<int64_t>::min(); // s since 1970 UTC, included
    int64_t toUtc = std::numeric_limits<int64_t>::max();   // s since 1970 UTC, excluded
    int band = -1;                                         // 0..4, or -1 for every band
    Reception reception = Reception::Received;
    Stations stations = Stations::Own;
    // false: in the order the history keeps them (by source, band, beacon, then
    // slot start), which spares sorting a large answer.
    bool inTimeOrder = true;
};

// Another station's report as it came through the broker: report.station is
// its callsign, locator its six-character locator.
struct NetworkReport {
    SlotReport report;
    QString locator;
};

// A station that heard a beacon: its callsign, locator (empty when unknown),
// the weakest dash it heard in sequence (-1 none, 0 100 W .. 3 0.1 W) and the
// slot start of its last report (s since 1970 UTC).
struct NetworkStation {
    QString station;
    QString locator;
    int level = -1;
    int64_t lastUtc = 0;
};

// The newest report of each beacon (0..17) on each band (0..4); empty where
// there is none.
using LastVisits = std::array<std::array<std::optional<SlotReport>, kBeaconCount>, kBandCount>;

// How an attempt to store a report ended.
enum class StoreOutcome {
    Stored,
    Invalid,      // band, beacon or source out of range: the report was refused
    Unwritable,   // the file or its folder cannot be written now (full, read-only)
    Busy,         // another connection holds the file's write lock: try again later
    Damaged,      // the file is not a history database this program can use
    NewerVersion, // a history of a newer Beacons, whose schema this program does not know:
                  // healthy, and to be left exactly as it is
};

struct StoreResult {
    StoreOutcome outcome = StoreOutcome::Stored;
    QString error; // what went wrong, for the user; empty when stored
    bool ok() const { return outcome == StoreOutcome::Stored; }
};

// The hours of the day (UTC) at which one band's paths open: for each beacon
// and hour, how many of its visits in a span fell in that hour, in how many it
// was heard at 100 W, and the median SNR of the 100 W dash of those heard
// (NaN when none gave an estimate, or not asked for yet).
struct HourCell {
    int visits = 0;
    int heard = 0;
    double medianSnr100wDb = SlotReport::kNone;
};
using HoursTable = std::array<std::array<HourCell, 24>, kBeaconCount>;
struct HoursQuery {
    int band = 0;        // 0..4
    int64_t fromUtc = 0; // s since 1970 UTC, included
    int64_t toUtc = 0;   // s since 1970 UTC, excluded
    Reception reception = Reception::Received;
};

class HistoryStore {
public:
    virtual ~HistoryStore() = default;

    // Keeps one report; a report of this station for the same slot, band,
    // beacon and source replaces the one kept before. Another station's report
    // (station set) is kept once per station, slot, band and beacon: a copy
    // of one kept already is dropped.
    virtual StoreResult add(const SlotReport& report) = 0;

    // Calls visit for each report of the query in order of slot start, then
    // band, then source, then station (unless the query says otherwise), until
    // visit returns false. Returns false
    // when the history could not be read (error() says why); an empty history is no error.
    virtual bool forEachReport(const ReportQuery& query,
                               const std::function<bool(const SlotReport&)>& visit) const = 0;

    // The newest report of every beacon on every band of one reception.
    virtual LastVisits lastVisits(Reception reception) const = 0;

    // Fills table for the query, the medians left NaN. False when the
    // history could not be read (error() says why). This one goes through
    // forEachReport; a database does better.
    virtual bool hoursOfDay(const HoursQuery& query, HoursTable& table) const;
    // The median SNR of the 100 W dash of beacon's visits heard in hour
    // (0..23 UTC) in the query's span; NaN when none gave an estimate or the
    // history could not be read.
    virtual double medianSnr100w(const HoursQuery& query, int beacon, int hour) const;

    // Why the last call failed; empty after success.
    virtual QString error() const = 0;
};

} // namespace beacons
