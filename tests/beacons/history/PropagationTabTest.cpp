// The Propagation tab on the offscreen platform over a seeded history: what
// it draws, what pointing and clicking show, the simulated reception, new
// reports, and a picture of a realistic day.

#include "PropagationTab.h"
#include "DayNight.h"
#include "GuiTestMain.h"
#include "HistoryTestSupport.h"
#include "HoursView.h"
#include "SqliteHistoryStore.h"
#include "Twips.h"
#include "Widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QTabWidget>
#include <QTest>
#include <QToolTip>

#include <cmath>
#include <random>

using namespace beacons;
using namespace beacons::test;

namespace {

const QDateTime kNow(QDate(2026, 12, 16), QTime(12, 4, 30), Qt::UTC);
constexpr double kPi = 3.14159265358979323846;

// A realistic day and a half of scanning all five bands a cycle each, as the
// scheduler does, heard from California: each path opens around noon at its
// midpoint, the higher the band the shorter and the later it opens; the
// signals fade slowly. Deterministic for a seed.
std::vector<SlotReport> realisticDay(int64_t now, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> jitter(0.0, 3.0);
    // How much daylight at the path's midpoint each band needs to open (-1 night, 1 noon).
    constexpr double kOpensAt[kBandCount] = {-0.55, -0.15, 0.2, 0.45, 0.62};
    const double homeLongitude = -122.0;
    std::array<double, kBeaconCount> fade{};
    std::vector<SlotReport> reports;
    const int64_t start = (now - 36 * 3600) / 180 * 180;
    for (int64_t cycle = start; cycle < now - 10; cycle += 180) {
        const int band = int(cycle / 180 % 5);
        for (int slot = 0; slot < kBeaconCount; ++slot) {
            const int64_t t = cycle + slot * 10;
            if (t > now - 10)
                break;
            const int beacon = beaconAt(t, band);
            // Longitude from the marker's place on the 560 px wide world map.
            const double longitude = kBeacons[size_t(beacon)].mapX / 15.0 / 560.0 * 360.0 - 180.0;
            const double midpoint = (homeLongitude + longitude) / 2.0;
            const double hour =
                std::fmod(double(t % 86400) / 3600.0 + midpoint / 15.0 + 48.0, 24.0);
            const double daylight = std::cos((hour - 13.0) / 24.0 * 2.0 * kPi);
            fade[size_t(beacon)] = 0.9 * fade[size_t(beacon)] + jitter(random) * 0.45;
            const double distancePenalty = std::abs(longitude - homeLongitude) / 30.0;
            const double snr = -22.0 + 40.0 * (daylight - kOpensAt[band]) - distancePenalty +
                               fade[size_t(beacon)] + jitter(random);
            SlotReport r;
            r.slotStartUtc = t;
            r.band = band;
            r.beacon = beacon;
            r.sourceName = QStringLiteral("USB Audio CODEC");
            for (int d = 0; d < kDashCount; ++d) {
                const double dash = snr - 10.0 * d;
                r.heard[size_t(d)] = dash > -24.0;
                r.snrDashDb[size_t(d)] =
                    dash > -30.0 ? std::round(dash * 10) / 10 : SlotReport::kNone;
            }
            if (r.heard[0]) {
                r.snrCallDb = snr + 1.0;
                r.frequencyHz = 800.0 + jitter(random);
                r.offsetMs = 25.0 + longitude / 10.0 + jitter(random);
            }
            reports.push_back(r);
        }
    }
    return reports;
}

QColor pixelAt(const QImage& image, QWidget* from, QWidget* to, const QPoint& p) {
    return image.pixelColor(from->mapTo(to, p));
}

class PropagationTabTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("history.sqlite")); }
    SettableClock clock{kNow.toLocalTime()};
    int64_t now() const { return kNow.toSecsSinceEpoch(); }

    // The history the drawing tests look at:
    //  - 4U1UN on 14 MHz: heard down to 0.1 W at 12:00:00, and every cycle of the
    //    last hour at +15 dB; not heard from two hours to one hour ago; nothing before.
    //  - VK6RBP on 21 MHz: heard at 100 W only, five hours ago.
    //  - YV5B on 18 MHz: only the simulated receiver heard it (down to 1 W).
    //  - CS3B on 28 MHz: no report at all.
    void SetUp() override {
        SqliteHistoryStore store(path());
        std::vector<SlotReport> reports;
        for (int64_t t = now() - 7200 + 0; t < now() - 300; t += 180) {
            const int64_t slot = t - t % 180; // 4U1UN is slot 0 on 14 MHz
            const bool lastHour = slot >= now() - 3600;
            reports.push_back(heardReport(slot, 0, 0, lastHour ? 0 : -1, 15.0));
        }
        reports.push_back(heardReport(utc("2026-12-16T12:00:00Z"), 0, 0, 3, 25.0));
        reports.push_back(heardReport(utc("2026-12-16T07:04:10Z"), 2, 5, 0, -8.0));
        reports.push_back(
            heardReport(utc("2026-12-16T11:30:00Z"), 1, 17, 2, 12.0, ReportSource::Simulated));
        ASSERT_TRUE(store.addAll(reports).ok()) << store.error().toStdString();
    }
};

// The tab as the main window holds it: a page of a tab control of the main
// window's size, with the design font.
struct InTabControl {
    QTabWidget tabs;
    PropagationTab* tab;
    InTabControl(const HistoryStore& store, const Clock& clock) {
        tabs.setFont(designFont());
        tabs.setGeometry(twipsRect(120, 0, 13335, 8295));
        tabs.addTab(new QWidget, QStringLiteral("Setup"));
        tab = new PropagationTab(store, clock);
        tabs.addTab(tab, QStringLiteral("Propagation"));
        tabs.setCurrentWidget(tab);
        tabs.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&tabs));
    }
};

} // namespace

TEST_F(PropagationTabTest, DrawsLastVisitsAndTheTimelineInTheirColours) {
    SqliteHistoryStore reader(path(), SqliteHistoryStore::Access::Read);
    InTabControl window(reader, clock);
    PropagationTab& tab = *window.tab;
    ASSERT_TRUE(tab.isLoaded()); // read when first shown
    const QImage image = tab.grab().toImage();
    LevelMatrix* m = tab.picMatrix;

    struct Cell {
        const char* name;
        int band, beacon;
        QColor colour;
    };
    const Cell cells[] = {
        {"heard_to_0.1w_4.5_min_ago", 0, 0, levelColour(3)},
        {"heard_at_100w_only_5_h_ago_pale", 2, 5, visitColour(0, 5 * 3600)},
        {"simulated_only_is_not_shown", 1, 17, noReportColour()},
        {"never_reported", 4, 14, noReportColour()},
    };
    for (const Cell& c : cells) {
        SCOPED_TRACE(c.name);
        // A corner of the cell: the age text sits in the middle.
        const QPoint corner = m->cellRect(c.band, c.beacon).topLeft() + QPoint(2, 2);
        EXPECT_EQ(pixelAt(image, m, &tab, corner), c.colour);
    }
    EXPECT_NE(visitColour(0, 5 * 3600), levelColour(0)); // older visits do look older

    // 14 MHz over 24 hours: 4U1UN's row, beside its matrix row.
    TimelineView* t = tab.picTimeline;
    EXPECT_EQ(t->cellRect(0, 0).top(), m->cellRect(0, 0).top());
    const struct {
        const char* name;
        const char* when;
        QColor colour;
    } moments[] = {
        {"heard_in_the_last_hour", "2026-12-16T11:30:00Z", snrColour(15.0)},
        {"heard_at_noon_strongly", "2026-12-16T12:00:10Z", snrColour(25.0)},
        {"not_heard_before", "2026-12-16T10:30:00Z", notHeardColour()},
        {"band_not_watched_early", "2026-12-16T03:00:00Z", noReportColour()},
    };
    for (const auto& moment : moments) {
        SCOPED_TRACE(moment.name);
        const int column = t->columnAt(utc(moment.when));
        ASSERT_GE(column, 0);
        const QPoint inside = t->cellRect(0, column).center();
        EXPECT_EQ(pixelAt(image, t, &tab, inside), moment.colour);
    }
    // The other beacons were never heard on 14 MHz: their rows show no report.
    EXPECT_EQ(pixelAt(image, t, &tab, t->cellRect(1, t->columnAt(now() - 600)).center()),
              noReportColour());
}

TEST_F(PropagationTabTest, FitsTheMainWindowsTabAreaAndItsTextFits) {
    SqliteHistoryStore reader(path(), SqliteHistoryStore::Access::Read);
    InTabControl window(reader, clock);
    PropagationTab& tab = *window.tab;
    // Every control lies inside the page, none squeezed below what its text needs.
    const QRect page = tab.rect();
    for (QWidget* w :
         std::initializer_list<QWidget*>{tab.cmbBand, tab.cmbSpan, tab.chkSimulated, tab.picMatrix,
                                         tab.picTimeline, tab.lblReport}) {
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_TRUE(page.contains(QRect(w->mapTo(&tab, QPoint(0, 0)), w->size())))
            << "page " << page.width() << "x" << page.height();
        EXPECT_GE(w->width(), w->minimumSizeHint().width());
        EXPECT_GE(w->height(), w->minimumSizeHint().height());
    }
    const QFontMetrics fm(tab.picMatrix->font());
    for (int beacon = 0; beacon < kBeaconCount; ++beacon)
        EXPECT_LE(fm.horizontalAdvance(QString::fromLatin1(kBeacons[size_t(beacon)].call)),
                  tab.picMatrix->callsignRect(beacon).width());
    for (int band = 0; band < kBandCount; ++band)
        EXPECT_LE(fm.horizontalAdvance(bandTabCaption(int16_t(band))),
                  tab.picMatrix->headingRect(band).width());
    // The legends end inside their views (drawn by the grab).
    tab.grab();
    EXPECT_GT(tab.picMatrix->legendBottom(), PropagationRows::bottom());
    EXPECT_LE(tab.picMatrix->legendBottom(), tab.picMatrix->height());
    EXPECT_LE(tab.picTimeline->legendBottom(), tab.picTimeline->height());
    // The widest ages a cell can show.
    for (int64_t age : {int64_t(89 * 60), int64_t(47 * 3600), int64_t(999 * 86400)})
        EXPECT_LE(fm.horizontalAdvance(ageText(age)), tab.picMatrix->cellRect(0, 0).width() - 2);
    // The longest report line fits its label.
    SlotReport longest = heardReport(now(), 3, 5, 1, -10.0);
    longest.snrCallDb = -10.5;
    longest.snrDashDb = {-10.5, -20.5, -29.9, -29.9};
    longest.offsetMs = -999;
    longest.frequencyHz = 849.9;
    for (const QString& line : describeReport(longest, now() + 88 * 60).split(QLatin1Char('\n')))
        EXPECT_LE(QFontMetrics(tab.lblReport->font()).horizontalAdvance(line),
                  tab.lblReport->contentsRect().width())
            << line.toStdString();
}

TEST_F(PropagationTabTest, PointingAndClickingShowTheReport) {
    SqliteHistoryStore reader(path(), SqliteHistoryStore::Access::Read);
    InTabControl window(reader, clock);
    PropagationTab& tab = *window.tab;
    const QString hint = tab.lblReport->text();
    const SlotReport noon = *tab.model().lastVisits()[0][0];

    // Pointing at a last visit: its report below, its SNR beside the mouse.
    QTest::mouseMove(tab.picMatrix, tab.picMatrix->cellRect(0, 0).center());
    EXPECT_EQ(tab.lblReport->text(), describeReport(noon, now()));
    EXPECT_TRUE(tab.lblReport->text().contains(QLatin1String("heard down to 0.1 W")));
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("4U1UN, 14 MHz: 100 W dash +25.0 dB, heard down "
                                               "to 0.1 W"));
    QTest::mouseMove(tab.picMatrix, tab.picMatrix->cellRect(4, 14).center());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("CS3B, 28 MHz: no report"));
    EXPECT_EQ(tab.lblReport->text(), hint);

    // Pointing at the timeline: the report that coloured the column.
    TimelineView* t = tab.picTimeline;
    const QPoint notHeard = t->cellRect(0, t->columnAt(utc("2026-12-16T10:30:00Z"))).center();
    QTest::mouseMove(t, notHeard);
    EXPECT_TRUE(tab.lblReport->text().contains(QLatin1String("4U1UN on 14 MHz, 2026-12-16 10:")))
        << tab.lblReport->text().toStdString();
    EXPECT_TRUE(tab.lblReport->text().contains(QLatin1String(": not heard\n")));

    // A click keeps it while the mouse moves on to where there is nothing.
    QTest::mouseClick(t, Qt::LeftButton, {}, notHeard);
    const QString kept = tab.lblReport->text();
    QTest::mouseMove(t, t->cellRect(1, t->columnAt(now() - 600)).center());
    EXPECT_EQ(tab.lblReport->text(), kept);
    QTest::mouseMove(tab.picMatrix, QPoint(2, 2));
    EXPECT_EQ(tab.lblReport->text(), kept);

    // Clicking a last visit keeps it and shows that band's timeline beside.
    QTest::mouseClick(tab.picMatrix, Qt::LeftButton, {}, tab.picMatrix->cellRect(2, 5).center());
    EXPECT_EQ(tab.cmbBand->currentIndex(), 2);
    EXPECT_TRUE(tab.lblReport->text().startsWith(QLatin1String("VK6RBP on 21 MHz, 2026-12-16 "
                                                               "07:04:10 UTC (5 h ago)")))
        << tab.lblReport->text().toStdString();
    EXPECT_EQ(tab.model().selection().band, 2);
    ASSERT_FALSE(tab.model().timeline(5).empty());
    EXPECT_EQ(tab.model().timeline(5).back().slotStartUtc, utc("2026-12-16T07:04:10Z"));
    // A band's heading chooses its timeline too.
    QTest::mouseClick(tab.picMatrix, Qt::LeftButton, {}, tab.picMatrix->headingRect(4).center());
    EXPECT_EQ(tab.cmbBand->currentIndex(), 4);
}

// The hours view: 4U1UN on 14 MHz was not heard in the 10 UTC hour, heard in
// 18 of the 20 visits of the 11 UTC hour (from 11:06) and at its one visit at
// 12:00; nothing after.
TEST_F(PropagationTabTest, HoursViewShowsTheShareHeardByHourAndSavesAsPicture) {
    SqliteHistoryStore reader(path(), SqliteHistoryStore::Access::Read);
    InTabControl window(reader, clock);
    PropagationTab& tab = *window.tab;
    tab.cmbView->setFocus();
    QTest::keyClick(tab.cmbView, Qt::Key_Down);
    ASSERT_EQ(tab.cmbView->currentText(), "Hours");
    EXPECT_TRUE(tab.picHours->isVisible());
    EXPECT_FALSE(tab.picTimeline->isVisible());
    EXPECT_TRUE(tab.cmbDays->isVisible());
    EXPECT_FALSE(tab.cmbSpan->isVisible());
    EXPECT_EQ(tab.picHours->days(), 30);

    const HourCell& eleven = tab.picHours->table()[0][11];
    EXPECT_EQ(eleven.visits, 20);
    EXPECT_EQ(eleven.heard, 18);
    const QImage shown = tab.picHours->grab().toImage();
    const struct {
        int hour;
        QColor colour;
    } cells[] = {{10, notHeardColour()},
                 {11, strengthColour(0.9)},
                 {12, strengthColour(1.0)},
                 {13, noReportColour()}};
    for (const auto& c : cells)
        EXPECT_EQ(shown.pixelColor(tab.picHours->cellRect(0, c.hour).center()), c.colour) << c.hour;

    QTest::mouseMove(tab.picHours, tab.picHours->cellRect(0, 11).center());
    EXPECT_EQ(tab.lblReport->text(),
              "4U1UN on 14 MHz, 11-12 UTC, last 30 days: heard in 18 of 20 visits (90 %), "
              "median SNR of the 100 W dash +15.0 dB");
    QTest::mouseMove(tab.picHours, tab.picHours->cellRect(4, 3).center());
    EXPECT_EQ(tab.lblReport->text(), "ZL6B on 14 MHz, 03-04 UTC, last 30 days: no visits");

    // The picture saved is the view shown: the matrix and the hours beside it.
    const QString file = dir.filePath(QStringLiteral("view.png"));
    ASSERT_TRUE(tab.viewImage().save(file, "PNG"));
    const QImage saved(file);
    EXPECT_EQ(saved.size(), tab.picMatrix->geometry().united(tab.picHours->geometry()).size());
    const QPoint inSaved = tab.picHours->mapTo(&tab, tab.picHours->cellRect(0, 11).center()) -
                           tab.picMatrix->geometry().united(tab.picHours->geometry()).topLeft();
    EXPECT_EQ(saved.pixelColor(inSaved), strengthColour(0.9));
}

TEST_F(PropagationTabTest, ReportLineSaysHowThePathLayWhenTheStationIsKnown) {
    SqliteHistoryStore reader(path(), SqliteHistoryStore::Access::Read);
    InTabControl window(reader, clock);
    PropagationTab& tab = *window.tab;
    tab.setHomeLocator(QStringLiteral("CM87xh"));
    const SlotReport noon = *tab.model().lastVisits()[0][0];
    QTest::mouseMove(tab.picMatrix, tab.picMatrix->cellRect(0, 0).center());
    const QString path = pathAtVisitText(0, noon.slotStartUtc, QStringLiteral("CM87xh"));
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(tab.lblReport->text(), describeReport(noon, now()) +
                                         QStringLiteral("\nPath from CM87xh at that time: ") +
                                         path);
    for (const QString& line : tab.lblReport->text().split(QLatin1Char('\n')))
        EXPECT_LE(QFontMetrics(tab.lblReport->font()).horizontalAdvance(line),
                  tab.lblReport->contentsRect().width());
    EXPECT_GE(tab.lblReport->contentsRect().height(),
              3 * QFontMetrics(tab.lblReport->font()).lineSpacing());
}

TEST_F(PropagationTabTest, TheSimulatedReceptionIsShownInsteadNeverBeside) {
    SqliteHistoryStore reader(path(), SqliteHistoryStore::Access::Read);
    InTabControl window(reader, clock);
    PropagationTab& tab = *window.tab;
    EXPECT_FALSE(tab.chkSimulated->isChecked());
    auto cellColour = [&](int band, int beacon) {
        const QImage image = tab.grab().toImage();
        return pixelAt(image, tab.picMatrix, &tab,
                       tab.picMatrix->cellRect(band, beacon).topLeft() + QPoint(2, 2));
    };
    EXPECT_EQ(cellColour(1, 17), noReportColour());

    QTest::mouseClick(tab.chkSimulated, Qt::LeftButton, {},
                      QPoint(8, tab.chkSimulated->height() / 2));
    ASSERT_TRUE(tab.chkSimulated->isChecked());
    EXPECT_EQ(cellColour(1, 17), levelColour(2));
    EXPECT_EQ(cellColour(0, 0), noReportColour()); // received reports are gone
    // A received report arriving now stays out of the simulated view.
    tab.addReport(heardReport(now(), 3, 3, 3, 20.0));
    EXPECT_EQ(cellColour(3, 3), noReportColour());

    QTest::mouseClick(tab.chkSimulated, Qt::LeftButton, {},
                      QPoint(8, tab.chkSimulated->height() / 2));
    EXPECT_EQ(cellColour(1, 17), noReportColour());
    EXPECT_EQ(cellColour(0, 0), levelColour(3));
}

TEST_F(PropagationTabTest, OtherStationsSayWhatTheyHeardAndABeaconOffTheAir) {
    // In the last three cycles on 21 MHz stations heard VK6RBP (5) and listened to
    // ZS6DN (10) in vain; one station heard 4X6TU (12) in the last cycle.
    const int64_t cycle = now() - now() % 180;
    std::vector<NetworkReport> network;
    for (int k = 1; k <= 3; ++k) {
        SlotReport heard = heardReport(cycle - 180 * k + 50, 2, 5, 1, 5.0);
        heard.station = QStringLiteral("K1XYZ");
        SlotReport silent = heardReport(cycle - 180 * k + 100, 2, 10, -1, 0.0);
        silent.station = QStringLiteral("K1XYZ");
        network.push_back({heard, QStringLiteral("FN42aa")});
        network.push_back({silent, QStringLiteral("FN42aa")});
    }
    SlotReport other = heardReport(cycle - 60, 2, 12, 2, 5.0);
    other.station = QStringLiteral("VK2AB");
    network.push_back({other, QStringLiteral("QF56od")});
    {
        SqliteHistoryStore store(path());
        ASSERT_TRUE(store.addNetwork(network).ok()) << store.error().toStdString();
    }
    SqliteHistoryStore reader(path(), SqliteHistoryStore::Access::Read);
    InTabControl window(reader, clock);
    PropagationTab& tab = *window.tab;
    const NetworkSummary& seen = tab.picMatrix->network();
    EXPECT_TRUE(seen[2][10].offAir);
    EXPECT_LE(QFontMetrics(tab.picMatrix->font()).horizontalAdvance(QStringLiteral("off air?")),
              tab.picMatrix->cellRect(2, 10).width())
        << "the cell's text fits";
    EXPECT_FALSE(seen[2][5].offAir);
    EXPECT_EQ(seen[2][12].stations, 1);
    EXPECT_EQ(seen[2][12].bestLevel, 2);
    EXPECT_FALSE(seen[0][0].offAir); // this station's own reports are not the network's
    // The simulated reception shows no network.
    QTest::mouseClick(tab.chkSimulated, Qt::LeftButton, {},
                      QPoint(8, tab.chkSimulated->height() / 2));
    EXPECT_FALSE(tab.picMatrix->network()[2][10].offAir);
}

TEST_F(PropagationTabTest, ANewReportShowsAtOnceWithoutReadingTheHistory) {
    SqliteHistoryStore reader(path(), SqliteHistoryStore::Access::Read);
    InTabControl window(reader, clock);
    PropagationTab& tab = *window.tab;
    // Were the tab to read the history again it would find none.
    ASSERT_TRUE(QFile::rename(path(), path() + QStringLiteral(".elsewhere")));

    clock.advanceMs(60 * 1000);
    const SlotReport arrived = heardReport(utc("2026-12-16T12:05:00Z"), 0, 12, 1, -5.0);
    tab.addReport(arrived);
    const QImage image = tab.grab().toImage();
    TimelineView* t = tab.picTimeline;
    EXPECT_EQ(pixelAt(image, tab.picMatrix, &tab,
                      tab.picMatrix->cellRect(0, 12).topLeft() + QPoint(2, 2)),
              levelColour(1));
    EXPECT_EQ(pixelAt(image, t, &tab, t->cellRect(12, t->columnAt(arrived.slotStartUtc)).center()),
              snrColour(-5.0));
    // What was read before is still there.
    EXPECT_EQ(
        pixelAt(image, tab.picMatrix, &tab, tab.picMatrix->cellRect(0, 0).topLeft() + QPoint(2, 2)),
        levelColour(3));
}

namespace {

// How far apart two colours look, roughly: the distance in RGB.
double colourDistance(const QColor& a, const QColor& b) {
    return std::hypot(a.red() - b.red(), a.green() - b.green(), a.blue() - b.blue());
}

} // namespace

// The matrix drew "heard only at 100 W" (weak) in red and the timeline drew +30 dB
// (strong) in red: the same colour said opposite things side by side. One scale runs
// from weak to strong in both views and both legends: a weak report looks like the weak
// end everywhere, a strong one like the strong end.
TEST(PropagationTabColours, WeakAndStrongLookAlikeInTheMatrixTheTimelineAndTheLegends) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    const int64_t now = utc("2026-12-16T12:04:30Z");
    const int64_t weakAt = utc("2026-12-16T12:00:00Z");   // 4U1UN, slot 0 of 14 MHz
    const int64_t strongAt = utc("2026-12-16T12:00:10Z"); // VE8AT, slot 1
    {
        SqliteHistoryStore store(path);
        ASSERT_TRUE(
            store
                .addAll({heardReport(weakAt, 0, 0, 0, -15.0), heardReport(strongAt, 0, 1, 3, 28.0)})
                .ok());
    }
    SettableClock clock(QDateTime::fromSecsSinceEpoch(now, Qt::UTC).toLocalTime());
    SqliteHistoryStore reader(path, SqliteHistoryStore::Access::Read);
    InTabControl window(reader, clock);
    PropagationTab& tab = *window.tab;
    const QImage image = tab.grab().toImage();
    LevelMatrix* m = tab.picMatrix;
    TimelineView* t = tab.picTimeline;
    auto matrixCell = [&](int beacon) {
        return pixelAt(image, m, &tab, m->cellRect(0, beacon).topLeft() + QPoint(2, 2));
    };
    auto timelineCell = [&](int beacon, int64_t at) {
        return pixelAt(image, t, &tab, t->cellRect(beacon, t->columnAt(at)).center());
    };
    const QColor weak[] = {matrixCell(0), timelineCell(0, weakAt)};
    const QColor strong[] = {matrixCell(1), timelineCell(1, strongAt)};
    // The ends of the timeline's legend scale and the matrix legend's 100 W and 0.1 W swatches.
    const QRect scale = t->legendScale();
    const QColor scaleWeak = pixelAt(image, t, &tab, scale.topLeft() + QPoint(1, 5));
    const QColor scaleStrong = pixelAt(image, t, &tab, scale.topRight() + QPoint(-1, 5));
    const QColor swatchWeak = pixelAt(image, m, &tab, m->legendSwatch(0).center());
    const QColor swatchStrong = pixelAt(image, m, &tab, m->legendSwatch(kDashCount - 1).center());

    for (const QColor& c : {weak[0], weak[1], swatchWeak}) {
        EXPECT_LT(colourDistance(c, scaleWeak), colourDistance(c, scaleStrong))
            << c.name().toStdString() << " does not look weak";
        for (const QColor& s : strong)
            EXPECT_GT(colourDistance(c, s), 100.0)
                << c.name().toStdString() << " vs " << s.name().toStdString();
    }
    for (const QColor& c : {strong[0], strong[1], swatchStrong})
        EXPECT_LT(colourDistance(c, scaleStrong), colourDistance(c, scaleWeak))
            << c.name().toStdString() << " does not look strong";
    // The ends of the matrix are the ends of the one scale (its last pixel is half a dB
    // short of the top).
    for (const QColor& c : {swatchStrong, strong[0]})
        EXPECT_LT(colourDistance(c, scaleStrong), 12.0) << c.name().toStdString();
    for (const QColor& c : {swatchWeak, weak[0]})
        EXPECT_LT(colourDistance(c, scaleWeak), 12.0) << c.name().toStdString();
}

TEST(PropagationTabScreenshot, ARealisticDay) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    const QDateTime at(QDate(2026, 12, 16), QTime(18, 0, 0), Qt::UTC);
    {
        SqliteHistoryStore store(path);
        ASSERT_TRUE(store.addAll(realisticDay(at.toSecsSinceEpoch(), 11)).ok());
    }
    SettableClock clock(at.toLocalTime());
    SqliteHistoryStore reader(path, SqliteHistoryStore::Access::Read);
    InTabControl window(reader, clock);
    PropagationTab& tab = *window.tab;
    tab.cmbBand->setCurrentIndex(2);
    TimelineView* t = tab.picTimeline;
    QTest::mouseMove(t, t->cellRect(9, t->columnAt(at.toSecsSinceEpoch() - 4 * 3600)).center());
    const QImage image = window.tabs.grab().toImage();

    // The paths of 21 MHz open and close: heard, not heard and strong columns all appear.
    int heard = 0, notHeard = 0;
    for (int beacon = 0; beacon < kBeaconCount; ++beacon) {
        for (int c = 0; c < t->columns(); c += 4) {
            const QColor colour = pixelAt(image, t, &window.tabs, t->cellRect(beacon, c).center());
            notHeard += colour == notHeardColour() ? 1 : 0;
            heard += colour != notHeardColour() && colour != noReportColour() ? 1 : 0;
        }
    }
    EXPECT_GT(heard, 200);
    EXPECT_GT(notHeard, 200);
    const QString target = qEnvironmentVariable("BEACONS_SCREENSHOT_DIR", dir.path());
    EXPECT_TRUE(image.save(QDir(target).filePath(QStringLiteral("propagation.png"))));
}

BEACONS_GUI_TEST_MAIN()
