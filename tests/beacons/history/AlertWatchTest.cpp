// Watches: when a watch alerts (met after two quiet cycles), when it does not
// (met at once, met again too soon, cycles without its band, others' reports,
// the simulated receiver), and how watches are kept in settings.
#include "AlertWatch.h"
#include "BeaconTables.h"
#include "HistoryTestSupport.h"

using namespace beacons;
using namespace beacons::test;

namespace {

struct Visit {
    int cycle;
    int beacon;
    int band;
    int level; // -1 not heard .. 3 down to 0.1 W
    ReportSource source = ReportSource::SoundCard;
};

// The cycles (as given) in which the watch alerted.
std::vector<int> alertCycles(const AlertWatch& watch, const std::vector<Visit>& visits,
                             bool includeSimulated = false) {
    AlertTracker tracker;
    tracker.setWatches({watch});
    tracker.setIncludeSimulated(includeSimulated);
    const int64_t start = utc("2026-12-16T12:00:00Z");
    std::vector<int> cycles;
    int slot = 0;
    for (const Visit& v : visits) {
        // Reports of one cycle in different slots, in time order.
        const int64_t t = start + int64_t(v.cycle) * kSecondsPerCycle + (slot++ % 18) * 10;
        for (const Alert& a :
             tracker.take(heardReport(t, v.band, v.beacon, v.level, 5.0, v.source))) {
            EXPECT_EQ(a.watch, watch);
            cycles.push_back(v.cycle);
        }
    }
    return cycles;
}

constexpr int kVk = 5;   // VK6RBP
constexpr int kBand = 2; // 21 MHz

} // namespace

TEST(AlertWatch, AlertsWhenMetAfterTwoCyclesNotMet) {
    const AlertWatch tenWatts{kVk, kBand, 1};
    const struct {
        const char* what;
        AlertWatch watch;
        std::vector<Visit> visits;
        std::vector<int> alerts;
        bool includeSimulated = false;
    } cases[] = {
        {"met after two cycles not met (one heard at 100 W only)",
         tenWatts,
         {{0, kVk, kBand, -1}, {1, kVk, kBand, 0}, {2, kVk, kBand, 1}},
         {2}},
        {"met from the start: nothing to tell",
         tenWatts,
         {{0, kVk, kBand, 2}, {1, kVk, kBand, -1}, {2, kVk, kBand, 3}},
         {}},
        {"met again too soon, after one cycle not met",
         tenWatts,
         {{0, kVk, kBand, -1},
          {1, kVk, kBand, -1},
          {2, kVk, kBand, 1},
          {3, kVk, kBand, -1},
          {4, kVk, kBand, 1}},
         {2}},
        {"met again after two cycles not met",
         tenWatts,
         {{0, kVk, kBand, -1},
          {1, kVk, kBand, -1},
          {2, kVk, kBand, 1},
          {3, kVk, kBand, -1},
          {4, kVk, kBand, 0},
          {5, kVk, kBand, 2}},
         {2, 5}},
        {"cycles without the band's visit do not count as not met",
         tenWatts,
         {{0, kVk, kBand, -1}, {5, kVk, kBand, 1}},
         {}},
        {"other beacons and bands do not count",
         tenWatts,
         {{0, 6, kBand, -1}, {1, kVk, 1, -1}, {2, kVk, kBand, 1}},
         {}},
        {"the simulated receiver is ignored",
         tenWatts,
         {{0, kVk, kBand, -1, ReportSource::Simulated},
          {1, kVk, kBand, -1, ReportSource::Simulated},
          {2, kVk, kBand, 3, ReportSource::Simulated}},
         {}},
        {"unless asked for",
         tenWatts,
         {{0, kVk, kBand, -1, ReportSource::Simulated},
          {1, kVk, kBand, -1, ReportSource::Playback},
          {2, kVk, kBand, 3, ReportSource::Simulated}},
         {2},
         true},
        {"any beacon on any band: once in a cycle where several meet it",
         AlertWatch{-1, -1, 0},
         {{0, 1, 0, -1}, {0, 2, 3, -1}, {1, 4, 1, -1}, {2, 3, 0, -1}, {2, 7, 4, 0}, {2, 8, 2, 2}},
         {2}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(alertCycles(c.watch, c.visits, c.includeSimulated), c.alerts) << c.what;
}

TEST(AlertWatch, WatchesKeptInSettingsAndNamedInNotifications) {
    const std::vector<AlertWatch> watches = {{kVk, kBand, 1}, {-1, 4, 0}, {0, -1, 3}};
    EXPECT_EQ(watchesSetting(watches), "5,2,1;-1,4,0;0,-1,3");
    EXPECT_EQ(watchesFromSetting(watchesSetting(watches)), watches);
    EXPECT_EQ(watchesFromSetting("5,2,1;18,0,0;1,5,0;1,1,4;x,1,1;1,1;;-1,-1,0 "),
              (std::vector<AlertWatch>{{kVk, kBand, 1}, {-1, -1, 0}}));
    EXPECT_EQ(watchText(watches[0]), "VK6RBP on 21 MHz heard at 10 W");
    EXPECT_EQ(watchText(watches[1]), "any beacon on 28 MHz heard at 100 W");
    EXPECT_EQ(watchText(watches[2]), "4U1UN on any band heard at 0.1 W");

    const Alert a{watches[0], heardReport(utc("2026-12-16T12:03:50Z"), kBand, kVk, 2, 12.34)};
    EXPECT_EQ(alertSummary(a), "VK6RBP heard on 21 MHz");
    EXPECT_EQ(
        alertBody(a),
        "down to 1 W, 100 W dash +12.3 dB, 12:03 UTC (watch: VK6RBP on 21 MHz heard at 10 W)");
}
