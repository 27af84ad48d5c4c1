// The timeline of samples: smooth against jittered block times, following a
// sound card that runs a little fast, restarting on a jump.
#include "SampleTimeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace beacons;

namespace {

constexpr qint64 kStartMs = 1717243200000LL;

} // namespace

TEST(SampleTimeline, JitteredBlockTimesDoNotMoveTheSamples) {
    // Blocks of 100 ms whose times are read late by 0..60 ms at random.
    SampleTimeline line;
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> late(0, 60);
    const long long block = 800;
    double worst = 0.0;
    for (int n = 0; n < 3000; ++n) { // five minutes
        const long long first = n * block;
        const qint64 trueMs = kStartMs + first / 8;
        EXPECT_FALSE(line.addBlock(trueMs + late(rng), block) && n > 0) << "restarted at " << n;
        // After the first minute the line stays within a few ms of the truth
        // plus the mean lateness (30 ms), whatever the single block says.
        if (n > 600)
            worst = std::max(worst, std::abs(line.timeOf(double(first)) - (trueMs + 30.0)));
    }
    EXPECT_LT(worst, 6.0);
    EXPECT_EQ(line.samples(), 3000 * block);
    // Absolute times in ms near 1.7e12 hold a quarter of a microsecond.
    EXPECT_NEAR(line.sampleAt(line.timeOf(12345.5)), 12345.5, 0.01);
}

TEST(SampleTimeline, ExactBlockTimesGiveExactSampleTimes) {
    SampleTimeline line;
    for (int n = 0; n < 100; ++n)
        line.addBlock(kStartMs + n * 128, 1024);
    EXPECT_DOUBLE_EQ(line.timeOf(0.0), double(kStartMs));
    EXPECT_DOUBLE_EQ(line.timeOf(8000.0 * 12), double(kStartMs + 12000));
}

TEST(SampleTimeline, FollowsASoundCardClockThatRunsFast) {
    // 100 parts per million fast: 8000.8 samples per second of the computer's
    // clock. Over ten minutes that is 60 ms; the line follows within a few ms.
    SampleTimeline line;
    const long long block = 800;
    for (int n = 0; n < 6000; ++n) {
        const long long first = n * block;
        const double trueMs = double(kStartMs) + double(first) * 1000.0 / 8000.8;
        line.addBlock(qint64(std::llround(trueMs)), block);
        if (n == 5999) {
            EXPECT_NEAR(line.timeOf(double(first)), trueMs, 3.0);
        }
    }
}

TEST(SampleTimeline, AJumpRestartsTheLine) {
    struct Row {
        const char* name;
        qint64 jumpMs; // added to every block time from the 50th block on
        bool restarts;
    };
    const Row rows[] = {{"jitter_sized", 150, false},
                        {"audio_lost", 1000, true},
                        {"clock_stepped_back", -400, true},
                        {"clock_stepped_forward", 250, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SampleTimeline line;
        EXPECT_TRUE(line.addBlock(kStartMs, 800)); // the first block starts it
        bool restarted = false;
        for (int n = 1; n < 100; ++n) {
            const qint64 t = kStartMs + n * 100 + (n >= 50 ? row.jumpMs : 0);
            if (line.addBlock(t, 800)) {
                restarted = true;
                EXPECT_EQ(n, 50);
                EXPECT_EQ(line.samples(), 800);
                EXPECT_DOUBLE_EQ(line.timeOf(0.0), double(t));
            }
        }
        EXPECT_EQ(restarted, row.restarts);
    }
}
