#pragma once
// The per-slot beacon detector: fed the same audio the spectrum analyser gets
// (8000 samples/s, mono, nominally -1..1), it reports once for every slot on
// the watched band, heard or not, about 1.1 s after the slot ends.
//
// Live use, all on one thread:
//   BeaconDetector d([](const SlotReport& r) { ... });
//   d.setSource(ReportSource::SoundCard, name);  d.setCentre(800);
//   d.setBand(0);  d.setActive(true);           // whenever any of them changes
//   d.feed(block, n, utcMsOfFirstSample);       // every audio block
// A recording: analyseRecording() below, which gives the same reports as
// feeding the same audio live with exact block times.
//
// What is reported. The slot starting at T (UTC, a multiple of 10 s) on band
// k is reported when the audio from T to T + 8.8 s arrived without a break on
// band k, with the same centre and source, while active (a stretch of audio
// that begins right at T counts: the first slot of a recording that starts
// on a slot start is reported); its report is made once the audio up to
// T + 11 s has arrived (or, when the stretch ends first, at the end of the
// stretch, from the audio there is). Audio from T - 1.1 s to T + 11 s on the
// same band is used where present. A stretch ends when the band, the centre,
// the source or the active state changes, and when the block times jump
// (SampleTimeline). A slot whose keying audio is not complete (started
// after T, band changed before its second 8.8, a gap) gives no report.
//
// Search: KeyingSearch over keying offsets of +-1 s and carriers within
// +-50 Hz of the centre, first narrowed by what the beacons heard in the
// last 15 minutes have in common (CommonOffsets).
//
// Stacking: each slot's audio is also kept as a visit of its beacon on its
// band (VisitStack), aligned on the offsets common to that band (none known:
// the clock and the centre as they are), and the last setStackVisits()
// visits of that beacon on that band searched together fill the report's
// stackVisits, stackSnr100wDb and stackHeard100w.

#include "CommonOffsets.h"
#include "KeyingSearch.h"
#include "SampleTimeline.h"
#include "SlotReport.h"
#include "VisitStack.h"

#include <QString>
#include <QtGlobal>

#include <complex>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace beacons {

class BasebandConverter;

class BeaconDetector {
public:
    using ReportHandler = std::function<void(const SlotReport&)>;

    static constexpr int kSampleRate = 8000;
    // Slot needs unbroken audio from its start for this long (ms): all the
    // keying but the last 6 ms of the longest (8.806 s), and short of second
    // 9, in which the scheduler steps the band.
    static constexpr qint64 kNeededMs = 8800;
    // A report is made when the audio reaches this far past the slot start (ms).
    static constexpr qint64 kReportAfterMs = 11000;
    // Audio before the slot start used when present (ms).
    static constexpr qint64 kLeadMs = 1100;

    explicit BeaconDetector(ReportHandler onReport = ReportHandler());
    ~BeaconDetector();
    BeaconDetector(const BeaconDetector&) = delete;
    BeaconDetector& operator=(const BeaconDetector&) = delete;

    void setReportHandler(ReportHandler onReport) { onReport_ = std::move(onReport); }

    // The watched band, 0..4; any other value: nothing is watched.
    void setBand(int band);
    // The analyser centre in Hz; brought into its range (clampAudioCentre).
    void setCentre(int centreHz);
    // Scanning on (reports) or off (the receiver may be elsewhere: none).
    void setActive(bool active);
    // Where the audio comes from, copied into every report.
    void setSource(ReportSource source, const QString& name);

    // A block of audio whose first sample was heard at firstSampleUtcMs
    // (milliseconds since the epoch, UTC, from the program's clock).
    void feed(const float* samples, std::size_t count, qint64 firstSampleUtcMs);
    // The audio has ended (source stopped, end of a recording): reports the
    // slots whose needed audio is complete and ends the stretch.
    void finish();

    // Whether the search is narrowed by what the beacons heard have in
    // common (on by default; off to measure the whole-window search alone).
    void setNarrowing(bool on) { narrowing_ = on; }
    // Visits of a beacon on a band searched together, 2..8 (VisitStack).
    void setStackVisits(int visits) { stack_.setVisits(visits); }
    int stackVisits() const { return stack_.visits(); }
    // The area the search of a slot at slotUtc (s) starts with, for tests and
    // diagnostics: nothing while no offset is common.
    std::optional<SearchArea> narrowArea(qint64 slotUtc) const;

private:
    bool watching() const;
    void openStretch();
    void endStretch();
    void reportReadySlots(bool ending);
    void reportSlot(qint64 slotStartMs);
    // UTC ms of the newest baseband sample.
    double newestTime() const;
    double baseTime(long long index) const;

    ReportHandler onReport_;
    int band_ = -1;
    int centreHz_ = 800;
    bool active_ = false;
    ReportSource source_ = ReportSource::SoundCard;
    QString sourceName_;

    SampleTimeline timeline_;
    bool open_ = false;
    long long stretchStart_ = 0; // timeline sample at which the stretch began
    std::unique_ptr<BasebandConverter> converter_;
    std::vector<std::complex<float>> baseband_;
    long long dropped_ = 0; // baseband samples of the stretch dropped from the front
    qint64 nextSlotMs_ = 0; // start of the next slot to report

    KeyingSearch search_;
    CommonOffsets common_;
    bool narrowing_ = true;
    VisitStack stack_;
};

// Runs the detector over a whole recording of 8000 samples/s audio whose
// first sample was heard at startUtcMs, on band 0..4 with the analyser
// centre at centreHz; returns the reports in slot order.
std::vector<SlotReport> analyseRecording(const float* samples, std::size_t count, qint64 startUtcMs,
                                         int band, int centreHz,
                                         ReportSource source = ReportSource::WavFile,
                                         const QString& sourceName = QString());

} // namespace beacons
