#pragma once
// What the network of stations sharing reports says of each beacon on each
// band, for the Propagation view: how many other stations heard it in the
// last cycle and the best level among them, and whether it looks off the
// air: no station has heard it for three cycles, while stations listened to
// it and heard other beacons on that band (so that a silent transmitter is
// not taken for a closed path).

#include "HistoryStore.h"

#include <array>
#include <vector>

namespace beacons {

// How far back the network is asked whether a beacon was heard (s).
constexpr int64_t kOffAirSeconds = 3 * kSecondsPerCycle;

struct NetworkCell {
    int stations = 0;    // other stations that heard it in the last cycle
    int bestLevel = -1;  // the weakest dash heard in sequence among them (-1 none, 0..3)
    bool offAir = false; // "off air?"
};
using NetworkSummary = std::array<std::array<NetworkCell, kBeaconCount>, kBandCount>;

// From other stations' reports (any order) with slot start in
// [nowUtc - kOffAirSeconds, nowUtc); the last cycle is [nowUtc - 180, nowUtc).
NetworkSummary summarizeNetwork(const std::vector<SlotReport>& reports, int64_t nowUtc);
// The same, read from the history. False when it cannot be read.
bool summarizeNetwork(const HistoryStore& store, int64_t nowUtc, NetworkSummary* summary);

} // namespace beacons
