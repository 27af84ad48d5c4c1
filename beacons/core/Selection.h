#pragma once
// The rules behind the band and beacon check boxes: which bands the scheduler
// may visit, the boxes' start values, the colour of a beacon's waterfall titles
// and the look of the World tab's five band columns. The window applies them to
// its widgets; nothing here knows a widget.
//
// A check box value is 0 cleared, 1 ticked or 2 grey. Grey is only a start value
// (a click moves between cleared and ticked) and counts as enabled.

#include "BeaconTables.h"

#include <array>

namespace beacons {

enum CheckValue : int { kCleared = 0, kTicked = 1, kGrey = 2 };

constexpr bool checkEnabled(int value) {
    return value != kCleared;
}

// Start values; no box value is kept between runs.
constexpr std::array<int, kBandCount> kBandBoxStartValues = {kTicked, kTicked, kTicked, kTicked,
                                                             kTicked};
// Per beacon index 0..17; VR2HK, 4S7B, 5Z4B and OA4B start grey.
constexpr std::array<int, kBeaconCount> kBeaconBoxStartValues = {
    kTicked, kTicked, kTicked, kTicked, kTicked, kTicked, kTicked, kTicked, kGrey,
    kGrey,   kTicked, kGrey,   kTicked, kTicked, kTicked, kTicked, kGrey,   kTicked};

// True when at least one band box (values of chkBandScanEnable 0..4) is enabled.
// A click that leaves this false must show kNoBandWarning and tick the clicked
// box again, so the scheduler always has a band to step to.
bool anyBandEnabled(const std::array<int, kBandCount>& checkValues);

constexpr const char* kNoBandWarning = "At least one band must be enabled for scanning!";

// Colours the window takes from the platform, named by their use.
enum class ColourRole {
    ButtonText,  // normal text
    GrayText,    // text of something switched off
    ThreeDLight, // light face of a raised control
    Black,
};

// Colour of a beacon's five waterfall titles after a click on its box (value
// 0..2). At start every title is in ButtonText whatever its box says.
ColourRole beaconTitleColour(int beaconBoxValue);

// How a World-tab band column looks after a click on any main tab: its caption
// lblWorldBands(k) and the background of its box picWorldSpectrumDisplay(k).
// Setting the background also clears what the box showed.
struct WorldColumnLook {
    ColourRole caption;
    ColourRole background;
};
WorldColumnLook worldColumnLook(int bandBoxValue);

} // namespace beacons
