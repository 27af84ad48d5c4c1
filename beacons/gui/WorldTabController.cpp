#include "WorldTabController.h"

#include "ScanScheduler.h"
#include "SnapshotSaver.h"
#include "StatusStrip.h"
#include "Twips.h"
#include "WorldMapCode.h"

#include <QFileInfo>
#include <QPainter>

namespace beacons {

namespace {

// How long "Saved <file>" stays on the message line.
constexpr int kSavedMessageMs = 5000;

} // namespace

WorldTabController::WorldTabController(WorldTab& tab, WaterfallBank& bank,
                                       const BeaconTables& tables, BandBoxValues bandBoxValues,
                                       const Clock& clock, StatusStrip& status,
                                       QString snapshotFolder, Warn warn, QObject* parent)
    : QObject(parent), tab_(tab), bank_(bank), tables_(tables),
      bandBoxValues_(std::move(bandBoxValues)), clock_(clock), status_(status),
      snapshotFolder_(std::move(snapshotFolder)), warn_(std::move(warn)) {
    connect(tab_.picWorld, &PictureBox::pressed, this,
            [this](QPointF twips, Qt::MouseButton) { mapPressed(twips); });
    for (int k = 0; k < kBandCount; ++k)
        connect(tab_.picWorldSpectrumDisplay[k], &PictureBox::clicked, this,
                [this, k] { saveDisplay(k); });
    connect(tab_.fraWorldByCallDisplay, &CaptionFrame::doubleClicked, this, [this] {
        for (int k = 0; k < kBandCount; ++k)
            saveDisplay(k);
    });
    for (const PaletteOption& candidate : paletteOptions()) {
        QRadioButton* option = candidate.option;
        connect(option, &QRadioButton::clicked, this, [this, option] { choosePalette(option); });
    }
}

void WorldTabController::mapPressed(QPointF twips) {
    const PictureBox* map = tab_.picWorld;
    const int beacon =
        beaconAtPress(tables_, twips.x(), twips.y(), double(map->width()) * kTwipsPerPixel,
                      double(map->height()) * kTwipsPerPixel);
    if (beacon < 0)
        return;
    tab_.fraWorldByCallDisplay->setTitle(worldByCallCaption(tables_, beacon));
    const auto waterfalls = waterfallsForWorldDisplay(tables_, beacon, bandBoxValues_());
    for (int k = 0; k < kBandCount; ++k) {
        if (waterfalls[k] >= 0)
            tab_.picWorldSpectrumDisplay[k]->paintPicture(bank_.box(waterfalls[k])->image());
    }
    emit beaconPicked(beacon);
}

bool WorldTabController::saveDisplay(int band) {
    if (band < 0 || band >= kBandCount)
        return false;
    const SnapshotResult result =
        saveSnapshot(tab_.picWorldSpectrumDisplay[band]->image(),
                     tab_.fraWorldByCallDisplay->title(), int16_t(band), clock_, snapshotFolder_);
    if (!result.ok()) {
        warn_(result.error);
        return false;
    }
    status_.showMessage(QStringLiteral("Saved %1").arg(QFileInfo(result.filePath).fileName()),
                        kSavedMessageMs);
    return true;
}

void WorldTabController::refreshColumns() {
    const auto values = bandBoxValues_();
    for (int k = 0; k < kBandCount; ++k) {
        const WorldColumnLook look = worldColumnLook(values[k]);
        setForeground(tab_.lblWorldBands[k], roleColour(look.caption, tab_.palette()));
        tab_.picWorldSpectrumDisplay[k]->setBackColor(roleColour(look.background, tab_.palette()));
    }
}

void WorldTabController::paintMarker(int16_t xTwips, int16_t yTwips, QRgb colour) {
    // Outline and fill alike.
    QImage& map = tab_.picWorld->image();
    QPainter p(&map);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor::fromRgb(colour));
    p.setBrush(QColor::fromRgb(colour));
    const double r = double(kMarkerRadiusTwips) / kTwipsPerPixel;
    p.drawEllipse(QPointF(double(xTwips) / kTwipsPerPixel, double(yTwips) / kTwipsPerPixel), r, r);
    p.end();
    tab_.picWorld->imageChanged();
}

std::array<WorldTabController::PaletteOption, 4> WorldTabController::paletteOptions() const {
    return {{{tab_.optTraditional, QString()},
             {tab_.optColdfire, QStringLiteral("coldfire.pal")},
             {tab_.optTopo, QStringLiteral("topo.pal")},
             {tab_.optVolcano, QStringLiteral("volcano.pal")}}};
}

void WorldTabController::choosePalette(QRadioButton* option) {
    QString fileName;
    for (const PaletteOption& candidate : paletteOptions()) {
        if (candidate.option == option)
            fileName = candidate.fileName;
    }
    bank_.loadPalette(fileName);
}

void WorldTabController::restorePalette(const QString& stored) {
    QRadioButton* option = tab_.optTraditional;
    for (const PaletteOption& candidate : paletteOptions()) {
        if (!candidate.fileName.isEmpty() && stored == candidate.fileName)
            option = candidate.option;
    }
    option->setChecked(true);
    choosePalette(option);
}

} // namespace beacons
