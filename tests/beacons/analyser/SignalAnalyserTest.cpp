// The signal path through the real FFT: bin positions, frame cadence and the
// noise-floor scale, with generated signals.
#include "SignalAnalyser.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace beacons;
using namespace beacons::test;

namespace {

// Feeds x and collects the scaled bins of every frame.
std::vector<SignalAnalyser::Bins> framesOf(SignalAnalyser& a, const std::vector<float>& x) {
    std::vector<SignalAnalyser::Bins> frames;
    a.feed(x.data(), x.size(), [&] { frames.push_back(a.bins()); });
    return frames;
}

} // namespace

TEST(SignalAnalyser, GeometryIs2048PointsAt8000Hz) {
    EXPECT_EQ(SignalAnalyser::kBinCount, 1025);
    EXPECT_DOUBLE_EQ(SignalAnalyser::kBinWidthHz, 3.90625);
    SignalAnalyser a;
    EXPECT_LE(a.hop(), 1024);
    EXPECT_EQ(a.hop(), 800);
}

TEST(SignalAnalyser, FramesComeEveryHopOnceTheWindowIsFull) {
    SignalAnalyser a;
    std::vector<float> x(8000, 0.0f);
    // 2048 samples fill the window; then one frame every 800 samples.
    EXPECT_EQ(a.feed(x.data(), 2047), 0);
    EXPECT_EQ(a.feed(x.data(), 1), 1);
    EXPECT_EQ(a.feed(x.data(), 799), 0);
    EXPECT_EQ(a.feed(x.data(), 1), 1);
    // One second of audio gives 10 frames: 10 events a second.
    EXPECT_EQ(a.feed(x.data(), 8000), 10);
}

TEST(SignalAnalyser, ToneAt800HzPeaksAtBin205And1000HzAtBin256) {
    for (const auto& [hz, bin] : {std::pair{800.0, 205}, std::pair{1000.0, 256}}) {
        // A strong tone: the power spectrum peaks at its bin.
        SignalAnalyser a;
        std::vector<float> x = noise(16000, 0.01, 7);
        addTone(x, hz, 0.3);
        a.feed(x.data(), x.size());
        EXPECT_EQ(argmax(a.smoothedPower(), 1, 1023), bin) << hz << " Hz";
        EXPECT_EQ(a.bins()[static_cast<std::size_t>(bin)], 255) << hz << " Hz";
        // A tone 25 dB above the bin noise, below saturation: the scaled bins
        // peak at its bin too.
        SignalAnalyser b;
        std::vector<float> y = noise(16000, 0.05, 9);
        addTone(y, hz, carrierAmplitude(25.0, 0.05));
        b.feed(y.data(), y.size());
        EXPECT_EQ(argmax(b.bins(), 1, 1023), bin) << hz << " Hz";
        EXPECT_GT(b.bins()[static_cast<std::size_t>(bin)], 150) << hz << " Hz";
        EXPECT_LT(b.bins()[static_cast<std::size_t>(bin)], 255) << hz << " Hz";
    }
}

TEST(SignalAnalyser, ScaleHasItsDocumentedPoints) {
    EXPECT_EQ(SignalAnalyser::scaleValue(0.0), 30);
    EXPECT_EQ(SignalAnalyser::scaleValue(1.0), 38); // mean noise
    EXPECT_EQ(SignalAnalyser::scaleValue(std::pow(10.0, 0.4)), 50);
    EXPECT_EQ(SignalAnalyser::scaleValue(std::pow(10.0, 0.7)), 100);
    EXPECT_EQ(SignalAnalyser::scaleValue(10.0), 112);
    EXPECT_EQ(SignalAnalyser::scaleValue(100.0), 152);
    EXPECT_EQ(SignalAnalyser::scaleValue(1000.0), 192);
    EXPECT_EQ(SignalAnalyser::scaleValue(1e12), 255);
    // Monotonic.
    int last = 0;
    for (double db = -30; db < 60; db += 0.25) {
        const int v = SignalAnalyser::scaleValue(std::pow(10.0, db / 10));
        EXPECT_GE(v, last);
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 255);
        last = v;
    }
}

TEST(SignalAnalyser, PlainNoiseRenders30To50) {
    // 20 s of white noise; every bin of every frame after the first second.
    SignalAnalyser a;
    const auto frames = framesOf(a, noise(8000 * 20, 0.05, 11));
    ASSERT_GT(frames.size(), 150u);
    long inside = 0, total = 0, above = 0, magenta = 0;
    double sum = 0;
    int worst = 0;
    for (std::size_t f = 10; f < frames.size(); ++f) {
        for (int k = 2; k <= 1022; ++k) {
            const int v = frames[f][static_cast<std::size_t>(k)];
            ++total;
            sum += v;
            inside += (v >= 30 && v <= 50);
            above += (v > 50);
            magenta += (v >= 100);
            worst = std::max(worst, v);
        }
    }
    const double fraction = double(inside) / double(total);
    const double mean = sum / double(total);
    std::printf("noise: %.2f %% of %ld bin values in 30..50, %ld above 50, mean %.1f, max %d\n",
                100 * fraction, total, above, mean, worst);
    EXPECT_GE(fraction, 0.98);
    EXPECT_GT(mean, 34.0);
    EXPECT_LT(mean, 44.0);
    // Hardly a noise value reaches 100, the first bright colour of the built-in map.
    EXPECT_LE(magenta, total / 10000);
}

TEST(SignalAnalyser, PlainNoiseRenders30To50AtAnyLevelAndColour) {
    // Quiet noise, loud noise, and noise falling 12 dB across the band (a
    // receiver's audio response), each with the floor tracked per block.
    struct Case {
        const char* name;
        double rms;
        double lowPass;
    };
    for (const Case& c :
         {Case{"quiet", 1e-4, 0.0}, Case{"loud", 0.3, 0.0}, Case{"coloured", 0.05, 0.6}}) {
        std::vector<float> x = noise(8000 * 12, c.rms, 23);
        float y = 0.0f;
        if (c.lowPass > 0) // first-order low-pass
            for (auto& s : x)
                s = y = float(c.lowPass * y + (1 - c.lowPass) * s);
        SignalAnalyser a;
        const auto frames = framesOf(a, x);
        long inside = 0, total = 0;
        for (std::size_t f = 20; f < frames.size(); ++f)
            for (int k = 2; k <= 1022; ++k) {
                const int v = frames[f][static_cast<std::size_t>(k)];
                ++total;
                inside += (v >= 30 && v <= 50);
            }
        const double fraction = double(inside) / double(total);
        std::printf("%s noise: %.2f %% in 30..50\n", c.name, 100 * fraction);
        EXPECT_GE(fraction, 0.97) << c.name;
    }
}

TEST(SignalAnalyser, CarrierTenDbAboveBinNoiseRendersAtLeast100) {
    const double rms = 0.05;
    for (const auto& [hz, bin] : {std::pair{1000.0, 256}, std::pair{800.0, 205}}) {
        std::vector<float> x = noise(8000 * 20, rms, 31);
        addTone(x, hz, carrierAmplitude(10.0, rms), 8000, 0.3);
        SignalAnalyser a;
        const auto frames = framesOf(a, x);
        int lowest = 255;
        double sum = 0;
        int n = 0;
        for (std::size_t f = 10; f < frames.size(); ++f) {
            const int v = frames[f][static_cast<std::size_t>(bin)];
            lowest = std::min(lowest, v);
            sum += v;
            ++n;
        }
        std::printf("+10 dB carrier at %.0f Hz: bin %d mean %.1f, lowest %d over %d frames\n", hz,
                    bin, sum / n, lowest, n);
        EXPECT_GE(lowest, 100) << hz << " Hz";
        // A carrier 10 dB below that is not mistaken for one: it stays in the
        // noise colours (below 100) on average.
    }
    std::vector<float> x = noise(8000 * 10, rms, 37);
    addTone(x, 1000.0, carrierAmplitude(0.0, rms));
    SignalAnalyser a;
    const auto frames = framesOf(a, x);
    double sum = 0;
    for (std::size_t f = 10; f < frames.size(); ++f)
        sum += frames[f][256];
    EXPECT_LT(sum / double(frames.size() - 10), 60.0);
}

TEST(SignalAnalyser, TenDbStepsStayApart) {
    // The four beacon dashes: 30, 20, 10 and 0 dB above the bin noise.
    const double rms = 0.05;
    int last = 256;
    for (double db : {30.0, 20.0, 10.0}) {
        std::vector<float> x = noise(8000 * 6, rms, 41);
        addTone(x, 1000.0, carrierAmplitude(db, rms));
        SignalAnalyser a;
        a.feed(x.data(), x.size());
        const int v = a.bins()[256];
        EXPECT_LT(v, last - 20) << db << " dB";
        EXPECT_GE(v, 100) << db << " dB";
        last = v;
    }
}

TEST(SignalAnalyser, SilenceAndBadSamplesDoNotBreakIt) {
    SignalAnalyser a;
    std::vector<float> x(8000, 0.0f);
    a.feed(x.data(), x.size());
    for (int v : a.bins()) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 255);
    }
    x.assign(8000, std::nanf(""));
    x[5] = std::numeric_limits<float>::infinity();
    a.feed(x.data(), x.size());
    for (int v : a.bins()) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 255);
    }
    // Full-scale square wave: clamps at 255, no overflow.
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = (i / 4) % 2 ? 1.0f : -1.0f;
    a.feed(x.data(), x.size());
    for (int v : a.bins()) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 255);
    }
}

TEST(SignalAnalyser, FloorFollowsANewNoiseLevelWithinASecond) {
    // Digital silence (an idle sound card), then noise; then the noise 30 dB
    // lower (a receiver muted), then 30 dB higher again.
    std::vector<float> x(8000 * 3, 0.0f);
    const std::vector<float> loud = noise(8000 * 3, 0.05, 43);
    const std::vector<float> quiet = noise(8000 * 3, 0.05 / 31.6, 44);
    x.insert(x.end(), loud.begin(), loud.end());
    x.insert(x.end(), quiet.begin(), quiet.end());
    x.insert(x.end(), loud.begin(), loud.end());
    SignalAnalyser a;
    const auto frames = framesOf(a, x);
    // Frames end at sample 2048 + 800 f; the level changes at 3, 6 and 9 s.
    auto fractionInside = [&](double fromSeconds, double toSeconds) {
        long inside = 0, total = 0;
        for (std::size_t f = 0; f < frames.size(); ++f) {
            const double end = (2048.0 + 800.0 * double(f)) / 8000.0;
            if (end < fromSeconds || end >= toSeconds)
                continue;
            for (int k = 2; k <= 1022; ++k) {
                const int v = frames[f][static_cast<std::size_t>(k)];
                ++total;
                inside += (v >= 30 && v <= 50);
            }
        }
        return double(inside) / double(total);
    };
    EXPECT_GE(fractionInside(1.0, 3.0), 0.99);   // silence: 30..50 as well
    EXPECT_GE(fractionInside(4.0, 6.0), 0.97);   // 1 s after the noise came
    EXPECT_GE(fractionInside(7.0, 9.0), 0.97);   // 1 s after it fell 30 dB
    EXPECT_GE(fractionInside(10.0, 12.0), 0.97); // 1 s after it rose again
}
