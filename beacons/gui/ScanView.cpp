#include "ScanView.h"

#include "ReceiverSet.h"
#include "SelectionRules.h"
#include "SetupTab.h"
#include "StatusStrip.h"
#include "WaterfallBank.h"
#include "WorldTabController.h"

namespace beacons {

ScanView::ScanView(const BeaconTables& tables, Parts parts, std::function<void(int32_t)> tune,
                   std::function<int32_t()> audioCentre)
    : scheduler_(tables), parts_(parts), tune_(std::move(tune)),
      audioCentre_(std::move(audioCentre)) {}

void ScanView::setClockCaption(const QString& hhmmss) {
    parts_.status->lblTime->setText(hhmmss);
}

int32_t ScanView::audioCentre() {
    return audioCentre_();
}

void ScanView::setAnalyzerCenterFreq(int32_t hz) {
    if (parts_.receivers)
        parts_.receivers->setAudioCentre(hz);
}

void ScanView::paintMarker(int16_t xTwips, int16_t yTwips, QRgb colour) {
    parts_.world->paintMarker(xTwips, yTwips, colour);
}

void ScanView::setStatusCaptions(const StatusCaptions& captions) {
    StatusStrip& s = *parts_.status;
    s.lblCall->setText(captions.call);
    s.lblBand->setText(captions.band);
    s.lblDISTkm->setText(captions.distKm);
    s.lblDISTmi->setText(captions.distMi);
    s.lblSPdeg->setText(captions.bearingSP);
    s.lblLPdeg->setText(captions.bearingLP);
}

bool ScanView::fullScanRate() {
    return parts_.setup->optScanRateFull->isChecked();
}

bool ScanView::bandEnabled(int band) {
    return parts_.selection->bandEnabled(band);
}

void ScanView::drawWaterfallLine(int waterfall) {
    parts_.waterfalls->drawLine(waterfall);
}

void ScanView::setRxFrequency(int32_t hz) {
    tune_(hz);
}

void ScanView::setStopButtonCaption(const QString& caption) {
    parts_.setup->cmdStopScanning->setText(caption);
    parts_.setup->cmdStopScanning->setProperty("tag", scheduler_.stopTag());
}

void ScanView::markOnAir(const std::array<int, kBandCount>& beaconOfBand) {
    const BeaconTables& t = scheduler_.tables();
    // The markers before go first, each in the colour of the map under it.
    for (int beacon : onAir_)
        if (beacon >= 0)
            parts_.world->paintMarker(t.beaconMapX[beacon], t.beaconMapY[beacon],
                                      mapColourUnderMarker(beacon));
    for (int k = 0; k < kBandCount; ++k) {
        const int beacon = beaconOfBand[size_t(k)];
        if (beacon >= 0)
            parts_.world->paintMarker(t.beaconMapX[beacon], t.beaconMapY[beacon],
                                      kBandMarkerColours[size_t(k)]);
    }
    onAir_ = beaconOfBand;
}

} // namespace beacons
