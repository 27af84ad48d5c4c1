#pragma once
// Tuning the selected make of receiver: the radio indices, the dispatch from a dial
// frequency to that make's command, the band label's caption and the makes' help pages.

#include "SerialLink.h"

#include <QString>
#include <cstdint>

namespace beacons {

// Radio index (currentRadio). Any other value selects no make and nothing is sent.
enum RadioIndex : int16_t {
    kRadioYaesu = 0,
    kRadioIcom = 1,
    kRadioTenTec = 2,
    kRadioKenwood = 3, // can be chosen, is sent nothing
    kRadioKachina = 4,
};

// Sends the frequency command of make currentRadio for dial frequency hz: Yaesu's three
// CAT commands, the CI-V frequency frame to the address that radioAddressText gives
// (Icom, read as hexadecimal) or to 04 (Ten-Tec), Kachina's "R" and "T" messages.
// Does nothing when the link is closed, for Kenwood and for an index outside 0 to 4, and
// for an Icom address above FF (a frame with a cut-down address would tune another radio).
void sendFrequency(SerialLink& link, int16_t currentRadio, int32_t hz,
                   const QString& radioAddressText);

// Caption of the band label for dial frequency hz tuned audioCentreHz (300 to 1000) below
// the wanted carrier: the first five digits of hz + audioCentreHz, e.g. 14099200 with 800
// gives "14100" (the beacon's frequency in whole kHz).
QString bandLabelCaption(int32_t hz, int32_t audioCentreHz);

// File name of the help page of make currentRadio, e.g. "IcomTabHelp.htm"; the general
// "Welcome.htm" for Kenwood and any other index, which have no page of their own.
QString radioHelpPage(int16_t currentRadio);

} // namespace beacons
