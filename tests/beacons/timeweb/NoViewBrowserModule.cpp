// A browser module whose entry is there but makes no view.
#include "BrowserView.h"

extern "C" Q_DECL_EXPORT beacons::BrowserView*
beaconsMakeBrowserView_1(QWidget*, const beacons::BrowserEvents&) {
    return nullptr;
}
