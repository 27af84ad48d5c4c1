// Cost per call of the two steps that run on every spectrum event: the
// scheduler step in a second that does nothing (goal: 1 us or less) and one
// waterfall line on a 41 x 475 pixel image (goal: 50 us or less).

#include "Clock.h"
#include "FFTdisplay.h"
#include "ScanScheduler.h"

#include <benchmark/benchmark.h>

#include <array>
#include <random>

using namespace beacons;

namespace {

// Counts what the step asks for; answers "Just HiPwr Dash" and all bands enabled.
class CountingHost : public ScanHost {
public:
    int calls = 0;
    void setClockCaption(const QString&) override { ++calls; }
    int32_t audioCentre() override { return 800; }
    void setAnalyzerCenterFreq(int32_t) override { ++calls; }
    void paintMarker(int16_t, int16_t, QRgb) override { ++calls; }
    void setStatusCaptions(const StatusCaptions&) override { ++calls; }
    bool fullScanRate() override { return false; }
    bool bandEnabled(int) override { return true; }
    void drawWaterfallLine(int) override { ++calls; }
    void setRxFrequency(int32_t) override { ++calls; }
    void setStopButtonCaption(const QString&) override { ++calls; }
};

// 07:00:05: second 5 of slot 0, which draws nothing with "Just HiPwr Dash".
void scanTickNonDrawingSecond(benchmark::State& state) {
    BeaconTables tables;
    tables.fill();
    ScanScheduler scheduler(tables);
    CountingHost host;
    const QDateTime now(QDate(2024, 6, 1), QTime(7, 0, 5));
    scheduler.scanTick(now, host); // this second's clock caption
    const int before = host.calls;
    for (auto _ : state)
        scheduler.scanTick(now, host);
    if (host.calls != before)
        state.SkipWithError("the step acted in a second that should do nothing");
}
BENCHMARK(scanTickNonDrawingSecond);

// The same with the system clock read in the loop, as the window does per event.
void scanTickNonDrawingSecondWithClockRead(benchmark::State& state) {
    BeaconTables tables;
    tables.fill();
    ScanScheduler scheduler(tables);
    CountingHost host;
    SystemClock clock;
    for (auto _ : state)
        scheduler.scanTick(clock.now(), host);
}
BENCHMARK(scanTickNonDrawingSecondWithClockRead);

// Argument 1: built-in colour map; 0: palette table.
void drawOneWaterfallLine(benchmark::State& state) {
    const bool traditional = state.range(0) != 0;
    QImage image(kWaterfallWidthPx, kWaterfallHeightPx, QImage::Format_RGB32);
    image.fill(qRgb(0, 0, 0));
    std::array<int32_t, kSpectrumBins> spectrum{};
    std::mt19937 random(1);
    std::uniform_int_distribution<int32_t> value(0, 255);
    for (int32_t& v : spectrum)
        v = value(random);
    PaletteTable palette;
    const BinWindow window = binWindow(800);
    for (auto _ : state) {
        drawWaterfallLine(image, spectrum.data(), window, traditional, palette);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(drawOneWaterfallLine)->Arg(1)->Arg(0);

} // namespace
