#pragma once
// One band's tab: eighteen columns, one per beacon in turn order, each a title
// with the callsign above that beacon's waterfall on this band.

#include "PictureBox.h"
#include "Widgets.h"

#include <array>

namespace beacons {

class BandTab : public QWidget {
    Q_OBJECT
public:
    // band 0..4; waterfalls: the main window's 90 boxes, indexed by waterfall number;
    // this tab creates the 18 of its band and stores them there.
    BandTab(int band, std::array<PictureBox*, 90>& waterfalls, QWidget* parent = nullptr);

    // Says on the tab that its waterfalls show simulated signals, or stops saying so.
    void setSimulated(bool simulated);
    // Says on the tab why the band's own receiver hears nothing (its input is
    // missing, say); empty: nothing to say.
    void setInputProblem(const QString& text);

    QGroupBox* fraByBand;
    // The line saying the signals are simulated; hidden for real reception.
    QLabel* lblSimulated;
    // The line saying the band's receiver has no audio; hidden while it has.
    QLabel* lblInputProblem;
    // Title label of beacon 0..17 on this band ("lab" + callsign, element band).
    std::array<QLabel*, 18> titles{};
};

} // namespace beacons
