#pragma once
// The rule by which a few beacons heard are trusted to tell something common
// to all of them (the computer clock's error, the receiver's tuning error):
// at least `minCount` different beacons whose values lie within `span` of
// each other. Used by the detector to narrow its search and by the clock check.

#include <optional>
#include <vector>

namespace beacons {

// values: one per beacon (its latest), any order. Finds the largest group of
// values whose spread (largest minus smallest) is at most `span` (the
// tighter group on a tie, then the earlier in value) and gives its median;
// nothing when that group has fewer than minCount values.
std::optional<double> agreedValue(std::vector<double> values, double span, int minCount);

} // namespace beacons
