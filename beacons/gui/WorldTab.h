#pragma once
// The "World" tab: the world map with the beacon markers, the palette strip
// with the receive frequency, the spectrum component, and on the right the five
// waterfalls of one beacon picked on the map.

#include "PictureBox.h"
#include "Widgets.h"
#include "WorldMapBox.h"

#include <QRadioButton>
#include <array>

namespace beacons {

class WorldTab : public QWidget {
    Q_OBJECT
public:
    explicit WorldTab(QWidget* parent = nullptr);

    // Places the spectrum component in its spot below the palette strip.
    void placeSpectrum(QWidget* component);

    QGroupBox* fraWorl;
    WorldMapBox* picWorld;
    QGroupBox* fraPallete;
    QRadioButton* optTraditional;
    QRadioButton* optColdfire;
    QRadioButton* optTopo;
    QRadioButton* optVolcano;
    QLabel* lblRxFreq;
    CaptionFrame* fraWorldByCallDisplay;
    std::array<QLabel*, 5> lblWorldBands{};
    std::array<PictureBox*, 5> picWorldSpectrumDisplay{};
};

} // namespace beacons
