#include "Selection.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace beacons;

TEST(Selection, AnyBandEnabledCountsGreyAsEnabled) {
    struct Row {
        const char* name;
        std::array<int, kBandCount> values;
        bool expected;
    };
    const Row rows[] = {
        {"all_cleared", {0, 0, 0, 0, 0}, false},
        {"only_grey", {0, 0, kGrey, 0, 0}, true},
        {"only_last_ticked", {0, 0, 0, 0, kTicked}, true},
        {"start_values", kBandBoxStartValues, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(anyBandEnabled(row.values), row.expected);
    }
}

TEST(Selection, FourBeaconBoxesStartGreyTheOthersTicked) {
    std::set<std::string> grey;
    for (int b = 0; b < kBeaconCount; ++b) {
        if (kBeaconBoxStartValues[b] == kGrey)
            grey.insert(kBeacons[b].call);
        else
            EXPECT_EQ(kBeaconBoxStartValues[b], kTicked) << kBeacons[b].call;
    }
    EXPECT_EQ(grey, (std::set<std::string>{"VR2HK", "4S7B", "5Z4B", "OA4B"}));
}

TEST(Selection, TitleAndWorldColumnFollowTheBox) {
    struct Row {
        const char* name;
        int value;
        ColourRole title, caption, background;
    };
    const Row rows[] = {
        {"cleared", kCleared, ColourRole::GrayText, ColourRole::GrayText, ColourRole::ThreeDLight},
        {"ticked", kTicked, ColourRole::ButtonText, ColourRole::ButtonText, ColourRole::Black},
        {"grey", kGrey, ColourRole::ButtonText, ColourRole::ButtonText, ColourRole::Black},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(beaconTitleColour(row.value), row.title);
        const WorldColumnLook look = worldColumnLook(row.value);
        EXPECT_EQ(look.caption, row.caption);
        EXPECT_EQ(look.background, row.background);
    }
}
