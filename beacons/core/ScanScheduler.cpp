#include "ScanScheduler.h"

#include "NumberText.h"

namespace beacons {

namespace {

constexpr int kLastSlot = kBeaconCount - 1;
constexpr int kDrawAlwaysSecond = 3; // the high-power dash of each beacon's turn

QString stopCaption() {
    return QStringLiteral("Stop Scanning");
}
QString restartCaption() {
    return QStringLiteral("Re-Start Scanning");
}

} // namespace

QRgb mapColourUnderMarker(int beacon) {
    return beacon == 3 || beacon == 9 || beacon == 14 ? kMapSeaColour : kMapLandColour;
}

ScanScheduler::ScanScheduler(const BeaconTables& tables) : tables_(tables) {}

void ScanScheduler::scanTick(const QDateTime& now, ScanHost& host) {
    const QTime time = now.time();
    if (!time.isValid())
        return;
    const SlotPosition pos = slotPosition(time.minute(), time.second());

    if (pos.secondInSlot != lastSecondInSlot_) {
        lastSecondInSlot_ = static_cast<int16_t>(pos.secondInSlot);
        host.setClockCaption(time.toString(QStringLiteral("HH:mm:ss")));
    }

    switch (pos.secondInSlot) {
    case 0:
        if (slotEndDone_) {
            if (fixedBands_)
                startFixedSlot(pos.slot, host);
            else
                startSlot(beaconOnAir(pos.slot, currentBand_), host);
        }
        break;
    case 9:
        if (fixedBands_)
            slotEndDone_ = true; // the receivers stay on their bands
        else if (tag_ != Tag::Stop && !slotEndDone_)
            endSlot(pos.slot, host);
        break;
    default:
        if (pos.secondInSlot != kDrawAlwaysSecond && !host.fullScanRate())
            break;
        if (!fixedBands_) {
            host.drawWaterfallLine(waterfallOfSlot(pos.slot, currentBand_));
            break;
        }
        for (int k = 0; k < kBandCount; ++k)
            if (fixedBands_ & (1u << k))
                host.drawWaterfallLine(waterfallOfSlot(pos.slot, k));
        break;
    }
}

void ScanScheduler::startFixedSlot(int slot, ScanHost& host) {
    slotEndDone_ = false;
    host.setAnalyzerCenterFreq(host.audioCentre());
    std::array<int, kBandCount> onAir{};
    for (int k = 0; k < kBandCount; ++k)
        onAir[size_t(k)] = (fixedBands_ & (1u << k)) ? beaconOnAir(slot, k) : -1;
    host.markOnAir(onAir);
    markerBeacon_ = -1; // the single marker is not in use
    const int beacon = beaconOnAir(slot, currentBand_);
    host.setStatusCaptions(
        {tables_.beaconCall[beacon], bandName(currentBand_),
         numberText(tables_.beaconDistKm[beacon]), numberText(tables_.beaconDistMi[beacon]),
         numberText(tables_.beaconBearingSP[beacon]), numberText(tables_.beaconBearingLP[beacon])});
}

void ScanScheduler::startSlot(int beacon, ScanHost& host) {
    slotEndDone_ = false;
    bandStepped_ = false;
    host.setAnalyzerCenterFreq(host.audioCentre());

    // Paint the previous marker over in the colour of the map under it. That
    // colour belongs to the previous marker's place, not to the new beacon's
    // predecessor: after a band step over a cleared band or a restart the two
    // differ.
    if (markerBeacon_ >= 0)
        host.paintMarker(tables_.beaconMapX[markerBeacon_], tables_.beaconMapY[markerBeacon_],
                         mapColourUnderMarker(markerBeacon_));
    host.paintMarker(tables_.beaconMapX[beacon], tables_.beaconMapY[beacon], kMarkerColour);
    markerBeacon_ = beacon;

    host.setStatusCaptions(
        {tables_.beaconCall[beacon], bandName(currentBand_),
         numberText(tables_.beaconDistKm[beacon]), numberText(tables_.beaconDistMi[beacon]),
         numberText(tables_.beaconBearingSP[beacon]), numberText(tables_.beaconBearingLP[beacon])});
}

void ScanScheduler::endSlot(int slot, ScanHost& host) {
    slotEndDone_ = true;
    if (slot != kLastSlot || bandStepped_)
        return;
    // Five passes come back to the band watched now; if even that one is not
    // enabled (the band rule keeps one enabled) the band stays and nothing is sent.
    for (int pass = 0; pass < kBandCount; ++pass) {
        currentBand_ = static_cast<int16_t>((currentBand_ + 1) % kBandCount);
        if (host.bandEnabled(currentBand_)) {
            tuneWatchedBand(host);
            bandStepped_ = true;
            return;
        }
    }
}

void ScanScheduler::stopRestartClicked(ScanHost& host) {
    if (tag_ != Tag::Stop) {
        tag_ = Tag::Stop;
        host.setStopButtonCaption(restartCaption());
        return;
    }
    tag_ = Tag::Go;
    host.setStopButtonCaption(stopCaption());
    tuneWatchedBand(host);
}

void ScanScheduler::stopByTimeDialog(ScanHost& host) {
    tag_ = Tag::Stop;
    host.setStopButtonCaption(restartCaption());
}

void ScanScheduler::radioReopened(ScanHost& host) {
    if (tag_ != Tag::Stop)
        tuneWatchedBand(host);
}

void ScanScheduler::tuneWatchedBand(ScanHost& host) {
    if (fixedBands_)
        return; // receivers fixed to their bands are never retuned
    host.setRxFrequency(bandDialFrequency(currentBand_) - host.audioCentre());
}

QString ScanScheduler::stopTag() const {
    switch (tag_) {
    case Tag::Stop:
        return QStringLiteral("STOP");
    case Tag::Go:
        return QStringLiteral("GO");
    case Tag::Empty:
        break;
    }
    return QString();
}

} // namespace beacons
