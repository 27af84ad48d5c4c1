// The World tab at a glance, on the offscreen platform: day and night over the
// map under the markers, the View menu's grey line item kept in settings, the
// marks of every beacon and of the station, and the now-and-next panel.

#include "BeaconTables.h"
#include "Clock.h"
#include "DayNight.h"
#include "GlanceController.h"
#include "GuiTestMain.h"
#include "ScanScheduler.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "WorldMapBox.h"
#include "WorldTab.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QTest>
#include <QTimeZone>

#include <algorithm>

using namespace beacons;

namespace {

QDateTime utcAt(const char* iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate)
        .toTimeZone(QTimeZone::utc());
}

QPoint mapPixel(double lat, double lon) {
    return QPoint(int(MapProjection::xOf(lon)), int(MapProjection::yOf(lat)));
}

// The World tab in a window with a View menu, as the program has it.
struct Glance {
    MemorySettingsStore store;
    SettableClock clock{utcAt("2026-12-16T12:00:03Z")};
    BeaconTables tables;
    QMainWindow window;
    WorldTab* tab = new WorldTab;
    QMenu* view = window.menuBar()->addMenu(QStringLiteral("&View"));
    std::unique_ptr<GlanceController> glance;
    QString locator = QStringLiteral("JO65ha"); // Copenhagen

    Glance() {
        tables.fill();
        window.setCentralWidget(tab);
        window.resize(1000, 700);
    }
    void start() {
        glance = std::make_unique<GlanceController>(*tab->picWorld, tables, clock, store, *view,
                                                    [this] { return locator; });
    }
    QRgb shown(QPoint at) const { return tab->picWorld->composed().pixel(at) | 0xff000000u; }
};

} // namespace

TEST(Glance, DayAndNightLieOverTheMapButUnderTheMarkers) {
    Glance g;
    g.start();
    // December noon at Greenwich: Africa in the sun, the mid Pacific and the
    // Arctic in the night.
    const QPoint africa = mapPixel(0.5, 20.5); // Gabon and Congo: land
    const QPoint pacific = mapPixel(0, -160);  // sea at midnight
    const QPoint arctic = mapPixel(75, 100);   // polar night over Siberia
    ASSERT_EQ(g.tab->picWorld->image().pixel(africa) | 0xff000000u, kMapLandColour);
    EXPECT_EQ(g.shown(africa), kMapLandColour);
    EXPECT_NE(g.shown(pacific), kMapSeaColour);
    EXPECT_NE(g.shown(arctic), g.tab->picWorld->image().pixel(arctic) | 0xff000000u);
    // The persistent image keeps the map as it is: only the screen is shaded.
    EXPECT_EQ(g.tab->picWorld->image().pixel(pacific) | 0xff000000u, kMapSeaColour);

    // A marker the scan paints on the night side keeps its colour.
    const int kh6wo = 3;
    const QPoint marker(g.tables.beaconMapX[kh6wo] / 15, g.tables.beaconMapY[kh6wo] / 15);
    QPainter p(&g.tab->picWorld->image());
    p.setPen(QColor::fromRgb(kMarkerColour));
    p.setBrush(QColor::fromRgb(kMarkerColour));
    p.drawEllipse(QPointF(marker), 2.5, 2.5);
    p.end();
    EXPECT_EQ(g.shown(marker), kMarkerColour);

    // Six hours on, once redrawn, the Pacific is in the morning sun and Africa dark.
    g.clock.set(utcAt("2026-12-16T22:00:00Z"));
    g.glance->refresh();
    EXPECT_EQ(g.shown(pacific), kMapSeaColour);
    EXPECT_NE(g.shown(africa), kMapLandColour);
}

TEST(Glance, ViewMenuTurnsTheGreyLineOffAndTheSettingKeepsIt) {
    Glance g;
    g.start();
    g.window.show();
    g.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&g.window));
    const QPoint pacific = mapPixel(0, -160);
    ASSERT_NE(g.shown(pacific), kMapSeaColour);
    ASSERT_TRUE(g.glance->greyLineAction()->isChecked());

    // Alt+V opens the menu, G the item.
    QTest::keyClick(&g.window, Qt::Key_V, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return g.view->isVisible(); }, 2000));
    QTest::keyClick(g.view, Qt::Key_G);
    EXPECT_FALSE(g.glance->greyLineAction()->isChecked());
    EXPECT_EQ(g.shown(pacific), kMapSeaColour);
    EXPECT_TRUE(g.tab->picWorld->shade().isNull());
    EXPECT_EQ(g.store.value(settings::kProperties, settings::kGreyLine), "0");

    // The next start keeps it off.
    Glance again;
    again.store.setValue(settings::kProperties, settings::kGreyLine, "0");
    again.start();
    EXPECT_FALSE(again.glance->greyLineAction()->isChecked());
    EXPECT_EQ(again.shown(pacific), kMapSeaColour);
}

// Every beacon marked, those on the air ringed in their bands' colours, the
// station crossed, and the panel naming now, next and the seconds left.
TEST(Glance, EveryBeaconAndTheStationAreMarkedWithNowAndNextPerBand) {
    Glance g;
    g.store.setValue(settings::kProperties, settings::kGreyLine, "0");
    g.start();
    const QImage shown = g.tab->picWorld->composed();
    const NowAndNext n = nowAndNext(g.clock.now().toMSecsSinceEpoch());
    for (int b = 0; b < kBeaconCount; ++b) {
        const QPoint at(g.tables.beaconMapX[b] / 15, g.tables.beaconMapY[b] / 15);
        QColor ringColour = Qt::white;
        for (int k = 0; k < kBandCount; ++k)
            if (n.now[size_t(k)] == b)
                ringColour = QColor::fromRgb(kBandMarkerColours[size_t(k)]);
        // Somewhere on a circle round the beacon the ring's colour shows.
        bool ringed = false;
        for (int dx = -6; dx <= 6 && !ringed; ++dx)
            for (int dy = -6; dy <= 6 && !ringed; ++dy)
                ringed = QColor(shown.pixel(at + QPoint(dx, dy))).rgb() == ringColour.rgb();
        EXPECT_TRUE(ringed) << kBeacons[size_t(b)].call;
    }
    // The station at Copenhagen: its cross in red.
    const QPoint home = mapPixel(55.6, 12.6);
    bool crossed = false;
    for (int dx = -2; dx <= 2; ++dx)
        for (int dy = -2; dy <= 2; ++dy)
            crossed = crossed || (shown.pixel(home + QPoint(dx, dy)) | 0xff000000u) == 0xffff0000u;
    EXPECT_TRUE(crossed);

    // 12:00:03 UTC is slot 0: 4U1UN on 14 MHz, VE8AT next, in 7 s; on 28 MHz
    // (band 4, four slots behind) CS3B then LU4AA.
    NowNextPanel* panel = g.glance->nowNextPanel();
    EXPECT_EQ(panel->rowText(0), "14 4U1UN VE8AT 7 s");
    EXPECT_EQ(panel->rowText(1), "18 YV5B 4U1UN 7 s");
    EXPECT_EQ(panel->rowText(4), "28 CS3B LU4AA 7 s");
    // Each band's number in its marker's colour: the brightest pixel of the
    // number (drawn smoothed on black) has the colour's hue.
    const QImage drawn = panel->grab().toImage();
    const int line = QFontMetrics(panel->font()).height();
    for (int k = 0; k < kBandCount; ++k) {
        QColor brightest(Qt::black);
        for (int y = (k + 1) * line + 2; y < (k + 2) * line + 2; ++y)
            for (int x = 0; x < 16; ++x) {
                const QColor c = drawn.pixelColor(x, y);
                if (c.red() + c.green() + c.blue() >
                    brightest.red() + brightest.green() + brightest.blue())
                    brightest = c;
            }
        const QColor want = QColor::fromRgb(kBandMarkerColours[size_t(k)]);
        const double top = std::max({brightest.red(), brightest.green(), brightest.blue(), 1});
        EXPECT_NEAR(brightest.red() / top, want.red() / 255.0, 0.25) << "band " << k;
        EXPECT_NEAR(brightest.green() / top, want.green() / 255.0, 0.25) << "band " << k;
        EXPECT_NEAR(brightest.blue() / top, want.blue() / 255.0, 0.25) << "band " << k;
    }
    // The panel holds its text and leaves every beacon's marker clear.
    EXPECT_LE(panel->sizeHint().width(), panel->width());
    EXPECT_LE(panel->sizeHint().height(), panel->height());
    for (int b = 0; b < kBeaconCount; ++b) {
        const QRect hit(QPoint(g.tables.beaconMapX[b] - 200, g.tables.beaconMapY[b] - 200) / 15,
                        QSize(27, 27));
        EXPECT_FALSE(panel->geometry().intersects(hit)) << kBeacons[size_t(b)].call;
    }
    // A second later the count goes down without waiting for a slot.
    g.clock.advanceMs(1000);
    QTest::qWait(1100);
    EXPECT_EQ(panel->rowText(0), "14 4U1UN VE8AT 6 s");
}

BEACONS_GUI_TEST_MAIN()
