// Measures the spectrum component on its own as the program runs it: the
// simulated receiver on the system clock, the component's display shown in a
// window of its own, every SpectrumUpdate answered with a GetSpectrumBins of
// the waterfall window (as the scheduler's drawing seconds do). Prints the
// time from construction to the first event, the events per second and the
// CPU time of the process (utime + stime from /proc/self/stat) per second of
// wall time.
//
//   spectrum_cpu_probe [seconds=60] [--hidden]
// Run it under Xvfb (xvfb-run -a) or with QT_QPA_PLATFORM=offscreen.
#include "Clock.h"
#include "Receiver.h"
#include "SettingsStore.h"
#include "WinPSKX.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <array>
#include <cstdio>
#include <unistd.h>

namespace {

// utime + stime of this process in seconds.
double cpuSeconds() {
    QFile f(QStringLiteral("/proc/self/stat"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = f.readAll();
    const int close = line.lastIndexOf(')');
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // Fields after the command: state is index 0, utime 11, stime 12.
    if (fields.size() < 13)
        return -1;
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (fields[11].toDouble() + fields[12].toDouble()) / ticks;
}

} // namespace

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication app(argc, argv);
    int seconds = 60;
    bool hidden = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--hidden")
            hidden = true;
        else if (a.toInt() > 0)
            seconds = a.toInt();
    }
    beacons::MemorySettingsStore store;
    store.setValue(QStringLiteral("Properties"), QStringLiteral("AudioInput"),
                   QStringLiteral("Simulated receiver"));
    beacons::SystemClock clock;
    const qint64 beforeConstruct = sinceStart.elapsed();
    beacons::Receiver w(&store, clock);
    beacons::WinPSKX view;
    view.setReceiver(&w);
    view.resize(568, 128); // its place on the World tab: 8520 x 1920 twips
    if (!hidden)
        view.show();
    w.SetFFTMode(0, -1, 0);
    w.StartSoundCard(-1, 1);
    w.setAFCLimit(0);
    w.setRXSearchRange(0);
    w.setReceiverFrequency(14100000 - 800);

    qint64 firstEventMs = -1;
    long events = 0;
    long eventsMeasured = 0;
    double cpuAtMeasureStart = 0;
    QElapsedTimer measure;
    beacons::SpectrumArray bins{};
    QObject::connect(&w, &beacons::Receiver::SpectrumUpdate, [&](int32_t, int32_t) {
        if (firstEventMs < 0)
            firstEventMs = sinceStart.elapsed() - beforeConstruct;
        ++events;
        if (measure.isValid())
            ++eventsMeasured;
        w.GetSpectrumBins(bins.data(), 179, 230);
    });
    // Settle for 2 s, then measure.
    QTimer::singleShot(2000, [&] {
        cpuAtMeasureStart = cpuSeconds();
        measure.start();
    });
    QTimer::singleShot(2000 + seconds * 1000, [&] {
        const double cpu = cpuSeconds() - cpuAtMeasureStart;
        const double wall = measure.elapsed() / 1000.0;
        std::printf("spectrum component, simulated receiver, display %s, platform %s\n",
                    hidden ? "hidden" : "shown", qPrintable(QApplication::platformName()));
        std::printf("first SpectrumUpdate %lld ms after construction\n", firstEventMs);
        std::printf("%ld events in %.1f s: %.2f events/s\n", eventsMeasured, wall,
                    eventsMeasured / wall);
        std::printf("CPU %.3f s in %.1f s: %.2f %% of one core\n", cpu, wall, 100.0 * cpu / wall);
        w.StopSoundCard();
        QApplication::quit();
    });
    return QApplication::exec();
}
