#pragma once
// The makes of receiver this program tunes, each one row of a table: its caption, the
// settings it needs, how it is reached (the serial link or Hamlib), what a successful open
// of the serial port writes, and how a dial frequency is turned into its command. Adding a
// make is one row here and its command builder.

#include "SerialLink.h"

#include <QString>
#include <array>
#include <cstdint>

namespace beacons {

// Radio index (currentRadio), as stored in the settings. Any other value selects no make
// and nothing is sent.
enum RadioIndex : int16_t {
    kRadioYaesu = 0,
    kRadioIcom = 1,
    kRadioTenTec = 2,
    kRadioKenwood = 3, // can be chosen, is sent nothing
    kRadioKachina = 4,
    kRadioHamlib = 5, // any radio Hamlib knows, through the Hamlib library
};
constexpr int kRadioMakeCount = 6;

// How a make is reached.
enum class RadioLink {
    Serial, // the write-only serial link, commands built here
    Hamlib, // Hamlib's own driver for the chosen model, on a worker thread
};

// Settings a make needs; the setup dialog shows the controls of these and hides the rest.
enum RadioNeed : unsigned {
    kNeedsSerialPort = 1u << 0,      // "COM port:" list
    kNeedsSerialSpeed = 1u << 1,     // "Baud Rate:" list
    kNeedsCivAddress = 1u << 2,      // "Radio Address:" box
    kNeedsKachinaControls = 1u << 3, // "AF Gain" slider and "IF Bandwidth" buttons
    kNeedsHamlibRadio = 1u << 4,     // Hamlib model, port, speed and "Also set mode USB"
};

struct RadioMake {
    RadioIndex index;
    const char* caption;  // of the option button, e.g. "Ten-Tec"
    const char* helpPage; // file name of its help page; null: the general "Welcome.htm"
    RadioLink link;
    unsigned needs; // RadioNeed flags
    // Writes after each successful open of the serial port for radio address
    // civAddressText (the Icom bus address as typed, hexadecimal); null: nothing.
    CommandWrites (*afterOpen)(const QString& civAddressText);
    // The frequency command for dial frequency hz (Hz, 0 and more) and radio address
    // civAddressText; null: nothing is sent (Kenwood, and Hamlib, which tunes otherwise).
    CommandWrites (*frequency)(int32_t hz, const QString& civAddressText);
};

// All makes, in radio index order.
const std::array<RadioMake, kRadioMakeCount>& radioMakes();

// The make of radio index currentRadio; null for an index outside 0 to 5.
const RadioMake* radioMake(int16_t currentRadio);

// Sends the frequency command of make currentRadio for dial frequency hz: Yaesu's three
// CAT commands, the CI-V frequency frame to the address that radioAddressText gives
// (Icom, read as hexadecimal) or to 04 (Ten-Tec), Kachina's "R" and "T" messages.
// Does nothing when the link is closed, for Kenwood, Hamlib and an index outside 0 to 5,
// and for an Icom address above FF (a frame with a cut-down address would tune another
// radio).
void sendFrequency(SerialLink& link, int16_t currentRadio, int32_t hz,
                   const QString& radioAddressText);

// Writes what make currentRadio sends right after the serial port has opened (the
// upper-sideband mode frame for Icom and Ten-Tec; nothing for an Icom address above FF).
void sendAfterOpen(SerialLink& link, int16_t currentRadio, const QString& radioAddressText);

// Caption of the band label for dial frequency hz tuned audioCentreHz (300 to 1000) below
// the wanted carrier: the first five digits of hz + audioCentreHz, e.g. 14099200 with 800
// gives "14100" (the beacon's frequency in whole kHz).
QString bandLabelCaption(int32_t hz, int32_t audioCentreHz);

// A frequency for messages and tooltips, thousands set apart by blanks: "14 099 200 Hz".
QString hertzText(int64_t hz);

// File name of the help page of make currentRadio, e.g. "IcomTabHelp.htm"; the general
// "Welcome.htm" for Kenwood and any other index, which have no page of their own.
QString radioHelpPage(int16_t currentRadio);

// Entries of the speed list, fastest first ("57600" to "1200"), and the line format that
// follows the chosen speed in the line settings text (",N,8,1").
const QStringList& serialSpeedEntries();
QString lineSettingsForSpeed(const QString& speedEntry);

// Entries of the port list: "OFF" (0, opens nothing) and "COM1" to "COM10"; an entry's
// position is the port number it selects.
constexpr int kPortEntryCount = 11;
QString portEntryText(int port);

} // namespace beacons
