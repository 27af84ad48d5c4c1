#pragma once
// The shape of one spectrum as the analyser delivers it and every reader of
// it (waterfalls, the analyser's own display, detection) takes it: audio at
// 8000 samples a second, a 2048-point transform, so 1025 bins from 0 Hz to
// 4000 Hz, bin i at i x 3.90625 Hz. Plain constants without Qt, so the signal
// path (which links no Qt) and the core share them.

#include <array>
#include <cstdint>

namespace beacons {

// Sample rate of the audio the analyser takes, Hz (every source is converted to it).
constexpr int kAnalyserSampleRateHz = 8000;
// Bins of one spectrum, indexes 0 to 1024.
constexpr int kSpectrumBins = 1025;
// Width of one bin, Hz: 8000 / 2048 = 3.90625 exactly; bin i lies at i x 3.90625 Hz.
constexpr double kBinWidthHz = double(kAnalyserSampleRateHz) / (2 * (kSpectrumBins - 1));

static_assert(kBinWidthHz == 3.90625, "bin width must stay exactly 3.90625 Hz");

// One spectrum: a value 0 to 255 per bin (256 still accepted from outside sources).
using SpectrumArray = std::array<int32_t, kSpectrumBins>;

} // namespace beacons
