#include "ClockStep.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace beacons;

namespace {

QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
}

const QDateTime kBuilt = utc(2025, 3, 1, 0, 0, 0);
const QDateTime kNow = utc(2025, 6, 1, 12, 0, 0);

struct StepCase {
    const char* name;
    QDateTime received;
    QDateTime now;
    ClockStepDecision decision;
    int64_t offsetMs;
    friend void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }
};

const StepCase kStepCases[] = {
    {"small_step_ahead", utc(2025, 6, 1, 12, 0, 2), kNow, ClockStepDecision::Apply, 2000},
    {"small_step_behind", utc(2025, 6, 1, 11, 59, 57), kNow, ClockStepDecision::Apply, -3000},
    {"no_step", kNow, kNow, ClockStepDecision::Apply, 0},
    {"exactly_ten_minutes_ahead", utc(2025, 6, 1, 12, 10, 0), kNow, ClockStepDecision::Apply,
     600000},
    {"exactly_ten_minutes_behind", utc(2025, 6, 1, 11, 50, 0), kNow, ClockStepDecision::Apply,
     -600000},
    {"just_over_ten_minutes", utc(2025, 6, 1, 12, 10, 0, 1), kNow, ClockStepDecision::Confirm,
     600001},
    {"hour_behind", utc(2025, 6, 1, 11, 0, 0), kNow, ClockStepDecision::Confirm, -3600000},
    // A computer clock left at its own default in the past: the server is right.
    {"clock_years_behind", kNow, utc(2000, 1, 1, 0, 0, 0), ClockStepDecision::Confirm,
     kNow.toMSecsSinceEpoch() - utc(2000, 1, 1, 0, 0, 0).toMSecsSinceEpoch()},
    {"at_build_time", kBuilt, kBuilt.addSecs(5), ClockStepDecision::Apply, -5000},
    {"second_before_build_time", kBuilt.addSecs(-1), kBuilt, ClockStepDecision::Refuse, -1000},
    // "ABCD" from a server that is not a time server: 1934.
    {"letters_abcd", utc(1934, 9, 12, 0, 13, 56), kNow, ClockStepDecision::Refuse,
     utc(1934, 9, 12, 0, 13, 56).toMSecsSinceEpoch() - kNow.toMSecsSinceEpoch()},
    {"invalid_received_time", QDateTime(), kNow, ClockStepDecision::Refuse, 0},
    // Instants are compared, not wall-clock readings: 14:00 at UTC+2 is 12:00 UTC.
    {"now_in_another_zone", utc(2025, 6, 1, 12, 0, 1),
     QDateTime(QDate(2025, 6, 1), QTime(14, 0), QTimeZone(7200)), ClockStepDecision::Apply, 1000},
};

class ClockStepTable : public testing::TestWithParam<StepCase> {};

} // namespace

TEST_P(ClockStepTable, Decides) {
    const StepCase& c = GetParam();
    const ClockStepCheck check = checkClockStep(c.received, c.now, kBuilt);
    EXPECT_EQ(check.decision, c.decision);
    EXPECT_EQ(check.offsetMs, c.offsetMs);
}

INSTANTIATE_TEST_SUITE_P(Steps, ClockStepTable, testing::ValuesIn(kStepCases),
                         [](const testing::TestParamInfo<StepCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ClockOffsetText, WholeSecondsWithSignAndUnits) {
    const struct {
        int64_t ms;
        const char* text;
    } rows[] = {
        {0, "+0 s"},
        {400, "+0 s"},
        {-400, "+0 s"},
        {500, "+0 s"},   // half to even
        {1500, "+2 s"},  // half to even
        {-2500, "-2 s"}, // half to even
        {42000, "+42 s"},
        {-59000, "-59 s"},
        {60000, "+1 min 00 s"},
        {600000, "+10 min 00 s"},
        {-7509000, "-2 h 05 min 09 s"},
        {86400000, "+1 d 0 h 00 min 00 s"},
        {-3153600000000LL, "-36500 d 0 h 00 min 00 s"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(clockOffsetText(row.ms).toStdString(), row.text) << row.ms;
}

TEST(ProgramBuildTime, IsAPastMomentAfterThisCodeWasWritten) {
    const QDateTime built = programBuildTime();
    ASSERT_TRUE(built.isValid());
    EXPECT_EQ(built.offsetFromUtc(), 0);
    EXPECT_GT(built, utc(2024, 1, 1, 0, 0, 0));
    EXPECT_LE(built, QDateTime::currentDateTimeUtc());
}
