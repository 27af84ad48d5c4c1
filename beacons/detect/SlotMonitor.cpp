#include "SlotMonitor.h"

#include "Clock.h"

namespace beacons {

namespace {

constexpr int kAgeingCheckMs = 30 * 1000;

} // namespace

SlotMonitor::SlotMonitor(QObject* parent)
    : QObject(parent), detector_([this](const SlotReport& report) { emit reported(report); }) {
    detector_.setActive(true);
}

void SlotMonitor::feed(const QVector<float>& block, qint64 firstUtcMs) {
    detector_.feed(block.constData(), size_t(block.size()), firstUtcMs);
}

void SlotMonitor::tuned(int32_t hz, int32_t centreHz) {
    detector_.setCentre(centreHz);
    detector_.setBand(bandHeardAt(hz, centreHz));
}

void SlotMonitor::setBand(int band) {
    detector_.setBand(band);
}

void SlotMonitor::setCentre(int32_t centreHz) {
    detector_.setCentre(centreHz);
}

void SlotMonitor::setSource(ReportSource kind, const QString& name) {
    detector_.setSource(kind, name);
}

void SlotMonitor::setActive(bool active) {
    detector_.setActive(active);
}

void SlotMonitor::setStackVisits(int visits) {
    detector_.setStackVisits(visits);
}

ClockWatch::ClockWatch(const Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {
    ageing_.setInterval(kAgeingCheckMs);
    connect(&ageing_, &QTimer::timeout, this, &ClockWatch::tell);
    ageing_.start();
}

void ClockWatch::add(const SlotReport& report) {
    check_.add(report);
    tell();
}

void ClockWatch::setDistances(const BeaconTables& tables) {
    std::array<double, kBeaconCount> km{};
    for (int b = 0; b < kBeaconCount; ++b)
        km[size_t(b)] = tables.beaconDistKm[size_t(b)];
    check_.setDistances(km);
}

std::optional<double> ClockWatch::errorSeconds() const {
    return check_.errorSeconds(clock_.now().toMSecsSinceEpoch());
}

void ClockWatch::tell() {
    const std::optional<double> error = errorSeconds();
    const QString text = error ? clockCheckText(*error) : QString();
    const bool warns = error && clockCheckWarns(*error);
    if (toldOnce_ && text == told_ && warns == toldWarns_)
        return;
    toldOnce_ = true;
    told_ = text;
    toldWarns_ = warns;
    emit changed(text, warns);
}

} // namespace beacons
