#include "Selection.h"

#include <algorithm>

namespace beacons {

bool anyBandEnabled(const std::array<int, kBandCount>& checkValues) {
    return std::any_of(checkValues.begin(), checkValues.end(), checkEnabled);
}

ColourRole beaconTitleColour(int beaconBoxValue) {
    return checkEnabled(beaconBoxValue) ? ColourRole::ButtonText : ColourRole::GrayText;
}

WorldColumnLook worldColumnLook(int bandBoxValue) {
    if (checkEnabled(bandBoxValue))
        return {ColourRole::ButtonText, ColourRole::Black};
    return {ColourRole::GrayText, ColourRole::ThreeDLight};
}

} // namespace beacons
