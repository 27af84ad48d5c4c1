#include "UtcText.h"

#include <gtest/gtest.h>

using namespace beacons;

namespace {

constexpr int64_t k2026 = 1767225600; // 2026-01-01T00:00:00Z

struct GoodRow {
    const char* name;
    const char* text;
    int64_t seconds;
};

const GoodRow kGoodRows[] = {
    {"full", "2026-01-01T12:00:00Z", k2026 + 12 * 3600},
    {"without_seconds", "2026-01-01T12:34Z", k2026 + 12 * 3600 + 34 * 60},
    {"date_alone_is_midnight", "2026-01-01", k2026},
    {"blank_for_t", "2026-01-01 12:00:07Z", k2026 + 12 * 3600 + 7},
    {"small_letters", "2026-01-01t23:59:59z", k2026 + 86399},
    {"surrounding_blanks", "  2026-01-01T00:00:00Z \n", k2026},
    {"epoch", "1970-01-01T00:00:00Z", 0},
    {"before_epoch", "1969-12-31T23:59:59Z", -1},
    {"leap_day", "2024-02-29T00:00Z", 1709164800},
    {"leap_century", "2000-02-29", 951782400},
    {"end_of_year", "2025-12-31T23:59:59Z", k2026 - 1},
    {"after_2038", "2040-06-01T00:00:00Z", 2222121600},
};

struct BadRow {
    const char* name;
    const char* text;
    const char* reasonContains;
};

const BadRow kBadRows[] = {
    {"empty", "", "empty"},
    {"blanks_only", "   ", "empty"},
    {"local_time_without_z", "2026-01-01T12:00:00", "end in Z"},
    {"offset_instead_of_z", "2026-01-01T12:00:00+01:00", "only Z"},
    {"fraction_of_second", "2026-01-01T12:00:00.5Z", "fractions of a second"},
    {"month_13", "2026-13-01", "month 13"},
    {"month_0", "2026-00-10", "month 0"},
    {"no_feb_29_in_2026", "2026-02-29", "no day 29"},
    {"no_feb_29_in_1900", "1900-02-29", "no day 29"},
    {"april_31", "2026-04-31T00:00Z", "no day 31"},
    {"day_0", "2026-01-00", "no day 0"},
    {"hour_24", "2026-01-01T24:00:00Z", "hour 24"},
    {"minute_60", "2026-01-01T12:60Z", "minute 60"},
    {"leap_second", "2026-06-30T23:59:60Z", "second 60"},
    {"two_digit_year", "26-01-01", "year-month-day"},
    {"slashes", "2026/01/01", "year-month-day"},
    {"day_month_year", "01-01-2026", "year-month-day"},
    {"one_digit_month", "2026-1-01", "year-month-day"},
    {"year_0", "0000-01-01", "no year 0"},
    {"hour_alone", "2026-01-01T12Z", "hours:minutes"},
    {"one_digit_hour", "2026-01-01T1:00Z", "hours:minutes"},
    {"one_digit_second", "2026-01-01T12:00:0Z", "seconds"},
    {"junk_after_date", "2026-01-01x", "followed by T"},
    {"trailing_text", "2026-01-01T12:00Z now", "only Z"},
    {"words", "yesterday", "year-month-day"},
    {"unix_seconds", "1767225600", "year-month-day"},
};

} // namespace

TEST(UtcText, ParsesTheFormsPeopleType) {
    for (const GoodRow& row : kGoodRows) {
        SCOPED_TRACE(row.name);
        const UtcParseResult r = parseUtc(QString::fromLatin1(row.text));
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.seconds, row.seconds);
        EXPECT_TRUE(r.error.isEmpty());
    }
}

TEST(UtcText, RefusesEverythingElseSayingWhy) {
    for (const BadRow& row : kBadRows) {
        SCOPED_TRACE(row.name);
        const UtcParseResult r = parseUtc(QString::fromLatin1(row.text));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.seconds, 0);
        EXPECT_TRUE(r.error.contains(QLatin1String(row.reasonContains))) << r.error.toStdString();
        // The message shows the form that would have been accepted.
        EXPECT_TRUE(r.error.contains(QLatin1String("2026-01-01T12:00:00Z")));
    }
}

// Where a reader takes fractions of a second (a recording's start), the time
// keeps them to the millisecond; every other form reads as before.
TEST(UtcText, FractionsOfASecondWhereAllowed) {
    const struct {
        const char* name;
        const char* text;
        int64_t milliseconds; // -1: refused
    } rows[] = {
        {"half", "2026-01-01T12:00:00.5Z", (k2026 + 12 * 3600) * 1000 + 500},
        {"milliseconds", "2026-01-01T12:00:09.125Z", (k2026 + 12 * 3600 + 9) * 1000 + 125},
        {"rounded_to_the_millisecond", "2026-01-01T00:00:00.0004999Z", k2026 * 1000},
        {"rounded_up", "2026-01-01T00:00:00.0125Z", k2026 * 1000 + 13},
        {"carried_into_the_next_second", "2026-01-01T00:00:59.9999Z", (k2026 + 60) * 1000},
        {"before_epoch", "1969-12-31T23:59:59.250Z", -750},
        {"whole_second", "2026-01-01T12:00:00Z", (k2026 + 12 * 3600) * 1000},
        {"date_alone", "2026-01-01", k2026 * 1000},
        {"point_without_digits", "2026-01-01T12:00:00.Z", -1},
        {"fraction_without_seconds", "2026-01-01T12:00.5Z", -1},
        {"comma", "2026-01-01T12:00:00,5Z", -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const UtcParseResult r = parseUtc(QString::fromLatin1(row.text), SecondFraction::Allowed);
        EXPECT_EQ(r.ok, row.milliseconds != -1) << r.error.toStdString();
        if (row.milliseconds == -1) {
            EXPECT_TRUE(r.error.contains(QLatin1String("12:00:00.5Z"))) << r.error.toStdString();
            continue;
        }
        EXPECT_EQ(r.milliseconds, row.milliseconds);
        EXPECT_EQ(r.seconds, row.milliseconds >= 0 ? row.milliseconds / 1000
                                                   : (row.milliseconds - 999) / 1000);
    }
}

TEST(UtcText, FormatsAsTheExportWritesIt) {
    EXPECT_EQ(formatUtc(k2026 + 12 * 3600), QStringLiteral("2026-01-01T12:00:00Z"));
    EXPECT_EQ(formatUtc(0), QStringLiteral("1970-01-01T00:00:00Z"));
    EXPECT_EQ(formatUtc(-1), QStringLiteral("1969-12-31T23:59:59Z"));
    EXPECT_EQ(formatUtc(951782400 + 86399), QStringLiteral("2000-02-29T23:59:59Z"));
    EXPECT_EQ(formatUtc(253402300799), QStringLiteral("9999-12-31T23:59:59Z"));
}

TEST(UtcText, FormatAndParseAgreeOverFourCenturies) {
    // Every 7 days and 13 hours from 1800 to 2200 (leap and century years included).
    const int64_t from = parseUtc(QStringLiteral("1800-01-01")).seconds;
    const int64_t to = parseUtc(QStringLiteral("2200-01-01")).seconds;
    for (int64_t t = from; t < to; t += 7 * 86400 + 13 * 3600 + 17) {
        const QString text = formatUtc(t);
        const UtcParseResult back = parseUtc(text);
        ASSERT_TRUE(back.ok) << text.toStdString();
        ASSERT_EQ(back.seconds, t) << text.toStdString();
    }
}
