#pragma once
// Frequency command of Yaesu receivers (five-byte CAT commands).
//
// Every command is five bytes: four parameter bytes P1 P2 P3 P4, then the opcode.
// Tuning writes three commands, each as one string:
//
//   byte   1  2  3  4  5
//          00 00 00 00 00   opcode 00: CAT on (FT-847 and kin; lock on for the FT-817 kin)
//          P1 P2 P3 P4 01   opcode 01: set the frequency
//          00 00 00 00 80   opcode 80: CAT off (lock off for the FT-817 kin)
//
// P1..P4 hold the frequency in units of 10 Hz as eight decimal digits with leading zeros,
// packed two digits a byte (high digit in the high nibble), most significant pair first:
// 14 099 200 Hz is 01 40 99 20. The 1 Hz digit is dropped, not rounded.
// No opcode sent here keys the transmitter.

#include "SerialLink.h"

#include <cstdint>

namespace beacons {

// The three commands for dial frequency hz (0 to 999 999 999 Hz, what eight digits of
// 10 Hz hold); no writes for a frequency outside that range.
CommandWrites yaesuFrequencyCommands(int32_t hz);

// Sends yaesuFrequencyCommands(hz) when the link is open; nothing otherwise.
void setYaesuFrequency(SerialLink& link, int32_t hz);

} // namespace beacons
