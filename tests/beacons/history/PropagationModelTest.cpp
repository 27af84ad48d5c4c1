// The Propagation view's model: windows, the timeline's columns, ages, and
// new reports merged without reading the history again.

#include "PropagationModel.h"
#include "HistoryTestSupport.h"
#include "SqliteHistoryStore.h"

#include <algorithm>
#include <cmath>

using namespace beacons;
using namespace beacons::test;

namespace {

// One beacon's reports, each at the beacon's slot in cycle n (minutes from t0 / 3).
struct Visit {
    int cycle;
    int level; // -1 not heard
    double snr100;
};

std::vector<SlotReport> visits(int64_t t0, std::initializer_list<Visit> list) {
    std::vector<SlotReport> reports;
    for (const Visit& v : list)
        reports.push_back(heardReport(t0 + v.cycle * 180 + 50, 0, 5, v.level, v.snr100));
    return reports;
}

// The cells as text: '.' no report, '-' not heard, else the SNR's tens digit
// ('0' for 0..9.9 dB, '1' for 10..19.9 dB), '?' heard without an estimate.
std::string picture(const std::vector<TimelineCell>& cells) {
    std::string s;
    for (const TimelineCell& c : cells) {
        if (c.state == TimelineCell::NoReport)
            s += '.';
        else if (c.state == TimelineCell::NotHeard)
            s += '-';
        else if (std::isnan(c.snrDb))
            s += '?';
        else
            s += char('0' + int(c.snrDb / 10));
    }
    return s;
}

} // namespace

TEST(PropagationModel, TheWindowEndsWithTheCycleThatHoldsNow) {
    const int64_t t = utc("2026-06-01T12:04:30Z");
    const TimeWindow w = timelineWindow(t, 3 * 3600);
    EXPECT_EQ(w.toUtc, utc("2026-06-01T12:06:00Z"));
    EXPECT_EQ(w.fromUtc, utc("2026-06-01T09:06:00Z"));
    EXPECT_EQ(timelineWindow(utc("2026-06-01T12:06:00Z"), 180).fromUtc,
              utc("2026-06-01T12:06:00Z"));
}

TEST(PropagationModel, TimelineColumnsShowWhenAPathWasOpen) {
    const int64_t t0 = utc("2026-06-01T00:00:00Z");
    const TimeWindow tenCycles{t0, t0 + 10 * 180};
    struct Row {
        const char* name;
        std::vector<SlotReport> reports;
        TimeWindow window;
        int columns;
        const char* expected;
    };
    const Row rows[] = {
        {"band_watched_every_cycle",
         visits(t0, {{0, -1, 0},
                     {1, 0, 3},
                     {2, 1, 15},
                     {3, 0, 8},
                     {4, -1, 0},
                     {5, -1, 0},
                     {6, 0, 1},
                     {7, 0, 2},
                     {8, 0, 3},
                     {9, -1, 0}}),
         tenCycles, 10, "-010--000-"},
        // With all five bands scanned a band comes round every fifth cycle.
        {"five_bands_scanned", visits(t0, {{0, 0, 12}, {5, -1, 0}}), tenCycles, 10, "11111-----"},
        {"a_report_stands_for_at_most_five_cycles", visits(t0, {{1, 0, 5}}), tenCycles, 10,
         ".00000...."},
        {"a_report_before_the_window_covers_its_start", visits(t0 - 3 * 180, {{0, 0, 22}}),
         tenCycles, 10, "22........"},
        {"a_report_after_the_window_shows_nowhere", visits(t0, {{10, 0, 22}}), tenCycles, 10,
         ".........."},
        // Several reports per column: the strongest heard one, else not heard.
        {"two_cycles_a_column_strongest_wins",
         visits(t0, {{0, 0, 3}, {1, 0, 17}, {2, -1, 0}, {3, 0, 5}, {4, -1, 0}, {5, -1, 0}}),
         tenCycles, 5, "10---"},
        {"heard_without_estimate_is_heard", visits(t0, {{0, 0, std::nan("")}, {1, -1, 0}}),
         tenCycles, 10, "?-----...."},
        // More columns than cycles: a cycle spreads over the columns it covers.
        {"finer_columns_than_cycles",
         visits(t0, {{0, 0, 4}, {1, -1, 0}}),
         {t0, t0 + 360},
         6,
         "000---"},
        {"no_reports", {}, tenCycles, 10, ".........."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto cells = layOutTimeline(row.reports, row.window, row.columns);
        EXPECT_EQ(picture(cells), row.expected);
        for (const TimelineCell& c : cells) {
            if (c.state == TimelineCell::NoReport) {
                EXPECT_EQ(c.report, -1);
                continue;
            }
            ASSERT_GE(c.report, 0);
            const SlotReport& shown = row.reports[size_t(c.report)];
            EXPECT_EQ(shown.heard[0], c.state == TimelineCell::Heard);
        }
    }
    // The strongest report of a column is the one it points to, for the hover.
    const auto reports = visits(t0, {{0, 0, 3}, {1, 0, 17}});
    EXPECT_EQ(layOutTimeline(reports, tenCycles, 5)[0].report, 1);
}

TEST(PropagationModel, AgesReadAsARadioAmateurSaysThem) {
    const struct {
        int64_t seconds;
        const char* text;
    } rows[] = {{0, "now"},
                {59, "now"},
                {60, "1 min"},
                {89 * 60 + 59, "89 min"},
                {90 * 60, "1 h"},
                {2 * 3600, "2 h"},
                {47 * 3600, "47 h"},
                {48 * 3600, "2 d"},
                {400 * 86400, "400 d"}};
    for (const auto& row : rows)
        EXPECT_EQ(ageText(row.seconds), QString::fromLatin1(row.text)) << row.seconds;
}

TEST(PropagationModel, LoadsOneReceptionAndMergesNewReportsWithoutReading) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    const int64_t now = utc("2026-06-01T12:00:00Z");
    {
        SqliteHistoryStore store(path);
        std::vector<SlotReport> reports;
        for (int64_t t = now - 2 * 86400; t < now; t += 10) {
            const int band = int(t / 180 % 5);
            reports.push_back(heardReport(t, band, beaconAt(t, band), 0, 6.0));
        }
        reports.push_back(heardReport(now - 10, 0, 3, 3, 30.0, ReportSource::Simulated));
        // A recording analysed into the same history: read with the sound card's, in time order.
        reports.push_back(heardReport(now - 3600 + 5, 2, 0, 3, 30.0, ReportSource::WavFile));
        ASSERT_TRUE(store.addAll(reports).ok());
    }
    SqliteHistoryStore reader(path, SqliteHistoryStore::Access::Read);
    PropagationModel model;
    PropagationModel::Selection selection;
    selection.band = 2;
    selection.spanSeconds = 3 * 3600;
    ASSERT_TRUE(model.load(reader, selection, now));
    // Three hours and the hold before them on band 2: one cycle in five.
    for (int b = 0; b < kBeaconCount; ++b) {
        ASSERT_FALSE(model.timeline(b).empty());
        EXPECT_GE(model.timeline(b).front().slotStartUtc, now - 3 * 3600 - kReportHoldSeconds);
        for (const SlotReport& r : model.timeline(b))
            EXPECT_EQ(r.band, 2);
        EXPECT_EQ(model.lastVisits()[3][size_t(b)]->levelHeard(), 0);
    }
    EXPECT_EQ(model.lastVisits()[0][3]->levelHeard(), 0); // the simulated one is not here
    for (size_t i = 1; i < model.timeline(0).size(); ++i)
        ASSERT_LE(model.timeline(0)[i - 1].slotStartUtc, model.timeline(0)[i].slotStartUtc);
    EXPECT_EQ(std::count_if(model.timeline(0).begin(), model.timeline(0).end(),
                            [](const SlotReport& r) { return r.source == ReportSource::WavFile; }),
              1);

    // New reports arrive.
    const SlotReport simulated = heardReport(now, 2, 1, 3, 30.0, ReportSource::Simulated);
    EXPECT_FALSE(model.add(simulated));
    const SlotReport otherBand = heardReport(now, 0, 0, 2, 9.0);
    EXPECT_TRUE(model.add(otherBand));
    EXPECT_EQ(model.lastVisits()[0][0]->slotStartUtc, now);
    const size_t before = model.timeline(0).size();
    const SlotReport onBand = heardReport(now + 10, 2, 0, 1, 9.0);
    EXPECT_TRUE(model.add(onBand));
    ASSERT_EQ(model.timeline(0).size(), before + 1);
    EXPECT_EQ(model.timeline(0).back().levelHeard(), 1);
    // The same slot again (a recording re-analysed) replaces; an older report
    // slots in by time but leaves the last visit alone.
    EXPECT_TRUE(model.add(heardReport(now + 10, 2, 0, 3, 19.0)));
    EXPECT_EQ(model.timeline(0).size(), before + 1);
    EXPECT_EQ(model.timeline(0).back().levelHeard(), 3);
    EXPECT_TRUE(model.add(heardReport(now - 3 * 3600 + 20, 2, 0, 2, 1.0)));
    EXPECT_EQ(model.timeline(0).size(), before + 2);
    EXPECT_EQ(model.lastVisits()[2][0]->slotStartUtc, now + 10);
    for (size_t i = 1; i < model.timeline(0).size(); ++i)
        EXPECT_LT(model.timeline(0)[i - 1].slotStartUtc, model.timeline(0)[i].slotStartUtc);

    // The simulated reception alone.
    selection.reception = Reception::Simulated;
    ASSERT_TRUE(model.load(reader, selection, now));
    EXPECT_EQ(model.lastVisits()[0][3]->levelHeard(), 3);
    EXPECT_FALSE(model.lastVisits()[0][4]);
    EXPECT_TRUE(model.timeline(3).empty());
    EXPECT_TRUE(model.add(simulated));
}

TEST(PropagationModel, AReportInWords) {
    const int64_t t = utc("2026-12-16T12:03:50Z");
    SlotReport full = heardReport(t, 2, 5, 1, 10.06);
    full.snrCallDb = 12.3;
    full.snrDashDb[2] = -9.8;
    full.frequencyHz = 801.24;
    full.offsetMs = 35;
    SlotReport silent;
    silent.slotStartUtc = t;
    silent.band = 0;
    silent.beacon = 0;
    silent.source = ReportSource::Simulated;
    SlotReport early = heardReport(t, 4, 17, 3, 0.0, ReportSource::WavFile);
    early.offsetMs = -120;
    early.snrDashDb[3] = SlotReport::kNone;
    SlotReport onTime = early;
    onTime.offsetMs = 0.3;
    const struct {
        const char* name;
        SlotReport report;
        int64_t now;
        const char* text;
    } rows[] = {
        {"heard_to_10w", full, t + 14 * 60 + 9,
         "VK6RBP on 21 MHz, 2026-12-16 12:03:50 UTC (14 min ago), sound card: heard down to 10 W\n"
         "SNR in 2500 Hz: callsign +12.3 dB, 100 W +10.1 dB, 10 W +0.1 dB, 1 W not heard "
         "(-9.8 dB), 0.1 W not heard; carrier 801.2 Hz, keying 35 ms late"},
        {"nothing_found", silent, t + 5,
         "4U1UN on 14 MHz, 2026-12-16 12:03:50 UTC (just now), simulated receiver: not heard\n"
         "SNR in 2500 Hz: callsign -, 100 W not heard, 10 W not heard, 1 W not heard, 0.1 W not "
         "heard"},
        {"recording_heard_to_0.1w_early", early, t + 3 * 86400,
         "YV5B on 28 MHz, 2026-12-16 12:03:50 UTC (3 d ago), recording: heard down to 0.1 W\n"
         "SNR in 2500 Hz: callsign +1.0 dB, 100 W 0.0 dB, 10 W -10.0 dB, 1 W -20.0 dB, 0.1 W "
         "heard; carrier 800.0 Hz, keying 120 ms early"},
        {"on_time", onTime, t + 7200,
         "YV5B on 28 MHz, 2026-12-16 12:03:50 UTC (2 h ago), recording: heard down to 0.1 W\n"
         "SNR in 2500 Hz: callsign +1.0 dB, 100 W 0.0 dB, 10 W -10.0 dB, 1 W -20.0 dB, 0.1 W "
         "heard; carrier 800.0 Hz, keying on time"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(describeReport(row.report, row.now), QString::fromUtf8(row.text)) << row.name;
}
