#pragma once
// Icom CI-V frames, used for Icom receivers and for the Ten-Tec, which answers the same
// frames at the fixed address 04.
//
// Frequency frame, 12 bytes, written as eight strings (header, six data bytes one at a
// time, end byte); on the wire they follow each other with nothing in between:
//
//   byte  1  FE      preamble
//         2  FE      preamble
//         3  aa      address of the radio (Ten-Tec: 04)
//         4  E0      address of the controller, this program
//         5  05      command: set operating frequency
//    6 .. 11 D1..D6  frequency in Hz, packed BCD, least significant pair first:
//                    D1 tens and units of Hz, D2 kHz and hundreds of Hz, D3 hundreds and
//                    tens of kHz, D4 tens of MHz and MHz, D5 and D6 the higher digits
//        12  FD      end of message
//
//   14 099 200 Hz to address 58: FE FE 58 E0 05 | 00 | 92 | 09 | 14 | 00 | 00 | FD
//
// Six data bytes rather than the common five: the sixth is 00 below 10 GHz.
//
// Mode frame, 7 bytes in one string, puts the radio into upper sideband:
//
//   FE FE aa E0 06 01 FD      (06: set operating mode, 01: USB)

#include "SerialLink.h"

#include <cstdint>
#include <optional>

namespace beacons {

constexpr uint8_t kTenTecCivAddress = 0x04;
constexpr uint8_t kControllerCivAddress = 0xE0;

// The radio address the user typed, read as hexadecimal: blanks are ignored, hex digits
// (either case) are read up to the first other character; a text that does not begin with
// a hex digit, the empty text included, gives 00. No value when the number is above FF,
// which fits in no address byte. "58" gives 58 hex, "5C" gives 5C hex.
std::optional<uint8_t> civAddressFromText(const QString& text);

// The frequency frame for dial frequency hz (0 Hz or more) as its eight writes; no writes
// for a negative frequency.
CommandWrites civFrequencyFrame(uint8_t radioAddress, int32_t hz);

// The upper-sideband mode frame, one write.
QByteArray civModeFrame(uint8_t radioAddress);

} // namespace beacons
