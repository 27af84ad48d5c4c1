#pragma once
// The World tab at work: the marker of the beacon on the air on the map, a
// press on the map calling up a beacon's five waterfalls, saving those as
// bitmaps, the look of the five band columns, and the palette options.

#include "BeaconTables.h"
#include "WaterfallBank.h"
#include "WorldTab.h"

#include <QObject>
#include <QRgb>
#include <array>
#include <functional>

namespace beacons {

class Clock;
class StatusStrip;

class WorldTabController : public QObject {
    Q_OBJECT
public:
    using BandBoxValues = std::function<std::array<int, kBandCount>()>;
    using Warn = std::function<void(const QString& text)>;

    // Everything given must outlive the controller. snapshotFolder: where saved
    // waterfalls go. warn shows a failure to the user.
    WorldTabController(WorldTab& tab, WaterfallBank& bank, const BeaconTables& tables,
                       BandBoxValues bandBoxValues, const Clock& clock, StatusStrip& status,
                       QString snapshotFolder, Warn warn, QObject* parent = nullptr);

    // A press on the world map at a position in twips: picks the beacon there.
    void mapPressed(QPointF twips);
    // Saves display 0..4 as a bitmap in the snapshot folder; false on failure (the
    // user has been told why). Success is said on the status strip for a while.
    bool saveDisplay(int band);
    // Colours the five band columns after the band boxes (on a click of any tab).
    void refreshColumns();
    // A filled circle of radius kMarkerRadiusTwips around (x, y) twips on the map.
    void paintMarker(int16_t xTwips, int16_t yTwips, QRgb colour);

    // Where saved waterfalls go from now on.
    void setSnapshotFolder(const QString& folder) { snapshotFolder_ = folder; }
    const QString& snapshotFolder() const { return snapshotFolder_; }

    // Ticks the palette option for a stored palette name and loads it. The
    // comparison is exact: any other name, in any other case, is Traditional.
    void restorePalette(const QString& stored);

signals:
    // The user picked beacon 0..17 on the map.
    void beaconPicked(int beacon);

private:
    // The four palette options and the file each one selects (empty: built-in map).
    struct PaletteOption {
        QRadioButton* option;
        QString fileName;
    };
    std::array<PaletteOption, 4> paletteOptions() const;
    void choosePalette(QRadioButton* option);

    WorldTab& tab_;
    WaterfallBank& bank_;
    const BeaconTables& tables_;
    BandBoxValues bandBoxValues_;
    const Clock& clock_;
    StatusStrip& status_;
    QString snapshotFolder_;
    Warn warn_;
};

} // namespace beacons
