// The hours of the day by going through every report of the span: what a
// store without a query language of its own does, and the measure the
// database's grouped query is held to.
#include "HistoryStore.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace beacons {

bool HistoryStore::hoursOfDay(const HoursQuery& query, HoursTable& table) const {
    table = HoursTable{};
    std::array<std::array<std::vector<double>, 24>, kBeaconCount> snrs;
    ReportQuery q;
    q.fromUtc = query.fromUtc;
    q.toUtc = query.toUtc;
    q.band = query.band;
    q.reception = query.reception;
    q.inTimeOrder = false;
    const bool read = forEachReport(q, [&](const SlotReport& r) {
        const int hour = int(((r.slotStartUtc % 86400) + 86400) % 86400 / 3600);
        HourCell& cell = table[size_t(r.beacon)][size_t(hour)];
        ++cell.visits;
        if (r.heard[0]) {
            ++cell.heard;
            if (std::isfinite(r.snrDashDb[0]))
                snrs[size_t(r.beacon)][size_t(hour)].push_back(r.snrDashDb[0]);
        }
        return true;
    });
    if (!read)
        return false;
    for (int b = 0; b < kBeaconCount; ++b) {
        for (int h = 0; h < 24; ++h) {
            std::vector<double>& v = snrs[size_t(b)][size_t(h)];
            if (v.empty())
                continue;
            std::sort(v.begin(), v.end());
            const size_t n = v.size();
            table[size_t(b)][size_t(h)].medianSnr100wDb =
                n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
        }
    }
    return true;
}

} // namespace beacons
