// How long a band step takes to reach a Hamlib radio, and what it costs the window.
//
// Starts rigctld with the dummy radio (rigctld -m 1) on a free loopback port, sets the main
// window up for Hamlib NET rigctl on that port (no spectrum component, no browser, offscreen)
// and lets the scan scheduler step the band N times (default 100) on a settable clock: each
// step is the last slot of a three-minute cycle, its first second and then its last, where
// the scheduler calls setRxFrequency.
//
// For each step:
//   latency   from just before the scheduler tick that steps the band to the moment the
//             worker thread's rig_set_freq returned (HamlibRadio::tuned's frequencySetNs)
//   request   how long that tick itself held the user-interface thread
// and, over the whole run, the longest gap between two firings of a 1 ms precise timer on
// the user-interface thread, less the 1 ms: the longest the window could not answer.
// Goal: no stall over 5 ms. On a busy machine the operating system also holds the thread
// back now and then; so the same timer runs as long again with nothing to do (the idle
// baseline), and for every gap the thread's own processor time within it is taken: the
// most of that is the stall the program itself caused.
//
//   hamlib_band_step [--steps N]
#include "../../../tests/beacons/radio/HamlibDaemon.h"
#include "HamlibRadio.h"
#include "HamlibThread.h"
#include "RadioControl.h"
#include "Receiver.h"
#include "SettingsStore.h"
#include "frmBeacons.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

using namespace beacons;

namespace {

double ms(qint64 ns) {
    return double(ns) / 1e6;
}

qint64 threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// A 1 ms precise timer on the user-interface thread that keeps the longest wall-clock gap
// between two firings and the most thread processor time spent within one gap.
class Pulse {
public:
    Pulse() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 cpu = threadCpuNs();
            if (since_.isValid()) {
                longestGapNs = std::max(longestGapNs, since_.nsecsElapsed());
                mostCpuNs = std::max(mostCpuNs, cpu - cpuAtTick_);
            }
            since_.restart();
            cpuAtTick_ = cpu;
        });
    }
    void start() { timer_.start(); }
    void stop() {
        timer_.stop();
        since_.invalidate();
    }
    qint64 longestGapNs = 0;
    qint64 mostCpuNs = 0;

private:
    QTimer timer_;
    QElapsedTimer since_;
    qint64 cpuAtTick_ = 0;
};

double median(std::vector<qint64> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? ms(values[n / 2]) : (ms(values[n / 2 - 1]) + ms(values[n / 2])) / 2;
}

} // namespace

int main(int argc, char** argv) {
    int steps = 100;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--steps") == 0)
            steps = std::max(1, std::atoi(argv[i + 1]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    test::HamlibDaemon rigctld(QStringLiteral("rigctld"));
    if (!test::HamlibDaemon::installed(QStringLiteral("rigctld")) || !rigctld.start()) {
        std::fprintf(stderr, "rigctld (libhamlib-utils) could not be started\n");
        return 1;
    }

    MemorySettingsStore store;
    store.setValue(QStringLiteral("Properties"), QStringLiteral("CurrentRadio"),
                   QStringLiteral(" 5"));
    store.setValue(QStringLiteral("Properties"), QStringLiteral("HamlibModel"),
                   QStringLiteral(" 2"));
    store.setValue(QStringLiteral("Properties"), QStringLiteral("HamlibPort"), rigctld.address());
    SettableClock clock;
    BeaconsEnvironment env;
    env.store = &store;
    env.clock = &clock;
    env.makeReceiver = [](SettingsStore&, Clock&) { return std::unique_ptr<Receiver>(); };
    env.browser = false;
    env.messageBox = [](QMessageBox::Icon, const QString&, const QString& text) {
        std::fprintf(stderr, "message box: %s\n", qPrintable(text));
    };
    frmBeacons window(env);

    qint64 setAtNs = 0;
    bool tuned = false;
    QObject::connect(&window.radioControl().hamlibRadio(), &HamlibRadio::tuned,
                     [&](qint32, qint64, qint64 frequencySetNs, const QString&) {
                         setAtNs = frequencySetNs;
                         tuned = true;
                     });
    QObject::connect(&window.radioControl(), &RadioControl::message, [](const QString& text, int) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    const auto waitForTuning = [&] {
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(10000);
        while (!tuned && deadline.isActive())
            loop.processEvents(QEventLoop::WaitForMoreEvents);
        return tuned;
    };
    if (!waitForTuning()) {
        std::fprintf(stderr, "the start-up tuning did not reach rigctld\n");
        return 1;
    }

    Pulse pulse;
    QElapsedTimer run;
    run.start();
    pulse.start();

    std::vector<qint64> latencies;
    std::vector<qint64> requests;
    const QDateTime start(QDate(2024, 6, 1), QTime(12, 0));
    for (int step = 0; step < steps; ++step) {
        const QDateTime slot = start.addSecs(qint64(step) * 180 + 170);
        clock.set(slot);
        window.scanTick(); // first second of the cycle's last slot
        clock.set(slot.addSecs(9));
        tuned = false;
        const qint64 before = monotonicNs();
        window.scanTick(); // its last second: the band step
        requests.push_back(monotonicNs() - before);
        if (!waitForTuning()) {
            std::fprintf(stderr, "step %d did not reach rigctld\n", step);
            return 1;
        }
        latencies.push_back(setAtNs - before);
    }
    pulse.stop();
    const qint64 runMs = run.elapsed();

    Pulse idle;
    idle.start();
    QEventLoop loop;
    QTimer::singleShot(int(runMs), &loop, &QEventLoop::quit);
    loop.exec();
    idle.stop();

    std::printf("band steps through rigctld dummy on loopback: %d\n", steps);
    std::printf("request to frequency set: median %.3f ms, worst %.3f ms\n", median(latencies),
                ms(*std::max_element(latencies.begin(), latencies.end())));
    std::printf("band-step tick on the UI thread: median %.3f ms, worst %.3f ms\n",
                median(requests), ms(*std::max_element(requests.begin(), requests.end())));
    std::printf("UI thread's longest stall (1 ms timer gap less 1 ms): %.3f ms during the "
                "steps, %.3f ms idle for as long (%lld ms)\n",
                std::max(0.0, ms(pulse.longestGapNs) - 1.0),
                std::max(0.0, ms(idle.longestGapNs) - 1.0), static_cast<long long>(runMs));
    std::printf("UI thread's own processor time within one gap: at most %.3f ms during the "
                "steps, %.3f ms idle\n",
                ms(pulse.mostCpuNs), ms(idle.mostCpuNs));
    std::printf("rigctl reads: %s\n", qPrintable(rigctld.query({QStringLiteral("f")}).trimmed()));
    return 0;
}
