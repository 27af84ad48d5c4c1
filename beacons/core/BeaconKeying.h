#pragma once
// What each beacon keys within its ten-second turn: the one table that the
// simulated receiver renders and the detector searches for.
//
// A turn, in seconds from the start of the slot:
//   callsign  keyed from 0.000 s in Morse with an element of 54 ms (22.2 wpm):
//             dot 1 element, dash 3, gap within a letter 1, gap between
//             letters 3; at 100 W;
//   word gap  7 elements (378 ms);
//   dashes    four dashes of 1.000 s each at 100 W, 10 W, 1 W and 0.1 W
//             (amplitude steps of 10 dB), with a 3-element gap (162 ms)
//             between them;
//   silence   until the end of the slot.
// So the first dash starts at (elements of the callsign + 7) x 54 ms: from
// 2.808 s (VE8AT, OA4B) to 4.320 s (JA2IGY, the longest callsign, whose last
// dash ends at 8.806 s); second 9 of every slot is silent. The 100 W dash
// covers second 3 of the slot only partly for most beacons, and not at all
// for VK6RBP (4.212 s) and JA2IGY.
//
// Assumed where nothing finer is known: each key edge is a raised-cosine ramp
// of 5 ms that starts at the key instant (the envelope reaches full amplitude
// 5 ms after key-down and zero 5 ms after key-up), and the transmitter adds no
// delay of its own.

#include <vector>

namespace beacons {

// One key-down interval of a turn.
struct KeyInterval {
    double start;  // key down, seconds from the slot start (the rising ramp begins)
    double end;    // key up, seconds from the slot start (the falling ramp begins)
    int powerStep; // 0 = 100 W (callsign and first dash), 1 = 10 W, 2 = 1 W, 3 = 0.1 W
    int dash;      // -1 for an element of the callsign, 0..3 for the four dashes
};

namespace keying {

constexpr double kElementSeconds = 0.054; // one Morse element
constexpr double kDashSeconds = 1.0;      // each of the four dashes
constexpr int kWordGapElements = 7;       // callsign to first dash
constexpr int kLetterGapElements = 3;     // between letters, and between dashes
constexpr double kRampSeconds = 0.005;    // raised-cosine rise and fall of each key edge
constexpr int kPowerSteps = 4;            // 100 W, 10 W, 1 W, 0.1 W

// The key-down intervals of beacon 0..17, in time order, not overlapping;
// empty for any other index.
const std::vector<KeyInterval>& intervals(int beacon);

// Start of dash 0..3 of beacon 0..17, seconds from the slot start; NaN for an
// index outside those ranges.
double dashStart(int beacon, int dash);

// Key up of the last dash of beacon 0..17 (seconds); the envelope is zero from
// this plus kRampSeconds on.
double keyingEnd(int beacon);

// Relative amplitude of power step 0..3: 1, 10^-0.5, 10^-1, 10^-1.5; 0 outside.
double stepAmplitude(int powerStep);

// Amplitude envelope of beacon 0..17 at a time within its slot (seconds; any
// value, zero outside the keying): 1 at full 100 W, stepAmplitude(step) on a
// weaker dash, ramps included, 0 with the key up.
double envelope(int beacon, double secondInSlot);

} // namespace keying
} // namespace beacons
