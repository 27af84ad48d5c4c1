#pragma once
// The scheduler's view of the window: it owns the scan scheduler and answers
// its requests on the widgets (clock and status captions, the map marker, the
// band and duration choices, the waterfall lines, the stop button) and passes
// tuning on to whoever tunes the radio.

#include "ScanScheduler.h"

#include <functional>

namespace beacons {

class SelectionRules;
class SetupTab;
class StatusStrip;
class WaterfallBank;
class ReceiverSet;
class WorldTabController;

class ScanView : public ScanHost {
public:
    struct Parts {
        StatusStrip* status;
        SetupTab* setup;
        WorldTabController* world;
        WaterfallBank* waterfalls;
        SelectionRules* selection;
        ReceiverSet* receivers; // told the analyser centre at each slot start; may be null
    };
    // tune: tunes the radio to a dial frequency less the analyser centre (Hz);
    // audioCentre: the analyser centre of the station setup (Hz).
    ScanView(const BeaconTables& tables, Parts parts, std::function<void(int32_t)> tune,
             std::function<int32_t()> audioCentre);

    ScanScheduler& scheduler() { return scheduler_; }
    const ScanScheduler& scheduler() const { return scheduler_; }

    // One scheduler step at clock reading now.
    void tick(const QDateTime& now) { scheduler_.scanTick(now, *this); }
    // The stop/restart button was clicked.
    void stopRestartClicked() { scheduler_.stopRestartClicked(*this); }
    // The time dialog tuned the receiver to a time station.
    void stopForTimeSignal() { scheduler_.stopByTimeDialog(*this); }
    // The user's Go in the radio setup (re)opened the radio.
    void radioReopened() { scheduler_.radioReopened(*this); }

    void setClockCaption(const QString& hhmmss) override;
    int32_t audioCentre() override;
    void setAnalyzerCenterFreq(int32_t hz) override;
    void paintMarker(int16_t xTwips, int16_t yTwips, QRgb colour) override;
    void setStatusCaptions(const StatusCaptions& captions) override;
    bool fullScanRate() override;
    bool bandEnabled(int band) override;
    void drawWaterfallLine(int waterfall) override;
    void setRxFrequency(int32_t hz) override;
    void setStopButtonCaption(const QString& caption) override;
    void markOnAir(const std::array<int, kBandCount>& beaconOfBand) override;

private:
    ScanScheduler scheduler_;
    Parts parts_;
    std::function<void(int32_t)> tune_;
    std::function<int32_t()> audioCentre_;
    std::array<int, kBandCount> onAir_{-1, -1, -1, -1, -1}; // marked in band colours
};

} // namespace beacons
