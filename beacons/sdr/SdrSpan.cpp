#include "SdrSpan.h"

#include "BeaconTables.h"
#include "Channelizer.h"

namespace beacons {

namespace {

// RF frequency at the middle of band's audio channel.
double channelMidHz(int band, int audioCentreHz) {
    return double(bandDialFrequency(int16_t(band))) - audioCentreHz +
           (Channelizer::kAudioLowHz + Channelizer::kAudioHighHz) / 2.0;
}

} // namespace

std::vector<int> bandsInSpan(double rateHz, double centreHz, int audioCentreHz) {
    std::vector<int> bands;
    for (int b = 0; b < kBandCount; ++b)
        if (Channelizer::covers(rateHz, centreHz, double(bandDialFrequency(int16_t(b))),
                                audioCentreHz))
            bands.push_back(b);
    return bands;
}

double bestCentreHz(double rateHz, int audioCentreHz) {
    double best = channelMidHz(0, audioCentreHz);
    std::size_t most = 0;
    // Runs of neighbouring bands, first to last: the middle of a run is where
    // it is held with the most room on both sides.
    for (int first = 0; first < kBandCount; ++first)
        for (int last = first; last < kBandCount; ++last) {
            const double centre =
                (channelMidHz(first, audioCentreHz) + channelMidHz(last, audioCentreHz)) / 2.0;
            const std::size_t held = bandsInSpan(rateHz, centre, audioCentreHz).size();
            if (held > most) {
                most = held;
                best = centre;
            }
        }
    return best;
}

} // namespace beacons
