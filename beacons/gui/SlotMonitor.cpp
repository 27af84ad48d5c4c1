#include "SlotMonitor.h"

#include "Clock.h"
#include "StatusStrip.h"
#include "WinPSKX.h"

namespace beacons {

namespace {

constexpr int kAgeingCheckMs = 30 * 1000;

// Band 0..4 whose carrier falls centreHz above hz, -1 when none does.
int bandHeardAt(int32_t hz, int32_t centreHz) {
    for (int16_t k = 0; k < kBandCount; ++k) {
        if (int64_t(hz) + centreHz == bandDialFrequency(k))
            return k;
    }
    return -1;
}

} // namespace

SlotMonitor::SlotMonitor(WinPSKX& component, const Clock& clock, StatusStrip& status,
                         QObject* parent)
    : QObject(parent), component_(component), clock_(clock), status_(status),
      detector_([this](const SlotReport& report) { onReport(report); }) {
    detector_.setSource(component_.sourceKind(), component_.sourceName());
    detector_.setCentre(component_.AnalyzerCenterFreq());
    detector_.setActive(true);
    connect(&component_, &WinPSKX::samplesFed, this, &SlotMonitor::onSamples);
    connect(&component_, &WinPSKX::sourceChanged, this,
            [this](ReportSource kind, const QString& name) { detector_.setSource(kind, name); });
    ageing_.setInterval(kAgeingCheckMs);
    connect(&ageing_, &QTimer::timeout, this, &SlotMonitor::showClockCheck);
    ageing_.start();
}

void SlotMonitor::tuned(int32_t hz, int32_t centreHz) {
    detector_.setBand(bandHeardAt(hz, centreHz));
}

void SlotMonitor::setDistances(const BeaconTables& tables) {
    std::array<double, kBeaconCount> km{};
    for (int b = 0; b < kBeaconCount; ++b)
        km[size_t(b)] = tables.beaconDistKm[size_t(b)];
    clockCheck_.setDistances(km);
}

void SlotMonitor::onSamples(const QVector<float>& samples) {
    // The block has just arrived: its last sample was heard about now.
    const qint64 nowMs = clock_.now().toMSecsSinceEpoch();
    const qint64 firstMs = nowMs - qint64(samples.size()) * 1000 / kAnalyserSampleRateHz;
    detector_.setCentre(component_.AnalyzerCenterFreq());
    detector_.feed(samples.constData(), size_t(samples.size()), firstMs);
}

void SlotMonitor::onReport(const SlotReport& report) {
    clockCheck_.add(report);
    showClockCheck();
    emit reported(report);
}

void SlotMonitor::showClockCheck() {
    const std::optional<double> error = clockCheck_.errorSeconds(clock_.now().toMSecsSinceEpoch());
    status_.setIndicator(kClockIndicator, error ? clockCheckText(*error) : QString(),
                         error && clockCheckWarns(*error));
}

} // namespace beacons
