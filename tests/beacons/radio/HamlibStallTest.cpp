// The radio and the rotator driven through Hamlib at the same time, each from its own
// thread, against rigctld and rotctld with their dummy devices: a rotator that stops
// answering in the middle of its position reads must not hold up the radio's tuning.

#include "HamlibDaemon.h"
#include "HamlibRadio.h"
#include "HamlibRotator.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <ctime>
#include <gtest/gtest.h>
#include <iostream>

namespace beacons {
namespace {

using test::HamlibDaemon;

constexpr int kAnswerDeadlineMs = 10000;

// Processor time of the calling thread, nanoseconds: what a call costs the thread itself,
// whatever else the machine runs meanwhile.
qint64 threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BEACONS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define BEACONS_SANITIZED 1
#endif
#endif
#ifdef BEACONS_SANITIZED
// Under a sanitizer every call is several times slower; a stalled read still takes seconds.
constexpr qint64 kSlowdown = 4;
#else
constexpr qint64 kSlowdown = 1;
#endif

TEST(HamlibStall, BandStepsWhileTheRotatorHasStoppedAnswering) {
    if (!HamlibDaemon::installed("rigctld") || !HamlibDaemon::installed("rotctld"))
        GTEST_SKIP() << "Hamlib's rigctld and rotctld are not installed";
    HamlibDaemon rigDaemon("rigctld");
    HamlibDaemon rotDaemon("rotctld");
    ASSERT_TRUE(rigDaemon.start());
    ASSERT_TRUE(rotDaemon.start());

    HamlibRadio radio;
    QSignalSpy opened(&radio, &HamlibRadio::opened);
    QSignalSpy tuned(&radio, &HamlibRadio::tuned);
    radio.open({2, rigDaemon.address(), 0, false});
    ASSERT_TRUE(opened.wait(kAnswerDeadlineMs));

    // The dummy rotator takes a while to turn half round, so its position is being read
    // every half second when its daemon stops.
    HamlibRotator rotator;
    QSignalSpy turning(&rotator, &HamlibRotator::turning);
    QSignalSpy position(&rotator, &HamlibRotator::position);
    rotator.setSettings({2, rotDaemon.address(), 0, RotatorTarget::MapClick, false});
    rotator.turnTo(180);
    ASSERT_TRUE(turning.wait(kAnswerDeadlineMs));
    ASSERT_TRUE(position.wait(kAnswerDeadlineMs));
    ASSERT_FALSE(position.last().at(2).toBool()) << "the rotator settled at once";
    rotDaemon.pause();

    // Band steps spread over several read periods of the rotator, each timed from the
    // request to the radio's read-back.
    const int32_t steps[] = {14100000, 18110000, 21150000, 24930000, 28200000,
                             14100000, 18110000, 21150000, 24930000, 28200000};
    qint64 slowestStepMs = 0;
    qint64 slowestRequestNs = 0;
    for (const int32_t hz : steps) {
        tuned.clear();
        QElapsedTimer timer;
        timer.start();
        const qint64 cpuBefore = threadCpuNs();
        radio.tune(hz, false);
        slowestRequestNs = std::max(slowestRequestNs, threadCpuNs() - cpuBefore);
        ASSERT_TRUE(tuned.wait(kAnswerDeadlineMs)) << hz;
        slowestStepMs = std::max(slowestStepMs, timer.elapsed());
        EXPECT_EQ(tuned.last().at(0).toInt(), hz);
        EXPECT_EQ(tuned.last().at(1).toLongLong(), hz);
        QTest::qWait(300);
    }
    rotDaemon.resume();
    std::cout << "slowest band step " << slowestStepMs << " ms, slowest request "
              << slowestRequestNs / 1000 << " us\n";
    // The dummy radio answers on loopback in a few milliseconds; a rotator read that stalls
    // takes Hamlib's time-out, seconds.
    EXPECT_LT(slowestStepMs, 250 * kSlowdown);
    // The user-interface thread only queues the request (its processor time for the call).
    EXPECT_LT(slowestRequestNs, 5'000'000 * kSlowdown);
}

} // namespace
} // namespace beacons
