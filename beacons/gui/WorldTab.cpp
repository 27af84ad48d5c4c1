#include "WorldTab.h"

#include "BeaconTables.h"
#include "Twips.h"

// The map picture is compiled into the program; a static library needs its
// resources registered by hand.
static void initWorldTabResources() {
    Q_INIT_RESOURCE(resources);
}

namespace beacons {

namespace {

QRadioButton* makeOption(QWidget* parent, const QString& caption, int left, int width) {
    auto* option = new QRadioButton(caption, parent);
    option->setFont(designFont());
    option->setGeometry(twipsRect(left, 240, width, 195));
    return option;
}

} // namespace

WorldTab::WorldTab(QWidget* parent) : QWidget(parent) {
    initWorldTabResources();
    fraWorl = makeFrame(this, QString(), 0, 0, 8775, 7815);
    fraWorl->setObjectName(QStringLiteral("fraWorl"));

    picWorld = new WorldMapBox(fraWorl);
    picWorld->setObjectName(QStringLiteral("picWorld"));
    picWorld->setGeometry(twipsRect(120, 240, 8535, 4600));
    picWorld->setBackColor(QColor(212, 208, 200)); // sea, shows through the map
    picWorld->paintPicture(QImage(QStringLiteral(":/worldmap.png")));
    picWorld->setToolTip(
        QStringLiteral("Click on any beacon to call up all its waterfall displays."));

    fraPallete = makeFrame(fraWorl, QString(), 120, 4920, 8535, 615);
    fraPallete->setObjectName(QStringLiteral("fraPallete"));
    optTraditional = makeOption(fraPallete, QStringLiteral("Traditional"), 120, 1095);
    optColdfire = makeOption(fraPallete, QStringLiteral("Coldfire"), 1440, 975);
    optTopo = makeOption(fraPallete, QStringLiteral("Topo"), 2520, 855);
    optVolcano = makeOption(fraPallete, QStringLiteral("Volcano"), 3480, 975);
    makeLabel(fraPallete, QStringLiteral("Center Frequency:"), 6240, 240, 1335, 255,
              Qt::AlignRight | Qt::AlignVCenter);
    lblRxFreq = makeLabel(fraPallete, QStringLiteral("Rx Freq"), 7680, 240, 735, 255);
    lblRxFreq->setObjectName(QStringLiteral("lblRxFreq"));

    fraWorldByCallDisplay = new CaptionFrame(QStringLiteral("4U1UN"), this);
    fraWorldByCallDisplay->setObjectName(QStringLiteral("fraWorldByCallDisplay"));
    fraWorldByCallDisplay->setFont(designFont());
    fraWorldByCallDisplay->setGeometry(twipsRect(9360 - 120, 360 - 360, 3735, 7695));
    fraWorldByCallDisplay->setToolTip(
        QStringLiteral("Click this caption to save all five waterfalls below into files."));
    for (int k = 0; k < kBandCount; ++k) {
        const int left = 120 + 720 * k;
        lblWorldBands[k] = makeLabel(fraWorldByCallDisplay, bandTabCaption(int16_t(k)), left, 240,
                                     615, 255, Qt::AlignCenter);
        auto* box = new PictureBox(fraWorldByCallDisplay);
        box->setGeometry(twipsRect(left, 480, k == 0 ? 625 : 615, 7125));
        box->setToolTip(QStringLiteral("Click on this waterfall to save it to disk."));
        if (k == 0)
            box->setBackColor(Qt::black);
        picWorldSpectrumDisplay[k] = box;
    }
}

void WorldTab::placeSpectrum(QWidget* component) {
    component->setParent(fraWorl);
    component->setGeometry(twipsRect(120, 5640, 8520, 1920));
    component->setToolTip(QStringLiteral("Audio Spectrum (500 Hz wide)"));
    component->show();
}

} // namespace beacons
