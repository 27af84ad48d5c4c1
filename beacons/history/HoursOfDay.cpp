// The hours of the day by going through every report of the span: what a
// store without a query language of its own does, and the measure the
// database's grouped query is held to.
#include "HistoryStore.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace beacons {

namespace {

int hourOf(int64_t utc) {
    return int(((utc % 86400) + 86400) % 86400 / 3600);
}

ReportQuery reportsOf(const HoursQuery& query) {
    ReportQuery q;
    q.fromUtc = query.fromUtc;
    q.toUtc = query.toUtc;
    q.band = query.band;
    q.reception = query.reception;
    q.inTimeOrder = false;
    return q;
}

} // namespace

bool HistoryStore::hoursOfDay(const HoursQuery& query, HoursTable& table) const {
    table = HoursTable{};
    return forEachReport(reportsOf(query), [&](const SlotReport& r) {
        HourCell& cell = table[size_t(r.beacon)][size_t(hourOf(r.slotStartUtc))];
        ++cell.visits;
        cell.heard += r.heard[0] ? 1 : 0;
        return true;
    });
}

double HistoryStore::medianSnr100w(const HoursQuery& query, int beacon, int hour) const {
    std::vector<double> snrs;
    const bool read = forEachReport(reportsOf(query), [&](const SlotReport& r) {
        if (r.beacon == beacon && hourOf(r.slotStartUtc) == hour && r.heard[0] &&
            std::isfinite(r.snrDashDb[0]))
            snrs.push_back(r.snrDashDb[0]);
        return true;
    });
    if (!read || snrs.empty())
        return SlotReport::kNone;
    std::sort(snrs.begin(), snrs.end());
    const size_t n = snrs.size();
    return n % 2 ? snrs[n / 2] : (snrs[n / 2 - 1] + snrs[n / 2]) / 2;
}

} // namespace beacons
