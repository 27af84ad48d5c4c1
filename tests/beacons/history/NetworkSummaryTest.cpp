// The network's view of each beacon: stations that heard it in the last
// cycle, their best level, and "off air?" only where stations listened and
// heard the band's other beacons.

#include "NetworkSummary.h"
#include "HistoryTestSupport.h"
#include "SqliteHistoryStore.h"

using namespace beacons;
using namespace beacons::test;

namespace {

const int64_t kNow = utc("2026-06-01T12:09:00Z"); // a cycle boundary

struct Heard {
    const char* station;
    int beacon;
    int64_t ago; // s before kNow
    int level;   // -1: listened, not heard
};

SlotReport reportOf(const Heard& h, int band = 2) {
    SlotReport r = heardReport(kNow - h.ago, band, h.beacon, h.level, 5.0);
    r.station = QString::fromLatin1(h.station);
    return r;
}

} // namespace

TEST(NetworkSummary, StationsOfTheLastCycleAndOffAirOnlyWhereTheBandWasHeard) {
    const struct {
        const char* name;
        std::vector<Heard> heard;
        int stations;
        int bestLevel;
        bool offAir;
    } rows[] = {
        {"two stations", {{"K1A", 4, 30, 1}, {"K2B", 4, 100, 3}, {"K2B", 4, 170, 0}}, 2, 3, false},
        {"one station twice", {{"K1A", 4, 30, 1}, {"K1A", 4, 150, 2}}, 1, 2, false},
        {"heard the cycle before only", {{"K1A", 4, 200, 2}, {"K2B", 4, 10, -1}}, 0, -1, false},
        {"silent while others are heard",
         {{"K1A", 4, 10, -1}, {"K1A", 4, 400, -1}, {"K1A", 5, 20, 2}},
         0,
         -1,
         true},
        {"silent with the whole band", {{"K1A", 4, 10, -1}, {"K1A", 5, 20, -1}}, 0, -1, false},
        {"nobody listened to it", {{"K1A", 5, 20, 2}}, 0, -1, false},
        {"heard only longer ago than three cycles",
         {{"K1A", 4, 600, 3}, {"K1A", 4, 10, -1}, {"K2B", 6, 5, 0}},
         0,
         -1,
         true},
        {"a report of the current cycle does not count", {{"K1A", 4, -10, 3}}, 0, -1, false},
    };
    for (const auto& row : rows) {
        std::vector<SlotReport> reports;
        for (const Heard& h : row.heard)
            reports.push_back(reportOf(h));
        const NetworkCell cell = summarizeNetwork(reports, kNow)[2][4];
        EXPECT_EQ(cell.stations, row.stations) << row.name;
        EXPECT_EQ(cell.bestLevel, row.bestLevel) << row.name;
        EXPECT_EQ(cell.offAir, row.offAir) << row.name;
        // Another band is untouched.
        EXPECT_FALSE(summarizeNetwork(reports, kNow)[1][4].offAir) << row.name;
    }
}

TEST(NetworkSummary, ReadFromTheHistoryOtherStationsOnly) {
    QTemporaryDir dir;
    SqliteHistoryStore store(dir.filePath(QStringLiteral("history.sqlite")));
    ASSERT_TRUE(store.add(heardReport(kNow - 30, 2, 4, 3, 5.0)).ok()); // this station's own
    ASSERT_TRUE(store
                    .addNetwork({{reportOf({"K1A", 4, 30, 1}), QStringLiteral("FN42aa")},
                                 {reportOf({"K1A", 5, 30, -1}), QStringLiteral("FN42aa")},
                                 {reportOf({"K2B", 6, 40, 0}), QStringLiteral("JN58td")}})
                    .ok());
    NetworkSummary summary;
    ASSERT_TRUE(summarizeNetwork(store, kNow, &summary));
    EXPECT_EQ(summary[2][4].stations, 1);
    EXPECT_EQ(summary[2][4].bestLevel, 1);
    EXPECT_TRUE(summary[2][5].offAir);
    EXPECT_EQ(summary[2][6].stations, 1);
}
