#pragma once
// The band and beacon check boxes of the Setup tab at work: a click that would
// leave no band to scan is undone with a warning, and a beacon's box colours
// its waterfall titles on the five band tabs. The rules themselves are in
// Selection.h; this applies them to the widgets.

#include "BandTab.h"
#include "BeaconTables.h"
#include "SetupTab.h"

#include <QObject>
#include <array>
#include <functional>

namespace beacons {

class SelectionRules : public QObject {
    Q_OBJECT
public:
    using Warn = std::function<void(const QString& text)>;

    // The tabs must outlive the rules; warn shows a warning to the user.
    SelectionRules(SetupTab& setup, const std::array<BandTab*, kBandCount>& bandTabs, Warn warn,
                   QObject* parent = nullptr);

    // Values of the five band boxes (0 cleared, 1 ticked, 2 grey).
    std::array<int, kBandCount> bandBoxValues() const;
    // True when band 0..4's box is ticked or grey.
    bool bandEnabled(int band) const;
    // True when at least one band box is ticked or grey.
    bool anyBandEnabled() const;

private:
    void bandBoxClicked(int band);
    void beaconBoxClicked(int beacon);

    SetupTab& setup_;
    const std::array<BandTab*, kBandCount>& bandTabs_;
    Warn warn_;
};

} // namespace beacons
