#pragma once
// Commands of the Kachina computer-controlled receiver. Every command is one framed
// message written in one string:
//
//   byte   1      02       STX
//          2      letter   "R" 52, "T" 54, "B" 42 or "V" 56 (ASCII)
//          3..n-1 value    4 bytes for "R" and "T", 1 byte for "B" and "V"
//          n      03       ETX
//
// Frequency: "R" then "T", both carrying the same 32-bit tuning word W, most significant
// byte first (W div 2^24, (W div 2^16) mod 256, (W div 2^8) mod 256, W mod 256):
//   W = (dial frequency in Hz + 75 000 000) x 2.2369621333, nearest integer, halves to even.
//   The factor is exactly 2.2369621333 (ten decimal places, no further digits); the sum is
//   a whole number, the product a double.
//   14 099 200 Hz: W = 199311537 = 0BE140B1 -> 02 52 0B E1 40 B1 03, 02 54 0B E1 40 B1 03
// IF bandwidth: 02 42 code 03, code from kachinaBandwidthCode.
// Audio gain:   02 56 gain 03, gain 0 to 99 as one byte (50 -> 32 hex).

#include "SerialLink.h"

#include <cstdint>
#include <optional>

namespace beacons {

// Tuning word for dial frequency hz; no value when the frequency is below -75 MHz or
// above about 885 MHz, where the word would not fit in 31 bits. For the HF frequencies
// this program tunes it lies between 190 000 000 and 231 000 000.
std::optional<uint32_t> kachinaTuningWord(int32_t hz);

// The "R" and "T" messages for dial frequency hz, two writes; no writes when
// kachinaTuningWord has no value.
CommandWrites kachinaFrequencyMessages(int32_t hz);

// Code of IF bandwidth hz: 3500 and more 01, 2700..3499 02, 2401..2699 03 (2400 is
// already 04), 2100..2400 04, 1000..2099 06, 500..999 07, 200..499 08, 100..199 09,
// 50..99 0A, 25..49 0B, below 25 00. There is no code 05.
uint8_t kachinaBandwidthCode(int16_t hz);
QByteArray kachinaBandwidthMessage(int16_t hz);

// Audio gain 0 to 99; a value outside is sent as the nearest end of that range.
QByteArray kachinaVolumeMessage(int16_t gain);

// Senders: each writes its message(s) when the link is open and nothing otherwise.
void setKachinaFrequency(SerialLink& link, int32_t hz);
void setKachinaBandwidth(SerialLink& link, int16_t hz);
void setKachinaVolume(SerialLink& link, int16_t gain);

} // namespace beacons
