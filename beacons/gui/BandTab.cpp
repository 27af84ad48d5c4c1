#include "BandTab.h"

#include "BeaconTables.h"
#include "Twips.h"

namespace beacons {

BandTab::BandTab(int band, std::array<PictureBox*, 90>& waterfalls, QWidget* parent)
    : QWidget(parent) {
    fraByBand = makeFrame(this, QString(), 0, 0, 13095, 7695);
    fraByBand->setObjectName(QStringLiteral("fraByBand%1").arg(band));
    for (int c = 0; c < kBeaconCount; ++c) {
        const int left = 120 + 720 * c;
        QLabel* title = makeLabel(fraByBand, QString::fromLatin1(kBeacons[c].call), left, 240, 615,
                                  255, Qt::AlignCenter);
        title->setObjectName(
            QStringLiteral("lab%1_%2").arg(QLatin1String(kBeacons[c].call)).arg(band));
        titles[c] = title;

        const int n = waterfallOf(c, band);
        auto* box = new PictureBox(fraByBand);
        box->setObjectName(QStringLiteral("picWaterfall%1").arg(n));
        box->setGeometry(twipsRect(left, 480, 615, 7125));
        waterfalls[n] = box;
    }
    lblSimulated = makeLabel(this, QStringLiteral("SIMULATED RECEIVER - not real signals"), 120, 0,
                             4095, 225, Qt::AlignCenter, true);
    lblSimulated->setObjectName(QStringLiteral("lblSimulated%1").arg(band));
    lblSimulated->setStyleSheet(QStringLiteral("color: black; background: rgb(255,190,0);"));
    lblSimulated->hide();
    lblInputProblem = makeLabel(this, QString(), 4335, 0, 8760, 225, Qt::AlignLeft, true);
    lblInputProblem->setObjectName(QStringLiteral("lblInputProblem%1").arg(band));
    lblInputProblem->setStyleSheet(QStringLiteral("color: white; background: rgb(170,0,0);"));
    lblInputProblem->hide();
}

void BandTab::setInputProblem(const QString& text) {
    lblInputProblem->setText(text);
    lblInputProblem->setToolTip(text);
    lblInputProblem->setVisible(!text.isEmpty());
}

void BandTab::setSimulated(bool simulated) {
    lblSimulated->setVisible(simulated);
}

} // namespace beacons
