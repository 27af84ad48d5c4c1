// The detector's baseband path: gain and frequency of a carrier, what the
// decimation keeps out, where in time each output sample stands, and that
// block sizes change nothing.
#include "BasebandConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using namespace beacons;

namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<float> tone(std::size_t n, double hz, double amplitude) {
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = float(amplitude * std::cos(2.0 * kPi * hz * double(i) / 8000.0 + 0.4));
    return x;
}

std::vector<std::complex<float>> convert(const std::vector<float>& x, int centre,
                                         std::size_t block = 800) {
    BasebandConverter c(centre);
    std::vector<std::complex<float>> out;
    for (std::size_t i = 0; i < x.size(); i += block)
        c.process(x.data() + i, std::min(block, x.size() - i), out);
    return out;
}

} // namespace

TEST(BasebandConverter, CarrierKeepsItsAmplitudeAndFrequencyWithinTheSearchWindow) {
    struct Row {
        const char* name;
        int centre;
        double offsetHz;
    };
    const Row rows[] = {{"at_the_centre", 800, 0.0},
                        {"thirty_above", 800, 30.0},
                        {"edge_below", 300, -50.0},
                        {"edge_above_top_centre", 1000, 50.0},
                        {"fraction_of_a_hertz", 613, 0.37}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const double a = 0.01;
        const auto out = convert(tone(8000 * 6, row.centre + row.offsetHz, a), row.centre);
        ASSERT_GT(out.size(), 700u);
        // Amplitude 16 A |G(f)|, the same in every sample after the start-up.
        const double want =
            BasebandConverter::kCarrierGain * a * BasebandConverter::gain(row.offsetHz);
        for (std::size_t k = 20; k < out.size(); k += 37)
            ASSERT_NEAR(std::abs(out[k]), want, 0.01 * want) << k;
        // Phase turns at the offset frequency: 125 samples per second.
        double turned = 0.0;
        for (std::size_t k = 21; k < out.size(); ++k)
            turned += std::arg(out[k] * std::conj(out[k - 1]));
        const double hz = turned / (2.0 * kPi) * 125.0 / double(out.size() - 21);
        EXPECT_NEAR(hz, row.offsetHz, 0.01);
    }
    // The response where the search looks: 0 dB at the centre, -1.75 dB at 50 Hz.
    EXPECT_NEAR(BasebandConverter::gain(0.0), 1.0, 1e-12);
    EXPECT_NEAR(20 * std::log10(BasebandConverter::gain(50.0)), -1.75, 0.05);
    EXPECT_NEAR(20 * std::log10(BasebandConverter::gain(-50.0)), -1.75, 0.05);
}

TEST(BasebandConverter, WhatWouldFoldIntoTheWindowIsKeptOut) {
    // At 250 and then 125 samples/s a carrier 75 Hz or more from the centre
    // folds onto +-55 Hz: it must come out at least 35 dB below a carrier at
    // the centre (the nearest fold of the first stage, 195 Hz, is the worst).
    for (double offset : {75.0, -75.0, 100.0, 180.0, 195.0, -195.0, 250.0, 305.0, -400.0, 1200.0}) {
        SCOPED_TRACE(offset);
        const auto out = convert(tone(8000 * 4, 800 + offset, 0.1), 800);
        double peak = 0.0;
        for (std::size_t k = 20; k < out.size(); ++k)
            peak = std::max(peak, double(std::abs(out[k])));
        EXPECT_LT(20 * std::log10(peak / (BasebandConverter::kCarrierGain * 0.1)), -35.0);
        EXPECT_LT(BasebandConverter::gain(offset), 0.018);
    }
}

TEST(BasebandConverter, OutputSampleStandsAtTheDocumentedInputSample) {
    // A carrier keyed on at input sample 20000: the output crosses half its
    // final amplitude where the documented position of the samples puts
    // sample 20000 (the path's filters are symmetric).
    std::vector<float> x(40000, 0.0f);
    const std::size_t edge = 20000;
    for (std::size_t i = edge; i < x.size(); ++i)
        x[i] = float(0.1 * std::cos(2.0 * kPi * 800.0 * double(i) / 8000.0));
    const auto out = convert(x, 800);
    const double full = BasebandConverter::kCarrierGain * 0.1;
    double crossing = -1.0;
    for (std::size_t k = 1; k < out.size(); ++k) {
        const double a = std::abs(out[k - 1]), b = std::abs(out[k]);
        if (a < 0.5 * full && b >= 0.5 * full) {
            const double frac = (0.5 * full - a) / (b - a);
            crossing = BasebandConverter::kFirstOutputCentre +
                       (double(k - 1) + frac) * BasebandConverter::kDecimation;
            break;
        }
    }
    // Half a millisecond at the input rate.
    EXPECT_NEAR(crossing, double(edge), 4.0);
}

TEST(BasebandConverter, BlockSizesChangeNoSample) {
    std::vector<float> x(8000 * 3);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = float(std::sin(0.37 * double(i)) * 0.2 +
                     std::cos(0.011 * double(i) * double(i) / 1e3) * 0.1);
    const auto reference = convert(x, 777, x.size());
    for (std::size_t block : {1u, 7u, 31u, 33u, 800u, 1023u}) {
        SCOPED_TRACE(block);
        const auto out = convert(x, 777, block);
        ASSERT_EQ(out.size(), reference.size());
        for (std::size_t k = 0; k < out.size(); ++k)
            ASSERT_EQ(out[k], reference[k]) << k;
    }
    BasebandConverter c(777);
    std::vector<std::complex<float>> out;
    c.process(x.data(), 100, out);
    EXPECT_EQ(c.inputCount(), 100);
}
