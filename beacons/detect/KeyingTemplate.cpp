#include "KeyingTemplate.h"

#include "BasebandConverter.h"
#include "BeaconKeying.h"
#include "BeaconTables.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace beacons {

const KeyingTemplate& KeyingTemplate::of(int beacon) {
    // Each built on its first use (a few ms), so that no single slot pays for all.
    static std::array<std::unique_ptr<KeyingTemplate>, kBeaconCount> built;
    static std::array<std::once_flag, kBeaconCount> once;
    const std::size_t b = static_cast<std::size_t>(std::clamp(beacon, 0, kBeaconCount - 1));
    std::call_once(once[b], [b] { built[b].reset(new KeyingTemplate(int(b))); });
    return *built[b];
}

KeyingTemplate::KeyingTemplate(int beacon) : beacon_(beacon) {
    constexpr int rate = BasebandConverter::kInputRate;
    constexpr int boxcar = BasebandConverter::kBoxcar;
    constexpr int half = BasebandConverter::kHalfbandHalf;
    const auto& keys = keying::intervals(beacon);

    // The envelope at the input rate, from kStart to kEnd: each interval
    // written where it is non-zero.
    const int count = int((kEnd - kStart) * rate);
    std::vector<double> envelope(static_cast<std::size_t>(count), 0.0);
    for (const KeyInterval& k : keys) {
        const int from = std::max(0, int(std::floor((k.start - kStart) * rate)));
        const int to =
            std::min(count, int(std::ceil((k.end + keying::kRampSeconds - kStart) * rate)) + 1);
        for (int n = from; n < to; ++n)
            envelope[static_cast<std::size_t>(n)] =
                keying::envelope(beacon, kStart + double(n) / rate);
    }
    // The first stage: kOrder moving means of kBoxcar in cascade. After
    // them, value n stands for input sample n + 15.5 kOrder.
    std::vector<double> smooth = envelope;
    for (int r = 0; r < BasebandConverter::kOrder; ++r) {
        std::vector<double> next(smooth.size(), 0.0);
        double sum = 0.0;
        for (std::size_t n = 0; n < smooth.size(); ++n) {
            sum += smooth[n];
            if (n >= std::size_t(boxcar))
                sum -= smooth[n - std::size_t(boxcar)];
            if (n + 1 >= std::size_t(boxcar))
                next[n + 1 - std::size_t(boxcar)] = sum / boxcar;
        }
        smooth = next;
    }
    // Half-band taps 32 input samples apart, kept every 8 input samples (1 ms).
    const auto& h = BasebandConverter::halfbandTaps();
    constexpr int step = rate / 1000;
    first_ = kStart + (boxcar - 1) / 2.0 * BasebandConverter::kOrder / rate;
    const int usable = count - (boxcar - 1) * BasebandConverter::kOrder;
    for (int n = 0; n < usable; n += step) {
        double y = 0.0;
        for (int j = -half; j <= half; ++j) {
            const int at = n + j * boxcar;
            if (at >= 0 && at < usable)
                y += h[static_cast<std::size_t>(j + half)] * smooth[static_cast<std::size_t>(at)];
        }
        values_.push_back(float(y));
    }

    // The smoothed table: a moving average over +-kSmoothing.
    const int reach = int(std::lround(kSmoothing / kStep));
    smoothed_.assign(values_.size(), 0.0f);
    for (std::size_t i = 0; i < values_.size(); ++i) {
        double sum = 0.0;
        for (int u = -reach; u <= reach; ++u) {
            const long j = long(i) + u;
            if (j >= 0 && j < long(values_.size()))
                sum += values_[static_cast<std::size_t>(j)];
        }
        smoothed_[i] = float(sum / (2 * reach + 1));
    }

    // Parts: the callsign until half-way to the first dash, each dash until
    // half-way to the next.
    std::vector<const KeyInterval*> dashes;
    const KeyInterval* lastElement = nullptr;
    for (const KeyInterval& k : keys) {
        keyDown_.push_back({k.start, k.end + keying::kRampSeconds});
        if (k.dash >= 0)
            dashes.push_back(&k);
        else
            lastElement = &k;
    }
    partStart_[0] = -1e9;
    partAmplitude_[0] = 1.0;
    for (std::size_t d = 0; d < dashes.size() && d + 1 < std::size_t(kParts); ++d) {
        const double before = d == 0 ? (lastElement ? lastElement->end : 0.0) : dashes[d - 1]->end;
        partStart_[d + 1] = 0.5 * (before + dashes[d]->start);
        partAmplitude_[d + 1] = keying::stepAmplitude(dashes[d]->powerStep);
        dashStart_[d] = dashes[d]->start;
        dashEnd_[d] = dashes[d]->end;
    }
}

bool KeyingTemplate::keyUp(double t, double guard) const {
    // The first interval ending after t - guard is the only one that can be near.
    const auto it =
        std::lower_bound(keyDown_.begin(), keyDown_.end(), t - guard,
                         [](const std::array<double, 2>& k, double value) { return k[1] < value; });
    return it == keyDown_.end() || (*it)[0] > t + guard;
}

} // namespace beacons
