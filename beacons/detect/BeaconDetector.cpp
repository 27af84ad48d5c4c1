#include "BeaconDetector.h"

#include "BasebandConverter.h"
#include "BeaconTables.h"
#include "StationSettings.h"

#include <algorithm>
#include <cmath>

namespace beacons {

namespace {

constexpr qint64 kSlotMs = 10000;
constexpr qint64 kCycleMs = 180000;

// First slot start at or after a time (ms).
qint64 slotAtOrAfter(double utcMs) {
    const qint64 t = qint64(std::ceil(utcMs));
    const qint64 r = ((t % kSlotMs) + kSlotMs) % kSlotMs;
    return r == 0 ? t : t + (kSlotMs - r);
}

// Slot 0..17 of the three-minute cycle starting at a slot start (ms).
int slotOf(qint64 slotStartMs) {
    const qint64 inCycle = ((slotStartMs % kCycleMs) + kCycleMs) % kCycleMs;
    return int(inCycle / kSlotMs);
}

} // namespace

BeaconDetector::BeaconDetector(ReportHandler onReport) : onReport_(std::move(onReport)) {}

BeaconDetector::~BeaconDetector() = default;

bool BeaconDetector::watching() const {
    return active_ && band_ >= 0 && band_ < kBandCount;
}

void BeaconDetector::setBand(int band) {
    if (band == band_)
        return;
    endStretch();
    band_ = band;
}

void BeaconDetector::setCentre(int centreHz) {
    const int centre = clampAudioCentre(centreHz);
    if (centre == centreHz_)
        return;
    endStretch();
    centreHz_ = centre;
}

void BeaconDetector::setActive(bool active) {
    if (active == active_)
        return;
    endStretch();
    active_ = active;
}

void BeaconDetector::setSource(ReportSource source, const QString& name) {
    if (source == source_ && name == sourceName_)
        return;
    endStretch();
    source_ = source;
    sourceName_ = name;
}

void BeaconDetector::feed(const float* samples, std::size_t count, qint64 firstSampleUtcMs) {
    if (count == 0)
        return;
    const bool restart = timeline_.wouldRestart(firstSampleUtcMs);
    if (restart)
        endStretch();
    const long long before = restart ? 0 : timeline_.samples();
    timeline_.addBlock(firstSampleUtcMs, static_cast<long long>(count));
    if (!watching())
        return;
    if (!open_) {
        stretchStart_ = before;
        openStretch();
    }
    converter_->process(samples, count, baseband_);
    reportReadySlots(false);
}

void BeaconDetector::finish() {
    endStretch();
}

void BeaconDetector::openStretch() {
    open_ = true;
    converter_ = std::make_unique<BasebandConverter>(centreHz_);
    baseband_.clear();
    dropped_ = 0;
    nextSlotMs_ = slotAtOrAfter(timeline_.timeOf(double(stretchStart_)));
}

void BeaconDetector::endStretch() {
    if (!open_)
        return;
    reportReadySlots(true);
    open_ = false;
    converter_.reset();
    baseband_.clear();
    dropped_ = 0;
}

double BeaconDetector::baseTime(long long index) const {
    return timeline_.timeOf(double(stretchStart_) + BasebandConverter::kFirstOutputCentre +
                            double(index) * BasebandConverter::kDecimation);
}

double BeaconDetector::newestTime() const {
    if (baseband_.empty())
        return -1e300;
    return baseTime(dropped_ + static_cast<long long>(baseband_.size()) - 1);
}

void BeaconDetector::reportReadySlots(bool ending) {
    // Under way, the baseband past the search's margin; at the end of a
    // stretch, the audio itself (the baseband lags it by the filters' delay).
    const double reached =
        ending ? timeline_.timeOf(double(timeline_.samples())) + 1e-6 : newestTime();
    for (;;) {
        const qint64 needed = nextSlotMs_ + (ending ? kNeededMs : kReportAfterMs);
        if (reached < double(needed))
            break;
        reportSlot(nextSlotMs_);
        nextSlotMs_ += kSlotMs;
    }
    // Keep what the next slot can use.
    const double keepFrom = double(nextSlotMs_ - kLeadMs) - 500.0;
    std::size_t drop = 0;
    while (drop < baseband_.size() && baseTime(dropped_ + static_cast<long long>(drop)) < keepFrom)
        ++drop;
    if (drop > 0) {
        baseband_.erase(baseband_.begin(), baseband_.begin() + static_cast<long>(drop));
        dropped_ += static_cast<long long>(drop);
    }
}

std::optional<SearchArea> BeaconDetector::narrowArea(qint64 slotUtc) const {
    return common_.narrowArea(slotUtc, band_, SearchArea());
}

void BeaconDetector::reportSlot(qint64 slotStartMs) {
    SlotReport report;
    report.slotStartUtc = slotStartMs / 1000;
    report.band = band_;
    report.beacon = beaconOnAir(slotOf(slotStartMs), band_);
    report.source = source_;
    report.sourceName = sourceName_;

    SlotAudio audio;
    audio.samples = baseband_.data();
    audio.count = int(baseband_.size());
    audio.validFrom = 0;
    audio.validTo = audio.count;
    audio.keyingZero = (timeline_.sampleAt(double(slotStartMs)) - double(stretchStart_) -
                        BasebandConverter::kFirstOutputCentre) /
                           BasebandConverter::kDecimation -
                       double(dropped_);
    const SearchArea full;
    const std::optional<SearchArea> narrow =
        narrowing_ ? common_.narrowArea(report.slotStartUtc, band_, full) : std::nullopt;
    const KeyingFind find = search_.find(audio, report.beacon, full, narrow ? &*narrow : nullptr);
    const CommonOffsets::Agreed common = common_.agreed(report.slotStartUtc, band_);
    const VisitStack::Result stacked =
        stack_.add(report.slotStartUtc, band_, report.beacon, audio, find.noiseLevel,
                   common.offset.value_or(0.0), common.freq.value_or(0.0));
    report.stackVisits = stacked.visits;
    report.stackHeard100w = stacked.heard;
    if (stacked.heard)
        report.stackSnr100wDb = stacked.snr100wDb;
    if (find.found) {
        report.frequencyHz = centreHz_ + find.freqHz;
        report.offsetMs = find.offsetS * 1000.0;
        report.snrCallDb = find.snrDb[0];
        for (int d = 0; d < kDashCount; ++d) {
            report.snrDashDb[static_cast<std::size_t>(d)] =
                find.snrDb[static_cast<std::size_t>(d + 1)];
            report.heard[static_cast<std::size_t>(d)] = find.heard[static_cast<std::size_t>(d)];
        }
        common_.add(report.slotStartUtc, band_, report.beacon, find.offsetS, find.freqHz);
    }
    if (onReport_)
        onReport_(report);
}

std::vector<SlotReport> analyseRecording(const float* samples, std::size_t count, qint64 startUtcMs,
                                         int band, int centreHz, ReportSource source,
                                         const QString& sourceName) {
    std::vector<SlotReport> reports;
    BeaconDetector detector([&reports](const SlotReport& r) { reports.push_back(r); });
    detector.setSource(source, sourceName);
    detector.setCentre(centreHz);
    detector.setBand(band);
    detector.setActive(true);
    // Blocks of one second: whole milliseconds apart, so the timeline stays exact.
    constexpr std::size_t kBlock = BeaconDetector::kSampleRate;
    for (std::size_t first = 0; first < count; first += kBlock) {
        const std::size_t n = std::min(kBlock, count - first);
        detector.feed(samples + first, n, startUtcMs + qint64(first / kBlock) * 1000);
    }
    detector.finish();
    return reports;
}

} // namespace beacons
