#include "SelectionRules.h"

#include "Selection.h"

namespace beacons {

SelectionRules::SelectionRules(SetupTab& setup, const std::array<BandTab*, kBandCount>& bandTabs,
                               Warn warn, QObject* parent)
    : QObject(parent), setup_(setup), bandTabs_(bandTabs), warn_(std::move(warn)) {
    for (int k = 0; k < kBandCount; ++k)
        connect(setup_.chkBandScanEnable[k], &TriStateBox::valueClicked, this,
                [this, k] { bandBoxClicked(k); });
    for (int b = 0; b < kBeaconCount; ++b)
        connect(setup_.chkBeacon[b], &TriStateBox::valueClicked, this,
                [this, b] { beaconBoxClicked(b); });
}

std::array<int, kBandCount> SelectionRules::bandBoxValues() const {
    std::array<int, kBandCount> values{};
    for (int k = 0; k < kBandCount; ++k)
        values[k] = setup_.chkBandScanEnable[k]->value();
    return values;
}

bool SelectionRules::bandEnabled(int band) const {
    return band >= 0 && band < kBandCount && setup_.chkBandScanEnable[band]->enabled();
}

bool SelectionRules::anyBandEnabled() const {
    return beacons::anyBandEnabled(bandBoxValues());
}

void SelectionRules::bandBoxClicked(int band) {
    if (anyBandEnabled())
        return;
    warn_(QString::fromUtf8(kNoBandWarning));
    setup_.chkBandScanEnable[band]->setValue(kTicked);
}

void SelectionRules::beaconBoxClicked(int beacon) {
    const QColor colour =
        roleColour(beaconTitleColour(setup_.chkBeacon[beacon]->value()), setup_.palette());
    for (BandTab* tab : bandTabs_)
        setForeground(tab->titles[beacon], colour);
}

} // namespace beacons
