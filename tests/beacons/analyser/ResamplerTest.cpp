// The rate converter used for sound cards and WAV files that are not 8000 Hz.
#include "Resampler.h"
#include "SignalAnalyser.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace beacons;
using namespace beacons::test;

namespace {

double rms(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double s = 0;
    for (std::size_t i = from; i < to; ++i)
        s += double(x[i]) * x[i];
    return std::sqrt(s / double(to - from));
}

// Amplitude of frequency f in x (rate fs) by correlation.
double amplitudeAt(const std::vector<float>& x, std::size_t from, std::size_t to, double f,
                   int fs) {
    double re = 0, im = 0;
    for (std::size_t i = from; i < to; ++i) {
        re += x[i] * std::cos(2 * kPi * f * double(i) / fs);
        im += x[i] * std::sin(2 * kPi * f * double(i) / fs);
    }
    return 2.0 * std::hypot(re, im) / double(to - from);
}

std::vector<float> convert(int in, int out, const std::vector<float>& x) {
    Resampler r(in, out);
    std::vector<float> y;
    r.process(x.data(), x.size(), y);
    return y;
}

} // namespace

TEST(Resampler, SameRatePassesThrough) {
    Resampler r(8000, 8000);
    EXPECT_TRUE(r.isPassThrough());
    const std::vector<float> x = noise(1000, 0.1, 1);
    std::vector<float> y;
    r.process(x.data(), x.size(), y);
    EXPECT_EQ(x, y);
}

TEST(Resampler, KeepsEverySampleCountAndTonesInThePassBand) {
    for (int in : {48000, 44100, 22050, 16000, 11025, 96000, 6000}) {
        const std::size_t n = std::size_t(in) * 3; // 3 s
        const std::vector<float> x = tone(n, 1000.0, 0.5, in);
        const std::vector<float> y = convert(in, 8000, x);
        // Output length: every input sample is used: n * 8000 / in, within one.
        EXPECT_NEAR(double(y.size()), double(n) * 8000.0 / in, 1.0) << in;
        const double a = amplitudeAt(y, 4000, 20000, 1000.0, 8000);
        EXPECT_NEAR(20 * std::log10(a / 0.5), 0.0, 0.1) << in << " Hz input";
        // And it is where the analyser expects it.
        SignalAnalyser an;
        an.feed(y.data(), y.size());
        EXPECT_EQ(argmax(an.smoothedPower(), 1, 1023), 256) << in;
    }
}

TEST(Resampler, FlatTo3200Hz) {
    for (double f : {100.0, 800.0, 2000.0, 3000.0, 3200.0}) {
        const std::vector<float> y = convert(48000, 8000, tone(48000 * 2, f, 0.5, 48000));
        const double a = amplitudeAt(y, 4000, 12000, f, 8000);
        EXPECT_NEAR(20 * std::log10(a / 0.5), 0.0, 0.2) << f << " Hz";
    }
}

TEST(Resampler, RejectsWhatWouldFoldBack) {
    // Above 4000 Hz nothing may fold back into the spectrum: a tone at
    // 4000 + x Hz would show at 4000 - x Hz if samples were just dropped.
    for (int in : {48000, 44100}) {
        for (double f : {4100.0, 5000.0, 7000.0, 9000.0, 15000.0}) {
            const std::vector<float> y = convert(in, 8000, tone(std::size_t(in) * 2, f, 0.5, in));
            const double level = rms(y, 4000, 12000) / (0.5 / std::sqrt(2.0));
            EXPECT_LT(20 * std::log10(level + 1e-12), -75.0) << in << " Hz input, " << f << " Hz";
        }
    }
    // Naive decimation would put 7000 Hz at 1000 Hz: check that bin too.
    const std::vector<float> y = convert(48000, 8000, tone(48000 * 2, 7000.0, 0.5, 48000));
    EXPECT_LT(amplitudeAt(y, 4000, 12000, 1000.0, 8000), 0.5 * 1e-4);
}

TEST(Resampler, StreamingInPiecesEqualsOneGo) {
    const std::vector<float> x = noise(44100, 0.2, 5);
    const std::vector<float> whole = convert(44100, 8000, x);
    Resampler r(44100, 8000);
    std::vector<float> pieces;
    std::size_t pos = 0;
    std::size_t step = 1;
    while (pos < x.size()) {
        const std::size_t n = std::min(step, x.size() - pos);
        r.process(x.data() + pos, n, pieces);
        pos += n;
        step = (step * 7 + 3) % 997 + 1;
    }
    ASSERT_EQ(whole.size(), pieces.size());
    for (std::size_t i = 0; i < whole.size(); ++i)
        ASSERT_FLOAT_EQ(whole[i], pieces[i]) << i;
}

TEST(Resampler, FactorsAndLength) {
    Resampler r(48000, 8000);
    EXPECT_EQ(r.upFactor(), 1);
    EXPECT_EQ(r.downFactor(), 6);
    Resampler q(44100, 8000);
    EXPECT_EQ(q.upFactor(), 80);
    EXPECT_EQ(q.downFactor(), 441);
    EXPECT_GT(q.tapsPerPhase(), 200);
    EXPECT_LT(q.tapsPerPhase(), 400);
}
