#pragma once
// The scan scheduler: from the clock alone it decides which beacon is on the air
// on the watched band, when a spectrum line goes into that beacon's waterfall,
// when the receiver moves to the next enabled band, and what the status strip
// and the world-map marker show. It has no timer: the window runs scanTick once
// per spectrum event (several a second) and the step acts on particular seconds
// of the ten-second slot:
//
//   second 0     start of slot (once, after an end of slot): analyser centre to
//                the component, map marker, status captions
//   seconds 1-8  a waterfall line in second 3 always, in 1-8 with "Full"
//   second 9     end of slot (once, unless stopped); in slot 17, the last of the
//                three-minute cycle, step to the next enabled band and retune
//
// With receivers fixed to their bands (one receiver per band) there is no
// band step and no tuning: at the start of a slot every such band's beacon on
// the air is marked on the map, and in the drawing seconds each of their
// waterfalls gets its line; the status strip follows the watched band, which
// the user chooses.
//
// Everything the step touches outside its own state goes through ScanHost.

#include "BeaconTables.h"

#include <QDateTime>
#include <QRgb>
#include <QString>
#include <array>
#include <cstdint>

namespace beacons {

// Map colours under a marker and of the marker itself.
constexpr QRgb kMapSeaColour = 0xffd4d0c8u;  // RGB 212,208,200: the map box behind the sea
constexpr QRgb kMapLandColour = 0xff003300u; // RGB 0,51,0: land on the map picture
constexpr QRgb kMarkerColour = 0xffffff00u;  // RGB 255,255,0: the beacon on the air
constexpr int16_t kMarkerRadiusTwips = 40;
// The markers of the beacons on the air, one colour per band (14 to 28 MHz),
// when every band has a receiver of its own. 14 MHz keeps the yellow.
constexpr std::array<QRgb, kBandCount> kBandMarkerColours = {
    0xffffff00u, // yellow
    0xff00ffffu, // cyan
    0xffff8000u, // orange
    0xffff00ffu, // magenta
    0xffffffffu, // white
};

// Colour of the map under beacon b's marker: sea for KH6WO (3), 4S7B (9) and
// CS3B (14), whose markers sit on sea or coast; land for all others.
QRgb mapColourUnderMarker(int beacon);

// The status strip's captions at a slot start.
struct StatusCaptions {
    QString call;      // lblCall: callsign
    QString band;      // lblBand: band name such as "21MHz"
    QString distKm;    // lblDISTkm, as number text (" 4112")
    QString distMi;    // lblDISTmi
    QString bearingSP; // lblSPdeg, degrees
    QString bearingLP; // lblLPdeg, degrees
};

// What the scheduler needs from the main window.
class ScanHost {
public:
    virtual ~ScanHost() = default;
    // lblTime caption, "hh:mm:ss" with hours 00 to 23.
    virtual void setClockCaption(const QString& hhmmss) = 0;
    // Analyser centre of the station setup (slider sldAudioCenter), 300 to 1000 Hz.
    virtual int32_t audioCentre() = 0;
    // Writes the component's AnalyzerCenterFreq, Hz.
    virtual void setAnalyzerCenterFreq(int32_t hz) = 0;
    // A filled circle (outline and fill in colour) of radius kMarkerRadiusTwips
    // centred at x, y twips from the world map's top left corner, drawn on the
    // map box's persistent image.
    virtual void paintMarker(int16_t xTwips, int16_t yTwips, QRgb colour) = 0;
    virtual void setStatusCaptions(const StatusCaptions& captions) = 0;
    // True when the scan duration "Full" (optScanRateFull) is chosen rather
    // than "Just HiPwr Dash".
    virtual bool fullScanRate() = 0;
    // True when band box chkBandScanEnable(band) is ticked or grey; band 0..4.
    virtual bool bandEnabled(int band) = 0;
    // Fetches the current spectrum and paints it as the newest line of
    // waterfall 0..89.
    virtual void drawWaterfallLine(int waterfall) = 0;
    // Tunes the receiver, Hz (dial frequency less the analyser centre).
    virtual void setRxFrequency(int32_t hz) = 0;
    // Caption of the stop/restart button cmdStopScanning.
    virtual void setStopButtonCaption(const QString& caption) = 0;
    // With receivers fixed to their bands: the beacon on the air on each band
    // (0..17), -1 for a band without a receiver, to mark on the map in the
    // band's colour (kBandMarkerColours) in place of the markers before.
    virtual void markOnAir(const std::array<int, kBandCount>& beaconOfBand) { (void)beaconOfBand; }
};

class ScanScheduler {
public:
    // tables: the main window's beacon tables, read at every slot start (the
    // distances and bearings change when the home locator does); they must
    // outlive the scheduler.
    explicit ScanScheduler(const BeaconTables& tables);

    // One step at clock reading now (local time; read once by the caller).
    // Costs only a clock split and a few compares in seconds that do nothing;
    // the clock caption text is built once per second. An invalid time is ignored.
    void scanTick(const QDateTime& now, ScanHost& host);

    // Click of cmdStopScanning. Running (tag empty or "GO"): tag "STOP", caption
    // "Re-Start Scanning", nothing else. Stopped: tag "GO", caption "Stop
    // Scanning" and the receiver retuned to the watched band.
    void stopRestartClicked(ScanHost& host);
    // The time dialog tuned the receiver to a time station: tag "STOP" and caption
    // "Re-Start Scanning", whatever the state was, so the receiver stays there.
    void stopByTimeDialog(ScanHost& host);
    // The user's Go in the radio setup (re)opened the radio, which may stand on any
    // frequency: retunes it to the watched band at once rather than at the next band
    // step. While stopped (the stop button, the time dialog) the receiver stays where
    // it was left.
    void radioReopened(ScanHost& host);

    // Receivers fixed to their bands: bit k set for each band k that has one
    // (0: one receiver follows the schedule, as at start).
    void setFixedBands(unsigned mask) { fixedBands_ = mask & ((1u << kBandCount) - 1); }
    unsigned fixedBands() const { return fixedBands_; }
    // The band the status strip follows (with fixed bands, the user's choice).
    void setWatchedBand(int16_t band) {
        if (band >= 0 && band < kBandCount)
            currentBand_ = band;
    }

    int16_t currentBand() const { return currentBand_; }
    const BeaconTables& tables() const { return tables_; }
    bool slotEndDone() const { return slotEndDone_; }
    bool bandStepped() const { return bandStepped_; }
    int16_t lastSecondInSlot() const { return lastSecondInSlot_; }
    // Tag text of cmdStopScanning: "" at start, "STOP" while stopped, "GO" after a restart.
    QString stopTag() const;
    bool scanningStopped() const { return tag_ == Tag::Stop; }
    // Beacon whose yellow marker is on the map, or -1 before the first marker.
    int markerBeacon() const { return markerBeacon_; }

private:
    enum class Tag { Empty, Stop, Go };

    void startSlot(int beacon, ScanHost& host);
    void startFixedSlot(int slot, ScanHost& host);
    void endSlot(int slot, ScanHost& host);
    // Tunes the receiver to the watched band: its dial frequency less the analyser centre.
    void tuneWatchedBand(ScanHost& host);

    const BeaconTables& tables_;
    int16_t currentBand_ = 0;
    bool slotEndDone_ = false;
    bool bandStepped_ = false;
    int16_t lastSecondInSlot_ = 0;
    Tag tag_ = Tag::Empty;
    int markerBeacon_ = -1;
    unsigned fixedBands_ = 0;
};

} // namespace beacons
