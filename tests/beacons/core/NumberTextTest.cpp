#include "NumberText.h"

#include <gtest/gtest.h>

#include <limits>

using namespace beacons;

TEST(NumberText, LeadingBlankWhenNotNegative) {
    EXPECT_EQ(numberText(0), " 0");
    EXPECT_EQ(numberText(4112), " 4112");
    EXPECT_EQ(numberText(-7), "-7");
    EXPECT_EQ(numberText(-32768), "-32768");
}

TEST(NumberText, LeadingNumber) {
    struct Row {
        const char* text;
        double value;
    };
    const Row rows[] = {
        {" 4", 4}, {"4", 4},    {"abc", 0},       {"", 0},   {"  -12x", -12}, {"9600,N,8,1", 9600},
        {"5C", 5}, {"1 2", 12}, {"3.5 kHz", 3.5}, {"+7", 7}, {"-", 0},        {".5", 0.5},
    };
    for (const auto& r : rows)
        EXPECT_DOUBLE_EQ(leadingNumber(QString::fromLatin1(r.text)), r.value) << r.text;
}

TEST(NumberText, RoundsHalfToEvenAndSaturates) {
    struct Row {
        double in;
        int32_t out;
    };
    const Row rows[] = {{2.5, 2}, {3.5, 4},    {-2.5, -2},  {-3.5, -4}, {0.5, 0},
                        {1.5, 2}, {2.4999, 2}, {2.5001, 3}, {-0.4, 0},  {4112.34, 4112}};
    for (const auto& r : rows) {
        EXPECT_EQ(roundToInt32(r.in), r.out) << r.in;
        EXPECT_EQ(roundToInt16(r.in), r.out) << r.in;
    }
    EXPECT_EQ(roundToInt16(40000.0), 32767);
    EXPECT_EQ(roundToInt16(-40000.0), -32768);
    EXPECT_EQ(roundToInt32(1e12), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(roundToInt32(std::numeric_limits<double>::quiet_NaN()), 0);
}
