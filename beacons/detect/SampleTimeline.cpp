#include "SampleTimeline.h"

#include <algorithm>
#include <cmath>

namespace beacons {

bool SampleTimeline::wouldRestart(qint64 firstSampleUtcMs) const {
    if (!started_)
        return true;
    const double error = double(firstSampleUtcMs) - timeOf(double(samples_));
    return std::abs(error) > kJumpMs;
}

bool SampleTimeline::addBlock(qint64 firstSampleUtcMs, long long count) {
    const bool restart = wouldRestart(firstSampleUtcMs);
    if (restart) {
        started_ = true;
        origin_ = double(firstSampleUtcMs);
        correction_ = 0.0;
        samples_ = 0;
        blocks_ = 0;
    } else {
        const double error = double(firstSampleUtcMs) - timeOf(double(samples_));
        const double seconds = double(std::max<long long>(count, 1)) / kSampleRate;
        // The running mean at first, then the filter.
        const double weight =
            std::max(1.0 / double(blocks_ + 1), 1.0 - std::exp(-seconds / kSettleSeconds));
        correction_ += weight * error;
    }
    ++blocks_;
    samples_ += std::max<long long>(count, 0);
    return restart;
}

} // namespace beacons
