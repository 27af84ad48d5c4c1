#include "TimeReply.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace beacons;

namespace {

struct ReplyCase {
    const char* name;
    std::vector<int> bytes;
    float delaySeconds;
    TimeReplyStatus status;
    SystemTimeRecord expected; // year, month, day of week, day, hour, minute, second, ms
    // Test names and failure messages show the row's name.
    friend void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }
};

QByteArray bytesOf(const std::vector<int>& values) {
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

const SystemTimeRecord kUntouched{};

const ReplyCase kReplyCases[] = {
    {"june_2024_short_delay",
     {234, 5, 139, 192},
     0.2f,
     TimeReplyStatus::Valid,
     {2024, 6, 0, 1, 12, 0, 0, 0}},
    {"year_2000", {188, 23, 194, 0}, 0.0f, TimeReplyStatus::Valid, {2000, 1, 0, 1, 0, 0, 0, 0}},
    {"largest_count",
     {255, 255, 255, 255},
     0.0f,
     TimeReplyStatus::Valid,
     {2036, 2, 0, 7, 6, 28, 15, 0}},
    {"leap_day",
     {233, 139, 152, 255},
     0.0f,
     TimeReplyStatus::Valid,
     {2024, 2, 0, 29, 23, 59, 59, 0}},
    {"delay_half_second_rounds_to_even_zero",
     {188, 23, 194, 0},
     0.5f,
     TimeReplyStatus::Valid,
     {2000, 1, 0, 1, 0, 0, 0, 0}},
    {"delay_one_and_a_half_rounds_to_two",
     {188, 23, 194, 0},
     1.5f,
     TimeReplyStatus::Valid,
     {2000, 1, 0, 1, 0, 0, 2, 0}},
    {"delay_two_and_a_half_rounds_to_two",
     {188, 23, 194, 0},
     2.5f,
     TimeReplyStatus::Valid,
     {2000, 1, 0, 1, 0, 0, 2, 0}},
    {"delay_carries_into_next_day",
     {188, 23, 193, 255},
     0.7f,
     TimeReplyStatus::Valid,
     {2000, 1, 0, 1, 0, 0, 0, 0}},
    {"earliest_time_in_range",
     {41, 73, 28, 0},
     0.0f,
     TimeReplyStatus::Valid,
     {1921, 12, 0, 13, 20, 45, 52, 0}},
    {"one_second_before_range", {41, 73, 27, 255}, 0.0f, TimeReplyStatus::OutOfRange, kUntouched},
    {"four_zero_bytes", {0, 0, 0, 0}, 0.0f, TimeReplyStatus::OutOfRange, kUntouched},
    {"delay_pushes_past_range",
     {255, 255, 255, 255},
     1.0e9f,
     TimeReplyStatus::OutOfRange,
     kUntouched},
    {"three_bytes", {188, 23, 194}, 0.0f, TimeReplyStatus::InvalidLength, kUntouched},
    {"five_bytes", {188, 23, 194, 0, 0}, 0.0f, TimeReplyStatus::InvalidLength, kUntouched},
    {"no_bytes", {}, 0.0f, TimeReplyStatus::InvalidLength, kUntouched},
};

class TimeReplyTable : public testing::TestWithParam<ReplyCase> {};

} // namespace

TEST_P(TimeReplyTable, EvaluatesReply) {
    const ReplyCase& c = GetParam();
    const TimeReplyResult r = evaluateTimeReply(bytesOf(c.bytes), c.delaySeconds);
    EXPECT_EQ(r.status, c.status);
    const SystemTimeRecord& t = r.time;
    EXPECT_TRUE(t == c.expected) << t.year << "-" << t.month << "-" << t.day << " " << t.hour << ":"
                                 << t.minute << ":" << t.second << " dow " << t.dayOfWeek << " ms "
                                 << t.milliseconds;
}

INSTANTIATE_TEST_SUITE_P(Replies, TimeReplyTable, testing::ValuesIn(kReplyCases),
                         [](const testing::TestParamInfo<ReplyCase>& info) {
                             return std::string(info.param.name);
                         });

// The received time is kept for every 4-byte reply, also where the clock cannot be set
// to it, so that a refusal can show what the server sent.
TEST(TimeReply, ReceivedTimeIsKeptInAndOutOfRange) {
    const struct {
        const char* name;
        std::vector<int> bytes;
        float delaySeconds;
        QDateTime received;
    } rows[] = {
        {"letters_abcd",
         {0x41, 0x42, 0x43, 0x44},
         0.0f,
         QDateTime(QDate(1934, 9, 12), QTime(0, 13, 56), QTimeZone::utc())},
        {"four_zero_bytes",
         {0, 0, 0, 0},
         0.0f,
         QDateTime(QDate(1900, 1, 1), QTime(0, 0), QTimeZone::utc())},
        {"delay_included",
         {234, 5, 139, 192},
         1.5f,
         QDateTime(QDate(2024, 6, 1), QTime(12, 0, 2), QTimeZone::utc())},
        {"three_bytes", {188, 23, 194}, 0.0f, QDateTime()},
    };
    for (const auto& row : rows) {
        const TimeReplyResult r = evaluateTimeReply(bytesOf(row.bytes), row.delaySeconds);
        EXPECT_EQ(r.received, row.received) << row.name;
    }
}

TEST(TimeReply, SystemTimeRecordKeepsMilliseconds) {
    const QDateTime t(QDate(2031, 12, 31), QTime(23, 59, 59, 987), QTimeZone::utc());
    EXPECT_TRUE(systemTimeRecord(t) == (SystemTimeRecord{2031, 12, 0, 31, 23, 59, 59, 987}));
    // A local time is turned into UTC first.
    const QDateTime east = t.toTimeZone(QTimeZone(3600));
    EXPECT_TRUE(systemTimeRecord(east) == (SystemTimeRecord{2031, 12, 0, 31, 23, 59, 59, 987}));
}
