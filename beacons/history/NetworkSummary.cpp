#include "NetworkSummary.h"

#include <algorithm>
#include <set>

namespace beacons {

NetworkSummary summarizeNetwork(const std::vector<SlotReport>& reports, int64_t nowUtc) {
    NetworkSummary summary;
    std::array<std::array<std::set<QString>, kBeaconCount>, kBandCount> heardBy;
    std::array<std::array<bool, kBeaconCount>, kBandCount> listened{};
    std::array<std::array<bool, kBeaconCount>, kBandCount> heard{};
    for (const SlotReport& r : reports) {
        if (r.band < 0 || r.band >= kBandCount || r.beacon < 0 || r.beacon >= kBeaconCount ||
            r.slotStartUtc >= nowUtc || r.slotStartUtc < nowUtc - kOffAirSeconds)
            continue;
        const size_t band = size_t(r.band);
        const size_t beacon = size_t(r.beacon);
        listened[band][beacon] = true;
        const int level = r.levelHeard();
        if (level < 0)
            continue;
        heard[band][beacon] = true;
        if (r.slotStartUtc >= nowUtc - kSecondsPerCycle) {
            heardBy[band][beacon].insert(r.station);
            NetworkCell& cell = summary[band][beacon];
            cell.bestLevel = std::max(cell.bestLevel, level);
        }
    }
    for (size_t band = 0; band < size_t(kBandCount); ++band) {
        bool bandHeard = false;
        for (size_t beacon = 0; beacon < size_t(kBeaconCount); ++beacon)
            bandHeard = bandHeard || heard[band][beacon];
        for (size_t beacon = 0; beacon < size_t(kBeaconCount); ++beacon) {
            NetworkCell& cell = summary[band][beacon];
            cell.stations = int(heardBy[band][beacon].size());
            cell.offAir = bandHeard && listened[band][beacon] && !heard[band][beacon];
        }
    }
    return summary;
}

bool summarizeNetwork(const HistoryStore& store, int64_t nowUtc, NetworkSummary* summary) {
    ReportQuery query;
    query.fromUtc = nowUtc - kOffAirSeconds;
    query.toUtc = nowUtc;
    query.stations = Stations::Others;
    query.inTimeOrder = false;
    std::vector<SlotReport> reports;
    if (!store.forEachReport(query, [&reports](const SlotReport& r) {
            reports.push_back(r);
            return true;
        }))
        return false;
    *summary = summarizeNetwork(reports, nowUtc);
    return true;
}

} // namespace beacons
