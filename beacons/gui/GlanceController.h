#pragma once
// The World tab at a glance: day and night over the map (redrawn every
// minute, View > Grey Line turns it off, kept in settings), every beacon and
// the station marked on the map with the beacons on the air ringed in their
// bands' colours, and for each band the beacon on the air, the next one and
// the seconds until the change; and whether the system's clock is
// synchronised.

#include "BeaconTables.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>

#include <QWidget>
#include <array>

class QAction;
class QMenu;
class QTimer;

namespace beacons {

// The now-and-next panel: a line per band (its number in the band's marker
// colour, the beacon on the air, the next one, the seconds left), painted as
// plain text in columns: it changes every second.
class NowNextPanel : public QWidget {
    Q_OBJECT
public:
    explicit NowNextPanel(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    void setRows(const std::array<QString, kBandCount>& now,
                 const std::array<QString, kBandCount>& next, int seconds);
    // "14 4U1UN VE8AT 7 s": band 0..4's line as shown.
    QString rowText(int band) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<QString, kBandCount> now_;
    std::array<QString, kBandCount> next_;
    int seconds_ = 0;
};

class Clock;
class SettingsStore;
class StatusStrip;
class TimeServiceWatch;
class WorldMapBox;

class GlanceController : public QObject {
    Q_OBJECT
public:
    // Everything given must outlive the controller. homeLocator: the station's
    // locator now. The grey line's item goes into viewMenu.
    GlanceController(WorldMapBox& map, const BeaconTables& tables, const Clock& clock,
                     SettingsStore& store, QMenu& viewMenu, std::function<QString()> homeLocator,
                     QObject* parent = nullptr);

    QAction* greyLineAction() const { return greyLine_; }
    NowNextPanel* nowNextPanel() const { return nowNext_; }

    // Shows on the strip, beside the clock check, whether the system's clock is
    // synchronised, as the time service on bus says.
    void watchSystemClock(StatusStrip& strip, const QDBusConnection& bus);
    TimeServiceWatch* systemClock() const { return systemClock_; }

    // Draws the shade, the marks and the panel for the clock's time now
    // (also after the station's locator changed).
    void refresh();

private:
    void redrawShade();
    void updateNowNext();
    void scheduleShade();

    WorldMapBox& map_;
    const BeaconTables& tables_;
    const Clock& clock_;
    SettingsStore& store_;
    std::function<QString()> homeLocator_;
    QAction* greyLine_;
    NowNextPanel* nowNext_;
    QTimer* shadeTimer_;
    QTimer* secondTimer_;
    TimeServiceWatch* systemClock_ = nullptr;
    int64_t markedSlot_ = -1;
    QString markedLocator_;
};

} // namespace beacons
