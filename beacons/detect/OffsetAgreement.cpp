#include "OffsetAgreement.h"

#include <algorithm>
#include <cmath>

namespace beacons {

std::optional<double> agreedValue(std::vector<double> values, double span, int minCount) {
    values.erase(
        std::remove_if(values.begin(), values.end(), [](double v) { return !std::isfinite(v); }),
        values.end());
    std::sort(values.begin(), values.end());
    std::size_t bestFirst = 0, bestSize = 0;
    double bestSpread = 0.0;
    std::size_t last = 0;
    for (std::size_t first = 0; first < values.size(); ++first) {
        last = std::max(last, first);
        while (last + 1 < values.size() && values[last + 1] - values[first] <= span)
            ++last;
        const std::size_t size = last - first + 1;
        const double spread = values[last] - values[first];
        if (size > bestSize || (size == bestSize && spread < bestSpread)) {
            bestFirst = first;
            bestSize = size;
            bestSpread = spread;
        }
    }
    if (bestSize == 0 || bestSize < std::size_t(std::max(minCount, 1)))
        return std::nullopt;
    const std::size_t mid = bestFirst + bestSize / 2;
    if (bestSize % 2 == 1)
        return values[mid];
    return 0.5 * (values[mid - 1] + values[mid]);
}

} // namespace beacons
