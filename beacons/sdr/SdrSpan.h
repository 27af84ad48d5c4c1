#pragma once
// Which beacon bands a wideband receiver's span holds, and where to tune it
// to hold the most.

#include <vector>

namespace beacons {

// Bands 0..4 whose beacon frequency a span of rateHz complex samples/s around
// centreHz holds (Channelizer::covers), in band order.
std::vector<int> bandsInSpan(double rateHz, double centreHz, int audioCentreHz);

// The centre frequency at which a span of rateHz holds the most beacon
// frequencies; among equals the lowest bands, the span's middle on the middle
// of those it holds.
double bestCentreHz(double rateHz, int audioCentreHz);

} // namespace beacons
