#include "ScanScheduler.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <string>
#include <vector>

using namespace beacons;

namespace {

using Records = std::vector<std::string>;

// Stands in for the main window: answers from its settings and writes down
// every call as "hh:mm:ss kind arguments", stamped with the time of the tick
// (or click) being run.
class RecordingHost : public ScanHost {
public:
    std::array<bool, kBandCount> enabled{true, true, true, true, true};
    bool full = false;
    int32_t centre = 800;
    QTime now;
    Records log;

    Records records(const std::string& kind) const {
        Records out;
        for (const auto& r : log)
            if (r.compare(9, kind.size() + 1, kind + ' ') == 0)
                out.push_back(r);
        return out;
    }
    Records at(const char* hhmmss) const {
        Records out;
        for (const auto& r : log)
            if (r.compare(0, 8, hhmmss) == 0)
                out.push_back(r.substr(9));
        return out;
    }

    void setClockCaption(const QString& hhmmss) override { note("clock " + hhmmss); }
    int32_t audioCentre() override { return centre; }
    void setAnalyzerCenterFreq(int32_t hz) override { note("centre " + QString::number(hz)); }
    void paintMarker(int16_t x, int16_t y, QRgb colour) override {
        QString where = QStringLiteral("%1,%2").arg(x).arg(y);
        for (const auto& b : kBeacons)
            if (b.mapX == x && b.mapY == y)
                where = QLatin1String(b.call);
        note("marker " + where + ' ' + colourName(colour));
    }
    void setStatusCaptions(const StatusCaptions& c) override {
        note("captions " +
             QStringList{c.call, c.band, c.distKm, c.distMi, c.bearingSP, c.bearingLP}.join('|'));
    }
    bool fullScanRate() override { return full; }
    bool bandEnabled(int band) override {
        note("ask " + QString::number(band));
        return enabled[band];
    }
    void drawWaterfallLine(int waterfall) override { note("draw " + QString::number(waterfall)); }
    void setRxFrequency(int32_t hz) override { note("rx " + QString::number(hz)); }
    void setStopButtonCaption(const QString& caption) override { note("button " + caption); }

private:
    static QString colourName(QRgb c) {
        if (c == kMarkerColour)
            return QStringLiteral("yellow");
        if (c == kMapLandColour)
            return QStringLiteral("land");
        if (c == kMapSeaColour)
            return QStringLiteral("sea");
        return QString::number(c, 16);
    }
    void note(const QString& what) {
        log.push_back((now.toString(QStringLiteral("HH:mm:ss")) + ' ' + what).toStdString());
    }
};

QTime hms(const char* text) {
    return QTime::fromString(QLatin1String(text), "HH:mm:ss");
}

class ScanSchedulerTest : public ::testing::Test {
protected:
    ScanSchedulerTest() {
        tables.fill();
        tables.beaconDistKm[16] = 5390;
        tables.beaconDistMi[16] = 3349;
        tables.beaconBearingSP[16] = 150;
        tables.beaconBearingLP[16] = 330;
    }

    // Two spectrum events a second, at .000 and .500, for every second from
    // first to last inclusive.
    void run(const char* first, const char* last) {
        const QDate day(2024, 6, 1);
        for (QTime t = hms(first); t <= hms(last).addMSecs(500); t = t.addMSecs(500)) {
            host.now = QTime(t.hour(), t.minute(), t.second());
            scheduler.scanTick(QDateTime(day, t), host);
        }
    }
    void click(const char* at) {
        host.now = hms(at);
        scheduler.stopRestartClicked(host);
    }

    BeaconTables tables;
    RecordingHost host;
    ScanScheduler scheduler{tables};
};

} // namespace

TEST_F(ScanSchedulerTest, DrawingSecondsPerDuration) {
    struct Row {
        const char* name;
        const char* time;
        bool full;
        Records draws;
    };
    const Row rows[] = {
        {"dash_second_3", "07:00:03", false, {"07:00:03 draw 0", "07:00:03 draw 0"}},
        {"full_second_3", "07:00:03", true, {"07:00:03 draw 0", "07:00:03 draw 0"}},
        {"dash_second_5", "07:00:05", false, {}},
        {"full_second_5", "07:00:05", true, {"07:00:05 draw 0", "07:00:05 draw 0"}},
        {"dash_second_1", "07:00:11", false, {}},
        {"full_second_1", "07:00:11", true, {"07:00:11 draw 1", "07:00:11 draw 1"}},
        {"full_second_8", "07:00:58", true, {"07:00:58 draw 5", "07:00:58 draw 5"}},
        {"full_second_0", "07:00:10", true, {}},
        {"full_second_9", "07:00:19", true, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScanScheduler fresh(tables);
        RecordingHost recorder;
        recorder.full = row.full;
        recorder.now = hms(row.time);
        fresh.scanTick(QDateTime(QDate(2024, 6, 1), hms(row.time)), recorder);
        fresh.scanTick(QDateTime(QDate(2024, 6, 1), hms(row.time).addMSecs(500)), recorder);
        EXPECT_EQ(recorder.records("draw"), row.draws);
    }
}

TEST_F(ScanSchedulerTest, EndOfCycleStepsOverAClearedBand) {
    host.enabled = {true, false, true, false, false};
    run("12:32:58", "12:33:03");

    EXPECT_EQ(host.records("ask"), (Records{"12:32:59 ask 1", "12:32:59 ask 2"}));
    EXPECT_EQ(host.records("rx"), (Records{"12:32:59 rx 21149200"}));
    EXPECT_EQ(scheduler.currentBand(), 2);
    // The start of the next slot, in order: clock, analyser centre, the first
    // marker (nothing to paint over yet), status strip.
    EXPECT_EQ(host.at("12:33:00"), (Records{"clock 12:33:00", "centre 800", "marker OA4B yellow",
                                            "captions OA4B|21MHz| 5390| 3349| 150| 330"}));
    EXPECT_EQ(host.records("draw"), (Records{"12:33:03 draw 36", "12:33:03 draw 36"}));
}

TEST_F(ScanSchedulerTest, OnlyOneBandEnabledComesBackToItAfterFivePasses) {
    host.enabled = {false, false, false, true, false};
    run("12:32:58", "12:33:00");
    ASSERT_EQ(scheduler.currentBand(), 3);
    host.log.clear();

    run("12:35:58", "12:36:00");
    EXPECT_EQ(host.records("ask"), (Records{"12:35:59 ask 4", "12:35:59 ask 0", "12:35:59 ask 1",
                                            "12:35:59 ask 2", "12:35:59 ask 3"}));
    EXPECT_EQ(host.records("rx"), (Records{"12:35:59 rx 24929200"}));
    EXPECT_EQ(scheduler.currentBand(), 3);
}

TEST_F(ScanSchedulerTest, NoBandEnabledEndsAfterFivePassesWithoutTuning) {
    host.enabled = {false, false, false, false, false};
    run("12:32:58", "12:33:00");
    EXPECT_EQ(host.records("ask").size(), 5u);
    EXPECT_TRUE(host.records("rx").empty());
    EXPECT_EQ(scheduler.currentBand(), 0);
}

TEST_F(ScanSchedulerTest, EndOfAnOrdinarySlotOnlyMarksIt) {
    run("12:00:58", "12:00:59");
    EXPECT_TRUE(scheduler.slotEndDone());
    EXPECT_TRUE(host.records("ask").empty());
    EXPECT_TRUE(host.records("rx").empty());
    EXPECT_EQ(scheduler.currentBand(), 0);
}

TEST_F(ScanSchedulerTest, PreviousMarkerIsPaintedInTheColourUnderIt) {
    struct Row {
        const char* name;
        std::array<bool, kBandCount> enabled;
        const char* first;
        const char* last;
        Records markers;
    };
    const Row rows[] = {
        {"land_under_VK6RBP",
         {true, true, true, true, true},
         "12:00:49",
         "12:01:00",
         {"12:00:50 marker VK6RBP yellow", "12:01:00 marker VK6RBP land",
          "12:01:00 marker JA2IGY yellow"}},
        {"sea_under_CS3B",
         {true, true, true, true, true},
         "12:02:19",
         "12:02:30",
         {"12:02:20 marker CS3B yellow", "12:02:30 marker CS3B sea",
          "12:02:30 marker LU4AA yellow"}},
        // After 14 MHz hands over to 24 MHz the new beacon is LU4AA, but the
        // marker being painted over is YV5B's, which stands on land.
        {"old_marker_colour_after_band_skip",
         {true, false, false, true, false},
         "12:32:49",
         "12:33:00",
         {"12:32:50 marker YV5B yellow", "12:33:00 marker YV5B land",
          "12:33:00 marker LU4AA yellow"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingHost recorder;
        recorder.enabled = row.enabled;
        ScanScheduler fresh(tables);
        const QDate day(2024, 6, 1);
        for (QTime t = hms(row.first); t <= hms(row.last); t = t.addSecs(1)) {
            recorder.now = t;
            fresh.scanTick(QDateTime(day, t), recorder);
        }
        EXPECT_EQ(recorder.records("marker"), row.markers);
    }
}

TEST_F(ScanSchedulerTest, StopAndRestartHoldTheBandAndTheStatusStrip) {
    run("12:32:49", "12:32:54");
    click("12:32:55");
    EXPECT_EQ(scheduler.stopTag(), "STOP");
    run("12:32:55", "12:39:59");
    click("12:40:00");
    EXPECT_EQ(scheduler.stopTag(), "GO");
    run("12:40:00", "12:40:10");

    EXPECT_EQ(host.records("button"),
              (Records{"12:32:55 button Re-Start Scanning", "12:40:00 button Stop Scanning"}));
    // No band step at 12:32:59, 12:35:59 or 12:38:59; the restart retunes to 14 MHz.
    EXPECT_TRUE(host.records("ask").empty());
    EXPECT_EQ(host.records("rx"), (Records{"12:40:00 rx 14099200"}));
    EXPECT_EQ(host.records("centre"), (Records{"12:32:50 centre 800", "12:40:10 centre 800"}));
    EXPECT_EQ(host.records("marker"),
              (Records{"12:32:50 marker YV5B yellow", "12:40:10 marker YV5B land",
                       "12:40:10 marker RR9O yellow"}));
    EXPECT_EQ(host.records("captions").size(), 2u);
    // Lines still go to the current slot's waterfall on the watched band.
    const Records draws = host.records("draw");
    EXPECT_NE(std::find(draws.begin(), draws.end(), "12:33:03 draw 0"), draws.end());
    EXPECT_NE(std::find(draws.begin(), draws.end(), "12:38:53 draw 17"), draws.end());

    // The clock label changed exactly once in every second, stopped or not.
    Records expectedClock;
    for (QTime t = hms("12:32:49"); t <= hms("12:40:10"); t = t.addSecs(1)) {
        const std::string s = t.toString(QStringLiteral("HH:mm:ss")).toStdString();
        expectedClock.push_back(s + " clock " + s);
    }
    EXPECT_EQ(host.records("clock"), expectedClock);
}

TEST_F(ScanSchedulerTest, TimeDialogStopHoldsTheReceiverUntilRestart) {
    host.now = hms("12:32:50");
    scheduler.stopByTimeDialog(host);
    scheduler.stopByTimeDialog(host); // a second time does not toggle
    EXPECT_EQ(scheduler.stopTag(), "STOP");
    run("12:32:50", "12:33:00");
    EXPECT_TRUE(host.records("rx").empty());
    EXPECT_EQ(scheduler.currentBand(), 0);

    click("12:33:01");
    EXPECT_EQ(host.records("button"),
              (Records{"12:32:50 button Re-Start Scanning", "12:32:50 button Re-Start Scanning",
                       "12:33:01 button Stop Scanning"}));
    EXPECT_EQ(host.records("rx"), (Records{"12:33:01 rx 14099200"}));
}

// The radio reopened by the user's Go stood wherever it had been until the next band step.
// It is retuned to the watched band at once while scanning runs (also after a restart),
// and left alone while scanning is stopped.
TEST_F(ScanSchedulerTest, RadioReopenedIsRetunedToTheWatchedBandUnlessStopped) {
    run("12:32:49", "12:33:00"); // steps to 18 MHz at 12:32:59
    ASSERT_EQ(scheduler.currentBand(), 1);
    const auto reopenedAt = [this](const char* at) {
        host.now = hms(at);
        scheduler.radioReopened(host);
    };
    reopenedAt("12:33:05");
    click("12:33:06"); // stopped
    reopenedAt("12:33:07");
    scheduler.stopByTimeDialog(host);
    reopenedAt("12:33:08");
    click("12:33:09"); // restarted: retunes
    reopenedAt("12:33:10");
    EXPECT_EQ(host.records("rx"), (Records{"12:32:59 rx 18109200", "12:33:05 rx 18109200",
                                           "12:33:09 rx 18109200", "12:33:10 rx 18109200"}));
}

TEST_F(ScanSchedulerTest, InvalidClockReadingDoesNothing) {
    scheduler.scanTick(QDateTime(), host);
    EXPECT_TRUE(host.log.empty());
}
