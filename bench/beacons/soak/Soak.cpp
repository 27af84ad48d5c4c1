// The soak: 24 simulated hours of spectrum events through the real spectrum
// component, scheduler, waterfall renderer and everything else the window runs
// on each event, with the clock advanced by the program (about 860,000 events
// in a few minutes). Checks that the band steps come exactly as the enabled
// bands ask and that the resident memory after the first simulated hour and at
// the end differ by less than 1 MB, and that every slot is detected and kept
// in the history. Prints its figures; exit status 0 when all hold.
//
//   beacons_soak [hours=24]

#include "../../../tests/beacons/gui/SteppedReceiver.h"

#include "BeaconTables.h"
#include "HistoryRecorder.h"
#include "Receiver.h"
#include "SettingsStore.h"
#include "SlotMonitor.h"
#include "SqliteHistoryStore.h"
#include "frmBeacons.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTemporaryDir>

#include <array>
#include <cstdio>
#include <unistd.h>

using namespace beacons;

namespace {

// Resident set size of this process, bytes.
long long residentBytes() {
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<long long>(resident) * sysconf(_SC_PAGESIZE);
}

// The real receiver, counting the tunings it is handed per band.
class CountingComponent : public Receiver {
public:
    using Receiver::Receiver;
    void setReceiverFrequency(int32_t hz) override {
        for (int k = 0; k < kBandCount; ++k) {
            const int32_t below = bandDialFrequency(int16_t(k)) - hz;
            if (below >= 300 && below <= 1000)
                ++tunings[size_t(k)];
        }
        Receiver::setReceiverFrequency(hz);
    }
    std::array<int, kBandCount> tunings{};
};

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int hours = argc > 1 ? std::max(2, std::atoi(argv[1])) : 24;

    QTemporaryDir data;
    MemorySettingsStore store;
    SettableClock clock(QDateTime(QDate(2026, 12, 1), QTime(0, 0, 0)));
    test::SteppedReceiver* receiver = nullptr;
    CountingComponent* component = nullptr;

    BeaconsEnvironment env;
    env.store = &store;
    env.clock = &clock;
    env.browser = false;
    env.userDataFolder = data.path();
    env.folders.data = data.path();
    env.folders.snapshots = data.path();
    env.messageBox = [](QMessageBox::Icon, const QString&, const QString& text) {
        std::printf("message: %s\n", qPrintable(text));
    };
    env.makeReceiver = [&](SettingsStore& s, Clock& c) {
        auto made = std::make_unique<CountingComponent>(&s, c);
        component = made.get();
        auto source = std::make_unique<test::SteppedReceiver>(clock);
        receiver = source.get();
        component->setAudioSource(std::move(source));
        return made;
    };
    frmBeacons window(env);
    long long reports = 0;
    long long heard = 0;
    QObject::connect(window.slotMonitor, &SlotMonitor::reported, [&](const SlotReport& r) {
        ++reports;
        heard += r.heard[0] ? 1 : 0;
    });
    // Only 14, 21 and 28 MHz: the steps must skip the others.
    window.setupTab->chkBandScanEnable[1]->setValue(0);
    window.setupTab->chkBandScanEnable[3]->setValue(0);
    component->tunings = {};

    const qint64 startSpectra = component->spectrumCount();
    const QDateTime start = clock.now();
    long long rssAfterFirstHour = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    for (int hour = 1; hour <= hours; ++hour) {
        const QDateTime end = start.addSecs(3600LL * hour);
        while (clock.now() < end) {
            receiver->advanceOneBlock();
            QCoreApplication::processEvents();
        }
        if (hour == 1)
            rssAfterFirstHour = residentBytes();
        std::printf("hour %2d: %lld spectra, rss %.1f MB, %.1f s\n", hour,
                    component->spectrumCount() - startSpectra, residentBytes() / 1048576.0,
                    elapsed.elapsed() / 1000.0);
        std::fflush(stdout);
    }
    const long long rssEnd = residentBytes();

    // One step at the end of every three-minute cycle, round the enabled bands
    // 14 -> 21 -> 28 -> 14 ...
    const int cycles = hours * 20;
    const std::array<int, kBandCount> expected = {cycles / 3, 0, (cycles + 2) / 3, 0,
                                                  (cycles + 1) / 3};
    bool ok = true;
    for (int k = 0; k < kBandCount; ++k) {
        std::printf("band %s: %d steps (expected %d)\n", qPrintable(bandName(int16_t(k))),
                    component->tunings[size_t(k)], expected[size_t(k)]);
        ok = ok && component->tunings[size_t(k)] == expected[size_t(k)];
    }
    const double growthMb = (rssEnd - rssAfterFirstHour) / 1048576.0;
    std::printf("spectra: %lld in %.1f s; rss after hour 1: %.1f MB, at the end: %.1f MB, "
                "growth %.2f MB (limit 1 MB)\n",
                component->spectrumCount() - startSpectra, elapsed.elapsed() / 1000.0,
                rssAfterFirstHour / 1048576.0, rssEnd / 1048576.0, growthMb);
    ok = ok && growthMb < 1.0;
    // Every slot but the first, whose audio began with it, is measured.
    window.historyRecorder()->waitUntilWritten();
    SqliteHistoryStore history(window.historyRecorder()->databasePath(),
                               SqliteHistoryStore::Access::Read);
    const int64_t stored = history.open().ok() ? history.count(Reception::Simulated) : -1;
    std::printf("slot reports: %lld (%lld heard), stored %lld, not stored %d (expected %d)\n",
                reports, heard, static_cast<long long>(stored),
                window.historyRecorder()->notStored(), hours * 360 - 1);
    ok = ok && reports == hours * 360 - 1 && stored == reports;
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    window.close();
    return ok ? 0 : 1;
}
