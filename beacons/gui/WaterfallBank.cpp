#include "WaterfallBank.h"

#include "Receiver.h"
#include "Twips.h"
#include "WinPSKX.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

#include <vector>

namespace beacons {

namespace {

constexpr int kPngQuality = 80;

QString imageFile(const QString& folder, int waterfall) {
    return QDir(folder).filePath(QStringLiteral("%1.png").arg(waterfall, 2, 10, QLatin1Char('0')));
}

void writeImages(const QString& folder, const std::vector<QImage>& images) {
    if (!QDir().mkpath(folder))
        return;
    for (size_t n = 0; n < images.size(); ++n) {
        QSaveFile file(imageFile(folder, int(n)));
        // Light compression: half the encoding time of the default level for
        // little more space.
        if (file.open(QIODevice::WriteOnly) && images[n].save(&file, "PNG", kPngQuality))
            file.commit();
    }
}

} // namespace

WaterfallBank::WaterfallBank(const Boxes& boxes, QString dataFolder, QObject* parent)
    : QObject(parent), boxes_(boxes), dataFolder_(std::move(dataFolder)) {
    saver_.setMaxThreadCount(1);
}

void WaterfallBank::saveImages(const QString& folder, bool inBackground) {
    std::vector<QImage> images;
    images.reserve(boxes_.size());
    for (const PictureBox* b : boxes_)
        images.push_back(b->image()); // shared until the next line is painted
    if (!inBackground) {
        waitForSaving();
        writeImages(folder, images);
        return;
    }
    saver_.start([folder, images = std::move(images)] { writeImages(folder, images); });
}

void WaterfallBank::waitForSaving() {
    saver_.waitForDone();
}

int WaterfallBank::restoreImages(const QString& folder) {
    int restored = 0;
    for (int n = 0; n < kWaterfallCount; ++n) {
        PictureBox* target = box(n);
        // Only PNG is tried: guessing the format of a missing or damaged file
        // would load every image plugin Qt has, some 15 ms of start-up.
        const QString file = imageFile(folder, n);
        QImage kept;
        if (!QFileInfo::exists(file) || !kept.load(file, "PNG") ||
            kept.size() != target->image().size())
            continue;
        target->paintPicture(kept);
        ++restored;
    }
    return restored;
}

void WaterfallBank::prepareBoxes() {
    for (PictureBox* box : boxes_)
        box->resize(box->width(), px(7125));
}

void WaterfallBank::drawLine(int waterfall) {
    if (waterfall < 0 || waterfall >= kWaterfallCount || !receiverOf_)
        return;
    // A band whose receiver hears nothing (its input is missing) gets no
    // line: a black line would read as a beacon not heard.
    const Receiver* receiver = receiverOf_(bandOfWaterfall(waterfall));
    if (!receiver || !receiver->isCapturing())
        return;
    const BinWindow window = binWindow(receiver->AnalyzerCenterFreq());
    receiver->GetSpectrumBins(spectrum_.data(), window.lower, window.upper);
    PictureBox* target = box(waterfall);
    drawWaterfallLine(target->image(), spectrum_.data(), window, paletteFile_.isEmpty(),
                      paletteColors_);
    target->imageChanged();
    emit lineDrawn(waterfall);
}

void WaterfallBank::markSourceChange(unsigned bandMask) {
    for (int n = 0; n < kWaterfallCount; ++n) {
        if (!(bandMask & (1u << bandOfWaterfall(n))))
            continue;
        PictureBox* target = box(n);
        drawSourceMark(target->image());
        target->imageChanged();
    }
}

void WaterfallBank::loadPalette(const QString& fileName) {
    paletteFile_ = fileName;
    const QString path = fileName.isEmpty() ? QString() : QDir(dataFolder_).filePath(fileName);
    if (display_)
        display_->LoadPaletteFile(path);
    if (path.isEmpty())
        return;
    if (const PaletteLoad loaded = paletteColors_.load(path); !loaded)
        emit paletteFault(loaded.message());
}

} // namespace beacons
