#include "CommonOffsets.h"

#include "BeaconTables.h"
#include "OffsetAgreement.h"

#include <algorithm>
#include <array>

namespace beacons {

void CommonOffsets::add(qint64 slotUtc, int band, int beacon, double offsetS, double freqHz) {
    heard_.push_back({slotUtc, band, beacon, offsetS, freqHz});
    // Forget what no query can use any more.
    const qint64 oldest = slotUtc - kWindowSeconds;
    heard_.erase(std::remove_if(heard_.begin(), heard_.end(),
                                [&](const Heard& h) { return h.utc < oldest; }),
                 heard_.end());
}

CommonOffsets::Agreed CommonOffsets::agreed(qint64 slotUtc, int band) const {
    // The latest of each beacon within the window, and of each on this band.
    std::array<const Heard*, kBeaconCount> latest{};
    std::array<const Heard*, kBeaconCount> latestOnBand{};
    for (const Heard& h : heard_) {
        if (h.utc < slotUtc - kWindowSeconds || h.utc > slotUtc || h.beacon < 0 ||
            h.beacon >= kBeaconCount)
            continue;
        latest[static_cast<std::size_t>(h.beacon)] = &h;
        if (h.band == band)
            latestOnBand[static_cast<std::size_t>(h.beacon)] = &h;
    }
    std::vector<double> offsets, freqs;
    for (int b = 0; b < kBeaconCount; ++b) {
        if (const Heard* h = latest[static_cast<std::size_t>(b)])
            offsets.push_back(h->offset);
        if (const Heard* h = latestOnBand[static_cast<std::size_t>(b)])
            freqs.push_back(h->freq);
    }
    return {agreedValue(offsets, kOffsetSpan, kMinBeacons),
            agreedValue(freqs, kFreqSpan, kMinBeacons)};
}

std::optional<SearchArea> CommonOffsets::narrowArea(qint64 slotUtc, int band,
                                                    const SearchArea& full) const {
    const Agreed common = agreed(slotUtc, band);
    const std::optional<double>& offset = common.offset;
    if (!offset)
        return std::nullopt;
    SearchArea area = full;
    area.offsetMin = std::clamp(*offset - kOffsetHalfWidth, full.offsetMin, full.offsetMax);
    area.offsetMax = std::clamp(*offset + kOffsetHalfWidth, full.offsetMin, full.offsetMax);
    if (const std::optional<double>& freq = common.freq) {
        area.freqMin = std::clamp(*freq - kFreqHalfWidth, full.freqMin, full.freqMax);
        area.freqMax = std::clamp(*freq + kFreqHalfWidth, full.freqMin, full.freqMax);
    }
    if (area.offsetMax <= area.offsetMin || area.freqMax <= area.freqMin)
        return std::nullopt;
    return area;
}

} // namespace beacons
