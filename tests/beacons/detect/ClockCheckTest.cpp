// The clock check and the agreement rule it shares with the detector's
// narrowing: three different beacons within 0.1 s, path delays taken off,
// 15 minutes of memory, and the text of the status strip.
#include "ClockCheck.h"
#include "CommonOffsets.h"
#include "OffsetAgreement.h"
#include "SlotReport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace beacons;

namespace {

constexpr qint64 kT0 = 1717243200000LL; // ms

} // namespace

TEST(OffsetAgreement, LargestGroupWithinTheSpanGivesItsMedian) {
    struct Row {
        const char* name;
        std::vector<double> values;
        double span;
        int minCount;
        double want; // NaN: nothing agreed
    };
    const double none = std::nan("");
    const Row rows[] = {
        {"three_close", {0.20, 0.25, 0.28}, 0.1, 3, 0.25},
        {"two_close_one_far", {0.20, 0.25, 0.90}, 0.1, 3, none},
        {"outlier_ignored", {0.20, 0.25, 0.28, 0.31, -0.70}, 0.1, 3, 0.28},
        {"span_is_inclusive", {0.0, 0.05, 0.1}, 0.1, 3, 0.05},
        {"larger_group_wins", {0.0, 0.05, 0.5, 0.52, 0.55, 0.58}, 0.1, 3, 0.535},
        {"tighter_group_on_a_tie", {0.0, 0.09, 0.095, 0.5, 0.51, 0.52}, 0.1, 3, 0.51},
        {"not_a_number_ignored", {0.1, none, 0.12, 0.14}, 0.1, 3, 0.12},
        {"empty", {}, 0.1, 3, none},
        {"fewer_than_asked", {1.0, 1.0}, 0.1, 3, none},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<double> got = agreedValue(row.values, row.span, row.minCount);
        if (std::isnan(row.want)) {
            EXPECT_FALSE(got.has_value());
        } else {
            ASSERT_TRUE(got.has_value());
            EXPECT_NEAR(*got, row.want, 1e-12);
        }
    }
}

TEST(ClockCheck, ThreeBeaconsAgreeingGiveTheErrorLessTheirPathDelays) {
    ClockCheck check;
    std::array<double, kBeaconCount> km{};
    km[0] = 6000.0;  // 20.0 ms
    km[4] = 18000.0; // 60.0 ms
    km[9] = 12000.0; // 40.0 ms
    check.setDistances(km);
    EXPECT_FALSE(check.errorSeconds(kT0).has_value());
    // The clock is 0.30 s ahead: each keying arrives 300 ms plus its path late.
    check.add(0, kT0, 320.0);
    check.add(4, kT0 + 10000, 360.0);
    EXPECT_FALSE(check.errorSeconds(kT0 + 20000).has_value()) << "two beacons are not enough";
    check.add(0, kT0 + 180000, 321.0); // the same beacon again still counts once
    EXPECT_FALSE(check.errorSeconds(kT0 + 190000).has_value());
    check.add(9, kT0 + 190000, 341.0);
    const std::optional<double> e = check.errorSeconds(kT0 + 200000);
    ASSERT_TRUE(e.has_value());
    EXPECT_NEAR(*e, 0.300, 0.002);
    // Without the path delays the three would still agree, 40 ms too late.
    ClockCheck raw;
    raw.add(0, kT0, 320.0);
    raw.add(4, kT0, 360.0);
    raw.add(9, kT0, 340.0);
    EXPECT_NEAR(raw.errorSeconds(kT0).value_or(0), 0.340, 1e-9);
}

TEST(ClockCheck, DisagreementAndAgeLeaveNothingShown) {
    ClockCheck check;
    check.add(1, kT0, 100.0);
    check.add(2, kT0, 150.0);
    check.add(3, kT0, 260.0); // 0.16 s spread: no agreement
    EXPECT_FALSE(check.errorSeconds(kT0 + 1000).has_value());
    check.add(5, kT0 + 60000, 120.0);
    ASSERT_TRUE(check.errorSeconds(kT0 + 60000).has_value());
    EXPECT_NEAR(*check.errorSeconds(kT0 + 60000), 0.120, 1e-9);
    // Fifteen minutes after the first three, only one is left.
    EXPECT_TRUE(check.errorSeconds(kT0 + 15 * 60000).has_value());
    EXPECT_FALSE(check.errorSeconds(kT0 + 15 * 60000 + 1).has_value());
    // A beacon's newer offset replaces its older one.
    ClockCheck moved;
    moved.add(1, kT0, 100.0);
    moved.add(2, kT0, 110.0);
    moved.add(3, kT0, 120.0);
    moved.add(3, kT0 + 1000, 900.0);
    EXPECT_FALSE(moved.errorSeconds(kT0 + 2000).has_value());
}

TEST(ClockCheck, ReportsCountOnlyWhenTheirHighPowerDashWasHeard) {
    ClockCheck check;
    for (int b = 0; b < 3; ++b) {
        SlotReport r;
        r.beacon = b;
        r.slotStartUtc = kT0 / 1000 + 10 * b;
        r.offsetMs = -200.0;
        r.heard[0] = b != 1;
        check.add(r);
    }
    EXPECT_FALSE(check.errorSeconds(kT0 + 30000).has_value());
    SlotReport late;
    late.beacon = 7;
    late.slotStartUtc = kT0 / 1000 + 40;
    late.offsetMs = -210.0;
    late.heard[0] = true;
    check.add(late);
    EXPECT_NEAR(check.errorSeconds(kT0 + 50000).value_or(0), -0.200, 1e-9);
}

TEST(ClockCheck, StatusTextAndWarning) {
    struct Row {
        double seconds;
        const char* text;
        bool warns;
    };
    const Row rows[] = {
        {0.23, "Clock +0.23 s", false},  {-0.23, "Clock -0.23 s", false},
        {0.0, "Clock +0.00 s", false},   {-0.004, "Clock +0.00 s", false},
        {0.5, "Clock +0.50 s", false},   {0.51, "Clock +0.51 s", true},
        {-0.8, "Clock -0.80 s", true},   {1.234, "Clock +1.23 s", true},
        {-12.5, "Clock -12.50 s", true}, {0.996, "Clock +1.00 s", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.seconds);
        EXPECT_EQ(clockCheckText(row.seconds), QString::fromLatin1(row.text));
        EXPECT_EQ(clockCheckWarns(row.seconds), row.warns);
    }
}

TEST(CommonOffsets, NarrowsOnceThreeBeaconsAgreeAndFrequencyPerBand) {
    CommonOffsets common;
    const SearchArea full;
    const qint64 t = kT0 / 1000;
    common.add(t, 0, 0, 0.31, 4.0);
    common.add(t + 10, 0, 1, 0.29, 4.2);
    EXPECT_FALSE(common.narrowArea(t + 20, 0, full).has_value());
    common.add(t + 20, 2, 2, 0.33, -7.0); // another band: counts for time only
    std::optional<SearchArea> a = common.narrowArea(t + 30, 0, full);
    ASSERT_TRUE(a.has_value());
    EXPECT_NEAR(a->offsetMin, 0.31 - CommonOffsets::kOffsetHalfWidth, 1e-12);
    EXPECT_NEAR(a->offsetMax, 0.31 + CommonOffsets::kOffsetHalfWidth, 1e-12);
    EXPECT_EQ(a->freqMin, full.freqMin) << "only two beacons on this band";
    EXPECT_EQ(a->freqMax, full.freqMax);
    common.add(t + 30, 0, 3, 0.30, 3.9);
    a = common.narrowArea(t + 40, 0, full);
    ASSERT_TRUE(a.has_value());
    EXPECT_NEAR(a->freqMin, 4.0 - CommonOffsets::kFreqHalfWidth, 1e-12);
    EXPECT_NEAR(a->freqMax, 4.0 + CommonOffsets::kFreqHalfWidth, 1e-12);
    // Near the edge of the window the area stays inside it.
    CommonOffsets edge;
    for (int b = 0; b < 3; ++b)
        edge.add(t, 1, b, 0.97, 49.5);
    a = edge.narrowArea(t, 1, full);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->offsetMax, 1.0);
    EXPECT_EQ(a->freqMax, 50.0);
    // Forgotten after fifteen minutes.
    EXPECT_FALSE(common.narrowArea(t + 40 + 15 * 60, 0, full).has_value());
}
