#include "WaterfallBank.h"

#include "Twips.h"
#include "WinPSKX.h"

namespace beacons {

WaterfallBank::WaterfallBank(const Boxes& boxes, QObject* parent)
    : QObject(parent), boxes_(boxes) {}

void WaterfallBank::prepareBoxes() {
    for (PictureBox* box : boxes_)
        box->resize(box->width(), px(7125));
}

void WaterfallBank::drawLine(int waterfall) {
    if (waterfall < 0 || waterfall >= kWaterfallCount || !component_)
        return;
    const BinWindow window = binWindow(component_->AnalyzerCenterFreq());
    component_->GetSpectrumBins(spectrum_.data(), window.lower, window.upper);
    PictureBox* target = box(waterfall);
    drawWaterfallLine(target->image(), spectrum_.data(), window, paletteFile_.isEmpty(),
                      paletteColors_);
    target->imageChanged();
    emit lineDrawn(waterfall);
}

void WaterfallBank::loadPalette(const QString& fileName) {
    paletteFile_ = fileName;
    if (component_)
        component_->LoadPaletteFile(fileName);
    if (fileName.isEmpty())
        return;
    paletteColors_.load(fileName);
}

} // namespace beacons
