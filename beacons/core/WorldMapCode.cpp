#include "WorldMapCode.h"

#include "NumberText.h"

#include <algorithm>

namespace beacons {

bool beaconHit(int16_t halfSize, int16_t beaconX, int16_t beaconY, int16_t clickX, int16_t clickY,
               int16_t boxWidth, int16_t boxHeight) {
    // Sums in int: a beacon near the 16-bit limit must not wrap round.
    const int left = std::max(0, beaconX - halfSize);
    const int right = std::min<int>(boxWidth, beaconX + halfSize);
    const int top = std::max(0, beaconY - halfSize);
    const int bottom = std::min<int>(boxHeight, beaconY + halfSize);
    return left <= clickX && clickX <= right && top <= clickY && clickY <= bottom;
}

int beaconAtPress(const BeaconTables& tables, double x, double y, double boxWidth,
                  double boxHeight) {
    const int16_t clickX = roundToInt16(x);
    const int16_t clickY = roundToInt16(y);
    const int16_t width = roundToInt16(boxWidth);
    const int16_t height = roundToInt16(boxHeight);
    for (int i = 0; i < kBeaconCount; ++i) {
        if (beaconHit(kBeaconHitHalfSize, tables.beaconMapX[i], tables.beaconMapY[i], clickX,
                      clickY, width, height))
            return i;
    }
    return -1;
}

QString worldByCallCaption(const BeaconTables& tables, int beacon) {
    return tables.beaconCall[beacon] + QStringLiteral("    Dist:") +
           numberText(tables.beaconDistKm[beacon]) + QStringLiteral(" km    Bearing:") +
           numberText(tables.beaconBearingSP[beacon]) + QStringLiteral(" deg");
}

std::array<int, kBandCount>
waterfallsForWorldDisplay(const BeaconTables& tables, int beacon,
                          const std::array<int, kBandCount>& bandBoxValues) {
    std::array<int, kBandCount> sources{};
    for (int band = 0; band < kBandCount; ++band)
        sources[band] = bandBoxValues[band] != 0 ? tables.waterfallOf[beacon][band] : -1;
    return sources;
}

} // namespace beacons
