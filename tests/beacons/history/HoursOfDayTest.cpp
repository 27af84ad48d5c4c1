// The hours of the day a band's paths open, as the database's queries work
// them out: against a hand-made hour, and against going through every report
// of twelve days of mixed reports.
#include "HistoryTestSupport.h"
#include "SqliteHistoryStore.h"

#include <cmath>
#include <random>

using namespace beacons;
using namespace beacons::test;

namespace {

SlotReport heardWithoutEstimate(int64_t t, int band, int beacon) {
    SlotReport r = heardReport(t, band, beacon, 0, 0.0);
    r.snrDashDb[0] = SlotReport::kNone;
    return r;
}

} // namespace

TEST(HoursOfDay, CountsVisitsAndHeardAndTakesTheMedianSnrOfTheHeard) {
    QTemporaryDir dir;
    SqliteHistoryStore store(dir.filePath("history.sqlite"));
    ASSERT_TRUE(store.open().ok());
    const int64_t from = utc("2026-12-01T00:00:00Z");
    const int64_t five = utc("2026-12-03T05:00:00Z"); // 05 UTC, beacon 3, band 2
    const std::vector<SlotReport> reports = {
        heardReport(five, 2, 3, 0, 1.0),
        heardReport(five + 180, 2, 3, 2, 3.0),
        heardReport(five + 360, 2, 3, 1, 2.0),
        heardReport(five + 540, 2, 3, 3, 10.0),
        heardWithoutEstimate(five + 720, 2, 3),
        heardReport(five + 900, 2, 3, -1, 0.0),
        heardReport(five + 3599 - 9, 2, 3, -1, 0.0),
        // Another day, same hour: counts in the same cell.
        heardReport(five + 86400, 2, 3, 0, -4.0),
        // Not counted: another band, the simulated receiver, before and at the span's ends.
        heardReport(five + 1080, 1, 3, 0, 30.0),
        heardReport(five + 1260, 2, 3, 0, 30.0, ReportSource::Simulated),
        heardReport(from - 10, 2, 3, 0, 30.0),
        heardReport(utc("2026-12-31T05:10:00Z"), 2, 3, 0, 30.0),
        // Included: the span's first slot (00 UTC), and a recording analysed.
        heardReport(from, 2, 7, 0, 5.0),
        heardReport(five + 1440, 2, 3, -1, 0.0, ReportSource::WavFile),
    };
    ASSERT_TRUE(store.addAll(reports).ok());

    HoursTable t;
    const HoursQuery december{2, from, utc("2026-12-31T05:10:00Z"), Reception::Received};
    ASSERT_TRUE(store.hoursOfDay(december, t)) << store.error().toStdString();
    const HourCell& cell = t[3][5];
    EXPECT_EQ(cell.visits, 9);
    EXPECT_EQ(cell.heard, 6);
    // Heard with SNRs -4, 1, 2, 3, 10: the middle one.
    EXPECT_NEAR(store.medianSnr100w(december, 3, 5), 2.0, 1e-9);
    EXPECT_EQ(t[7][0].visits, 1);
    EXPECT_NEAR(store.medianSnr100w(december, 7, 0), 5.0, 1e-9);
    int total = 0;
    for (const auto& row : t)
        for (const HourCell& c : row)
            total += c.visits;
    EXPECT_EQ(total, 10);

    // An even number of estimates: half-way between the middle two.
    ASSERT_TRUE(store.add(heardReport(five + 2880, 2, 3, 0, 2.5)).ok());
    ASSERT_TRUE(store.add(heardWithoutEstimate(five + 3600, 2, 3)).ok());
    const HoursQuery toTheEnd{2, from, utc("2026-12-31T00:00:00Z"), Reception::Received};
    ASSERT_TRUE(store.hoursOfDay(toTheEnd, t));
    EXPECT_NEAR(store.medianSnr100w(toTheEnd, 3, 5), 2.25, 1e-9);
    // Only heard without an estimate: no median.
    EXPECT_EQ(t[3][6].heard, 1);
    EXPECT_TRUE(std::isnan(store.medianSnr100w(toTheEnd, 3, 6)));
    EXPECT_TRUE(std::isnan(store.medianSnr100w(toTheEnd, 3, 7)));
    // The simulated reception has its own.
    ASSERT_TRUE(store.hoursOfDay({2, from, utc("2026-12-31T00:00:00Z"), Reception::Simulated}, t));
    EXPECT_EQ(t[3][5].visits, 1);
}

// Twelve days of reports of every band, both receptions, with and without
// estimates: the grouped query and going through every report agree cell by cell.
TEST(HoursOfDay, GroupedQueryAgreesWithGoingThroughEveryReport) {
    QTemporaryDir dir;
    SqliteHistoryStore store(dir.filePath("history.sqlite"));
    ASSERT_TRUE(store.open().ok());
    std::mt19937 random(23);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const int64_t start = utc("2026-11-01T00:00:00Z");
    std::vector<SlotReport> reports;
    for (int64_t t = start; t < start + 12 * 86400; t += 10) {
        const int band = int(t / 180 % 5);
        const double u = uniform(random);
        SlotReport r = heardReport(t, band, beaconAt(t, band), u < 0.4 ? -1 : int(u * 4) % 4,
                                   std::round(uniform(random) * 300.0) / 10.0 - 10.0,
                                   u > 0.95 ? ReportSource::Simulated : ReportSource::SoundCard);
        if (u > 0.9 && u <= 0.95)
            r.snrDashDb[0] = SlotReport::kNone;
        reports.push_back(r);
    }
    ASSERT_TRUE(store.addAll(reports).ok());
    for (const HoursQuery& q : {HoursQuery{1, start + 86400 * 3 + 7, start + 86400 * 10 + 3600},
                                HoursQuery{4, start, start + 12 * 86400},
                                HoursQuery{0, start, start + 12 * 86400, Reception::Simulated}}) {
        SCOPED_TRACE(q.band);
        HoursTable grouped;
        HoursTable scanned;
        ASSERT_TRUE(store.hoursOfDay(q, grouped));
        ASSERT_TRUE(store.HistoryStore::hoursOfDay(q, scanned));
        int visits = 0;
        for (int b = 0; b < kBeaconCount; ++b) {
            for (int h = 0; h < 24; ++h) {
                const HourCell& g = grouped[size_t(b)][size_t(h)];
                const HourCell& s = scanned[size_t(b)][size_t(h)];
                visits += g.visits;
                EXPECT_EQ(g.visits, s.visits) << b << " " << h;
                EXPECT_EQ(g.heard, s.heard) << b << " " << h;
                if (h != b * 5 % 24) // the medians of one hour of each beacon
                    continue;
                const double grouped = store.medianSnr100w(q, b, h);
                const double scanned = store.HistoryStore::medianSnr100w(q, b, h);
                EXPECT_EQ(std::isnan(grouped), std::isnan(scanned)) << b << " " << h;
                if (!std::isnan(scanned)) {
                    EXPECT_NEAR(grouped, scanned, 1e-9) << b << " " << h;
                }
            }
        }
        EXPECT_GT(visits, 100);
    }
}
