// The detector on the simulated receiver's signal: what it finds and
// measures in named scenes, that live feeding and a recording agree, which
// slots give no report, false finds on noise, a steady carrier, and the clock
// check on a computer clock that is off.
#include "BeaconDetector.h"
#include "ClockCheck.h"
#include "DetectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

using namespace beacons;
using namespace beacons::test;

namespace {

// Slot start (ms) of the report, as an index from kCycleStartMs.
int slotIndex(const SlotReport& r) {
    return int((r.slotStartUtc * 1000 - kCycleStartMs) / 10000);
}

bool sameNumber(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

void expectSameReport(const SlotReport& a, const SlotReport& b) {
    EXPECT_EQ(a.slotStartUtc, b.slotStartUtc);
    EXPECT_EQ(a.band, b.band);
    EXPECT_EQ(a.beacon, b.beacon);
    EXPECT_TRUE(sameNumber(a.frequencyHz, b.frequencyHz)) << a.frequencyHz << " " << b.frequencyHz;
    EXPECT_TRUE(sameNumber(a.offsetMs, b.offsetMs)) << a.offsetMs << " " << b.offsetMs;
    EXPECT_TRUE(sameNumber(a.snrCallDb, b.snrCallDb));
    for (std::size_t d = 0; d < 4; ++d) {
        EXPECT_TRUE(sameNumber(a.snrDashDb[d], b.snrDashDb[d]));
        EXPECT_EQ(a.heard[d], b.heard[d]);
    }
}

// One cycle of the model (2 s before slot 0 to 6 s after slot 17 ends),
// analysed as a recording whose clock is clockErrorS ahead of true time.
std::vector<SlotReport> analyseCycle(const ModelScene& scene, double clockErrorS) {
    const std::vector<float> audio = renderModel(scene, kCycleStartMs - 2000, 188.0);
    return analyseRecording(
        audio.data(), audio.size(), kCycleStartMs - 2000 + qint64(std::llround(clockErrorS * 1000)),
        scene.band, scene.centreHz, ReportSource::Simulated, QStringLiteral("model"));
}

} // namespace

TEST(BeaconDetector, FindsAndMeasuresTheModelsBeaconsInNamedScenes) {
    struct Row {
        const char* name;
        ModelScene scene;
        double clockErrorS;
        int minHeard;     // of 18 slots, 100 W dash heard
        double snrTol;    // dB, median of the 100 W dash and of the callsign
        double offsetTol; // ms, every heard slot
        double freqTol;   // Hz, every heard slot
        int minLevel;     // weakest dash heard in sequence, in every heard slot
    };
    // ModelScene: snr, carrier offset, fading, seed, band, centre, noise only.
    const Row rows[] = {
        {"loud_every_dash", {20.0, 0.0, 0.0, 1, 0, 800, false}, 0.0, 18, 1.0, 5.0, 0.05, 3},
        {"weak_minus_20", {-20.0, 0.0, 0.0, 2, 1, 800, false}, 0.0, 17, 2.0, 40.0, 0.5, 0},
        {"up_45hz_24mhz", {0.0, 45.0, 0.0, 3, 3, 600, false}, 0.0, 18, 1.0, 10.0, 0.1, 1},
        {"down_50hz_edge", {-10.0, -50.0, 0.0, 7, 1, 300, false}, 0.0, 18, 1.0, 15.0, 0.2, 0},
        {"clock_behind_0_95", {0.0, -20.0, 0.0, 4, 2, 500, false}, -0.95, 18, 1.0, 10.0, 0.1, 1},
        {"clock_ahead_0_9", {-5.0, -38.0, 0.0, 5, 4, 1000, false}, 0.9, 18, 1.0, 15.0, 0.2, 0},
        // Rayleigh fading: the median power of a faded slot is ln 2 (-1.6 dB)
        // of the mean.
        {"fading", {0.0, 10.0, 0.1, 6, 0, 700, false}, 0.3, 15, 4.0, 30.0, 0.5, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<SlotReport> reports = analyseCycle(row.scene, row.clockErrorS);
        ASSERT_EQ(reports.size(), 18u);
        int heard = 0;
        std::vector<double> snr100, snrCall;
        for (std::size_t s = 0; s < reports.size(); ++s) {
            const SlotReport& r = reports[s];
            EXPECT_EQ(slotIndex(r), int(s));
            EXPECT_EQ(r.band, row.scene.band);
            EXPECT_EQ(r.beacon, beaconOnAir(int(s), row.scene.band));
            EXPECT_EQ(r.source, ReportSource::Simulated);
            EXPECT_EQ(r.sourceName, QStringLiteral("model"));
            if (!r.heard[0])
                continue;
            ++heard;
            snr100.push_back(r.snrDashDb[0]);
            snrCall.push_back(r.snrCallDb);
            EXPECT_NEAR(r.offsetMs, row.clockErrorS * 1000.0, row.offsetTol) << "slot " << s;
            EXPECT_NEAR(r.frequencyHz, row.scene.centreHz + row.scene.carrierOffsetHz, row.freqTol)
                << "slot " << s;
            EXPECT_GE(r.levelHeard(), row.minLevel) << "slot " << s;
        }
        EXPECT_GE(heard, row.minHeard);
        EXPECT_NEAR(medianOf(snr100), row.scene.snrDb, row.snrTol);
        EXPECT_NEAR(medianOf(snrCall), row.scene.snrDb, row.snrTol);
    }
}

TEST(BeaconDetector, KeyingOffsetIsMeasuredToAFewMillisecondsWhereverItFalls) {
    // Offsets anywhere between the points of the search's 48 ms grid, and
    // the ends of the +-1 s window. Three slots at 0 dB each.
    for (double error : {-0.999, -0.8, -0.777, -0.5, 0.0, 0.023, 0.123, 0.3, 0.9, 0.998}) {
        SCOPED_TRACE(error);
        ModelScene scene;
        scene.seed = 31;
        const std::vector<float> audio = renderModel(scene, kCycleStartMs - 2000, 34.0);
        const std::vector<SlotReport> reports =
            analyseRecording(audio.data(), audio.size(),
                             kCycleStartMs - 2000 + qint64(std::llround(error * 1000)), 0, 800);
        ASSERT_GE(reports.size(), 2u);
        for (const SlotReport& r : reports) {
            ASSERT_TRUE(r.heard[0]);
            EXPECT_NEAR(r.offsetMs, error * 1000.0, 3.0) << "slot " << slotIndex(r);
        }
    }
}

TEST(BeaconDetector, LoudSlotsMeasureEachDashTenDecibelsBelowTheLast) {
    ModelScene scene;
    scene.snrDb = 20.0;
    const std::vector<SlotReport> reports = analyseCycle(scene, 0.0);
    ASSERT_EQ(reports.size(), 18u);
    for (const SlotReport& r : reports) {
        SCOPED_TRACE(r.beacon);
        ASSERT_TRUE(r.heard[0]);
        for (std::size_t d = 0; d < 4; ++d)
            EXPECT_NEAR(r.snrDashDb[d], 20.0 - 10.0 * double(d), d < 3 ? 1.0 : 2.0);
        EXPECT_EQ(r.levelHeard(), 3);
    }
}

TEST(BeaconDetector, NoiseAloneIsRarelyTakenForABeacon) {
    // Ten cycles of receiver noise: 180 slots. The design allows 1 % false
    // finds; a fixed seed keeps the count repeatable.
    ModelScene scene;
    scene.noiseOnly = true;
    scene.seed = 40;
    const std::vector<float> audio = renderModel(scene, kCycleStartMs - 2000, 2 + 1800 + 6);
    const std::vector<SlotReport> reports =
        analyseRecording(audio.data(), audio.size(), kCycleStartMs - 2000, 0, 800);
    ASSERT_EQ(reports.size(), 180u);
    int found = 0;
    for (const SlotReport& r : reports) {
        found += r.heard[0];
        if (!r.heard[0]) {
            EXPECT_EQ(r.levelHeard(), -1);
        }
        EXPECT_FALSE(r.heard[3] && !r.heard[0]) << "a 0.1 W dash heard with no 100 W one";
    }
    EXPECT_LE(found, 3);
}

TEST(BeaconDetector, LiveFeedingGivesTheReportsOfTheRecording) {
    // Two cycles near the limit, so that the narrowing of the search matters.
    ModelScene scene;
    scene.snrDb = -23.0;
    scene.seed = 9;
    const std::vector<float> audio = renderModel(scene, kCycleStartMs - 2000, 2 + 360 + 6);
    const std::vector<SlotReport> recording =
        analyseRecording(audio.data(), audio.size(), kCycleStartMs - 2000, 0, 800,
                         ReportSource::SoundCard, QStringLiteral("card"));
    ASSERT_EQ(recording.size(), 36u);
    int heard = 0;
    for (const SlotReport& r : recording)
        heard += r.heard[0];
    EXPECT_GE(heard, 30);
    for (std::size_t block : {800u, 1024u, 4000u, 104u}) {
        SCOPED_TRACE(block);
        std::vector<SlotReport> live;
        BeaconDetector d([&](const SlotReport& r) { live.push_back(r); });
        d.setSource(ReportSource::SoundCard, QStringLiteral("card"));
        d.setCentre(800);
        d.setBand(0);
        d.setActive(true);
        feedLive(d, audio, kCycleStartMs - 2000, block);
        d.finish();
        ASSERT_EQ(live.size(), recording.size());
        for (std::size_t i = 0; i < live.size(); ++i)
            expectSameReport(live[i], recording[i]);
    }
}

TEST(BeaconDetector, JitteredBlockTimesChangeTheMeasurementsOnlySlightly) {
    // Blocks of 441 samples whose times are read 0..40 ms late (20 ms on
    // average: the samples seem to come 20 ms later, and so does the keying).
    ModelScene scene;
    scene.snrDb = -5.0;
    scene.seed = 11;
    const std::vector<float> audio = renderModel(scene, kCycleStartMs - 2000, 188.0);
    const std::vector<SlotReport> exact =
        analyseRecording(audio.data(), audio.size(), kCycleStartMs - 2000, 0, 800);
    std::vector<SlotReport> live;
    BeaconDetector d([&](const SlotReport& r) { live.push_back(r); });
    d.setCentre(800);
    d.setBand(0);
    d.setActive(true);
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> late(0, 40);
    for (std::size_t first = 0; first < audio.size(); first += 441) {
        const qint64 t =
            kCycleStartMs - 2000 + qint64(std::llround(double(first) / 8.0)) + late(rng);
        d.feed(audio.data() + first, std::min<std::size_t>(441, audio.size() - first), t);
    }
    d.finish();
    ASSERT_EQ(live.size(), exact.size());
    for (std::size_t i = 0; i < live.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(live[i].slotStartUtc, exact[i].slotStartUtc);
        ASSERT_EQ(live[i].heard[0], exact[i].heard[0]);
        if (!exact[i].heard[0])
            continue;
        EXPECT_NEAR(live[i].offsetMs, exact[i].offsetMs + 20.0, 8.0);
        EXPECT_NEAR(live[i].frequencyHz, exact[i].frequencyHz, 0.05);
        EXPECT_NEAR(live[i].snrDashDb[0], exact[i].snrDashDb[0], 0.5);
    }
}

TEST(BeaconDetector, ReportsEachSlotOnceItsAudioAndTheSearchMarginHaveArrived) {
    ModelScene scene;
    const std::vector<float> audio = renderModel(scene, kCycleStartMs - 2000, 60.0);
    std::vector<qint64> reportedAt; // block time at which each report came
    std::vector<qint64> starts;
    qint64 now = 0;
    BeaconDetector d([&](const SlotReport& r) {
        reportedAt.push_back(now);
        starts.push_back(r.slotStartUtc * 1000);
    });
    d.setCentre(800);
    d.setBand(0);
    d.setActive(true);
    for (std::size_t first = 0; first < audio.size(); first += 800) {
        now = kCycleStartMs - 2000 + qint64(first / 8);
        d.feed(audio.data() + first, 800, now);
    }
    ASSERT_GE(starts.size(), 4u);
    for (std::size_t i = 0; i < starts.size(); ++i) {
        EXPECT_EQ(starts[i], kCycleStartMs + qint64(i) * 10000);
        // The block whose audio took it past T + 11 s (plus the filters' delay).
        EXPECT_GE(reportedAt[i], starts[i] + 10900);
        EXPECT_LE(reportedAt[i], starts[i] + 11200);
    }
}

TEST(BeaconDetector, ASlotIsReportedWhenItsKeyingAudioIsWholeAndOnlyThen) {
    // Audio in 100 ms blocks from audioFromMs (ms from slot 0); events at
    // given times. A slot whose audio from its start to second 8.8 is there
    // is reported, the first one of a recording that starts right at it
    // included; one missing any of that is not. Expected: the starts (index
    // from slot 0, band) reported.
    enum class Event { None, Band1, Gap2s, Inactive, Active, End };
    struct Step {
        qint64 atMs;
        Event event;
    };
    struct Row {
        const char* name;
        qint64 audioFromMs;
        std::vector<Step> steps;
        std::vector<std::pair<int, int>> reported;
    };
    const Row rows[] = {
        {"whole_slots", -2000, {}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {"started_mid_slot", 3000, {}, {{1, 0}, {2, 0}, {3, 0}}},
        {"started_just_before_a_slot", -300, {}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {"started_at_a_slot_start", 0, {}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {"started_50_ms_into_a_slot", 50, {}, {{1, 0}, {2, 0}, {3, 0}}},
        {"ended_at_second_8_8", -2000, {{28800, Event::End}}, {{0, 0}, {1, 0}, {2, 0}}},
        {"ended_at_second_8_5", -2000, {{28500, Event::End}}, {{0, 0}, {1, 0}}},
        {"band_changed_inside", -2000, {{15000, Event::Band1}}, {{0, 0}, {2, 1}, {3, 1}}},
        {"band_step_second_9", -2000, {{19050, Event::Band1}}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {"gap_in_the_audio", -2000, {{23000, Event::Gap2s}}, {{0, 0}, {1, 0}, {3, 0}}},
        {"scan_paused",
         -2000,
         {{14000, Event::Inactive}, {29000, Event::Active}},
         {{0, 0}, {3, 0}}},
    };
    ModelScene scene;
    scene.snrDb = 10.0;
    // Enough for the last block of every row (a row starting 50 ms into a slot
    // feeds to 48.05 s).
    const std::vector<float> audio = renderModel(scene, kCycleStartMs - 2000, 49.0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::pair<int, int>> got;
        BeaconDetector d([&](const SlotReport& r) {
            got.push_back({slotIndex(r), r.band});
            if (r.band == 0) {
                EXPECT_TRUE(r.heard[0]) << "slot " << slotIndex(r);
            }
        });
        d.setCentre(800);
        d.setBand(0);
        d.setActive(true);
        std::size_t next = 0;
        bool ended = false;
        for (qint64 t = row.audioFromMs; t < 46000 && !ended; t += 100) {
            while (next < row.steps.size() && row.steps[next].atMs <= t) {
                switch (row.steps[next].event) {
                case Event::Band1:
                    d.setBand(1);
                    break;
                case Event::Gap2s:
                    t += 2000; // two seconds of audio lost
                    break;
                case Event::Inactive:
                    d.setActive(false);
                    break;
                case Event::Active:
                    d.setActive(true);
                    break;
                case Event::End:
                    ended = true;
                    break;
                case Event::None:
                    break;
                }
                ++next;
            }
            if (ended)
                break;
            const std::size_t first = std::size_t((t + 2000) * 8);
            d.feed(audio.data() + first, 800, kCycleStartMs + t);
        }
        d.finish();
        EXPECT_EQ(got, row.reported);
    }
}

TEST(BeaconDetector, ASteadyCarrierIsNotABeacon) {
    // A carrier that never stops, 0 dB at 807 Hz, over a cycle of beacons at
    // -10 dB at 790 Hz: every beacon is found at its own frequency, and
    // without the beacons nothing is found.
    for (bool withBeacons : {true, false}) {
        SCOPED_TRACE(withBeacons);
        ModelScene scene;
        scene.snrDb = -10.0;
        scene.carrierOffsetHz = -10.0;
        scene.noiseOnly = !withBeacons;
        std::vector<float> audio = renderModel(scene, kCycleStartMs - 2000, 188.0);
        const double amplitude = std::sqrt(2.0 * 0.05 * 0.05 * 2500.0 / 4000.0); // 0 dB
        for (std::size_t i = 0; i < audio.size(); ++i)
            audio[i] +=
                float(amplitude * std::sin(2.0 * 3.14159265358979 * 807.0 * double(i) / 8000.0));
        const std::vector<SlotReport> reports =
            analyseRecording(audio.data(), audio.size(), kCycleStartMs - 2000, 0, 800);
        ASSERT_EQ(reports.size(), 18u);
        for (const SlotReport& r : reports) {
            SCOPED_TRACE(r.beacon);
            EXPECT_EQ(r.heard[0], withBeacons);
            if (r.heard[0]) {
                EXPECT_NEAR(r.frequencyHz, 790.0, 0.2);
            }
        }
    }
}

TEST(BeaconDetector, ClockCheckShowsTheErrorOfAClockThatIsOff) {
    // The computer clock off by these amounts: the model keys on true time,
    // the detector is told the computer's. The model has no path delay.
    for (double error : {-0.8, -0.2, 0.3, 0.9}) {
        SCOPED_TRACE(error);
        ModelScene scene;
        scene.snrDb = 0.0;
        scene.seed = 21;
        const std::vector<float> audio = renderModel(scene, kCycleStartMs - 2000, 188.0);
        ClockCheck check;
        int reports = 0;
        qint64 now = 0;
        BeaconDetector d([&](const SlotReport& r) {
            check.add(r);
            ++reports;
            // Nothing is shown until three beacons have been heard.
            if (reports < 3) {
                EXPECT_FALSE(check.errorSeconds(now).has_value()) << reports;
            }
        });
        d.setCentre(800);
        d.setBand(0);
        d.setActive(true);
        const qint64 start = kCycleStartMs - 2000 + qint64(std::llround(error * 1000));
        for (std::size_t first = 0; first < audio.size(); first += 800) {
            now = start + qint64(first / 8);
            d.feed(audio.data() + first, 800, now);
        }
        d.finish();
        ASSERT_EQ(reports, 18);
        const std::optional<double> shown = check.errorSeconds(now);
        ASSERT_TRUE(shown.has_value());
        EXPECT_NEAR(*shown, error, 0.02);
        EXPECT_EQ(clockCheckWarns(*shown), std::abs(error) > 0.5);
        EXPECT_EQ(clockCheckText(*shown), clockCheckText(error));
    }
}

namespace {

// Two cycles on band 0 at an 800 Hz centre, every beacon keyed as `others`
// but the one in slot `departing`, keyed as `one`; reports of a detector fed
// them live, and whether its search was narrowed when that slot came.
struct Departure {
    std::vector<SlotReport> reports;
    bool narrowed = false;
};
Departure detectWithOneDeparting(int departing, const Turn& one, const Turn& others,
                                 std::uint64_t seed) {
    const std::vector<float> audio = renderTurns(
        kCycleStartMs - 2000, 2 + 360 + 4, 0, 800,
        [&](int slot) { return std::optional<Turn>(slot == departing ? one : others); }, seed);
    Departure out;
    BeaconDetector d;
    d.setReportHandler([&](const SlotReport& r) {
        if (slotIndex(r) == departing)
            out.narrowed = d.narrowArea(r.slotStartUtc).has_value();
        out.reports.push_back(r);
    });
    d.setCentre(800);
    d.setBand(0);
    d.setActive(true);
    feedLive(d, audio, kCycleStartMs - 2000, 8000);
    d.finish();
    return out;
}

} // namespace

TEST(BeaconDetector, OneBeaconOffTheOthersFrequencyOrTimingIsFoundAndMeasuredAsTheyAre) {
    // The others at +10 dB on the centre and on time, so that the search has
    // narrowed on them by the second cycle, where one beacon departs. It is
    // found where it is and measured as it would be alone.
    struct Row {
        const char* name;
        Turn one;
        int level; // weakest dash heard
    };
    const Row rows[] = {
        {"30_hz_above", {10.0, 30.0, 0.0}, 3},
        {"25_hz_below", {10.0, -25.0, 0.0}, 3},
        {"weak_40_hz_above", {-12.0, 40.0, 0.0}, 1},
        {"400_ms_late", {10.0, 0.0, 0.4}, 3},
        {"400_ms_early", {10.0, 0.0, -0.4}, 3},
        {"900_ms_late_20_hz_below", {10.0, -20.0, 0.9}, 3},
        {"on_the_others", {10.0, 0.0, 0.0}, 3},
    };
    const Turn others{10.0, 0.0, 0.0};
    const int departing = 18 + 7;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Departure run = detectWithOneDeparting(departing, row.one, others, 3);
        ASSERT_EQ(run.reports.size(), 36u);
        EXPECT_TRUE(run.narrowed);
        for (const SlotReport& r : run.reports) {
            const bool departs = slotIndex(r) == departing;
            const Turn& t = departs ? row.one : others;
            SCOPED_TRACE(slotIndex(r));
            EXPECT_TRUE(r.heard[0]);
            if (!r.heard[0])
                continue;
            EXPECT_NEAR(r.frequencyHz, 800.0 + t.carrierOffsetHz, 0.2);
            EXPECT_NEAR(r.offsetMs, t.lateS * 1000.0, 5.0);
            EXPECT_NEAR(r.snrDashDb[0], t.snrDb, t.snrDb < 0 ? 2.0 : 1.0);
            EXPECT_NEAR(r.snrCallDb, t.snrDb, t.snrDb < 0 ? 2.0 : 1.0);
            EXPECT_EQ(r.levelHeard(), departs ? row.level : 3);
        }
    }
}

TEST(BeaconDetector, ACarrierWithoutTheKeyingIsNotABeacon) {
    // A carrier alone (no beacon), steady from before the audio starts or
    // starting in the middle of slot 1, with and without noise; the audio
    // starts at second 9 of the slot before slot 0. Then the same carrier
    // starting mid-slot over beacons at -5 dB on the centre: they are found
    // at their own frequency.
    struct Row {
        const char* name;
        double carrierHz;
        double snrDb; // of the carrier, over noise of rms kNoiseRms
        double fromS; // the carrier starts this long after slot 0; -inf: steady
        bool noise;   // white noise as well
        bool beacons; // beacons at -5 dB on the centre
    };
    const double steady = -1e9;
    const Row rows[] = {
        {"steady_noiseless_on_the_centre", 800.0, 20.0, steady, false, false},
        {"steady_noiseless_30_hz_below", 770.0, 20.0, steady, false, false},
        {"steady_in_noise", 800.0, 10.0, steady, true, false},
        {"noiseless_from_mid_slot_1", 800.0, 20.0, 14.3, false, false},
        {"in_noise_from_mid_slot_1", 815.0, 10.0, 14.3, true, false},
        {"from_mid_slot_1_over_beacons", 820.0, 0.0, 14.3, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const qint64 firstMs = kCycleStartMs - 1000;
        std::vector<float> audio = renderTurns(
            firstMs, 45.0, 0, 800,
            [&](int) {
                return row.beacons ? std::optional<Turn>(Turn{-5.0, 0.0, 0.0}) : std::nullopt;
            },
            8, row.noise);
        const double a = amplitudeForSnr(row.snrDb);
        for (std::size_t i = 0; i < audio.size(); ++i) {
            const double s = double(i) / kRate - 1.0; // from slot 0
            if (s >= row.fromS)
                audio[i] += float(a * std::sin(2.0 * M_PI * row.carrierHz * s));
        }
        const std::vector<SlotReport> reports =
            analyseRecording(audio.data(), audio.size(), firstMs, 0, 800);
        ASSERT_EQ(reports.size(), 4u);
        for (const SlotReport& r : reports) {
            SCOPED_TRACE(slotIndex(r));
            EXPECT_EQ(r.heard[0], row.beacons) << r.frequencyHz << " Hz " << r.offsetMs << " ms";
            if (row.beacons && r.heard[0]) {
                EXPECT_NEAR(r.frequencyHz, 800.0, 0.2);
                EXPECT_NEAR(r.offsetMs, 0.0, 5.0);
            }
        }
    }
}

TEST(BeaconDetector, StackedVisitsFindABeaconTooWeakForOne) {
    // Four cycles; the others at 0 dB, keyed 0.3 s late and 20 Hz above the
    // centre (the offsets the stacks align on); the beacon of slot 7 weak,
    // a little off them, or not there at all. Its fourth visit stacks four.
    struct Row {
        const char* name;
        std::optional<Turn> one;
        bool heard;
    };
    const Turn others{0.0, 20.0, 0.3};
    const Row rows[] = {
        {"weak_on_the_others", Turn{-30.0, 20.0, 0.3}, true},
        {"weak_a_little_off_them", Turn{-30.0, 20.6, 0.36}, true},
        {"not_there", std::nullopt, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<float> audio = renderTurns(
            kCycleStartMs - 2000, 2 + 720 + 4, 0, 800,
            [&](int slot) { return slot % 18 == 7 ? row.one : std::optional<Turn>(others); }, 12);
        std::vector<SlotReport> reports;
        BeaconDetector d([&](const SlotReport& r) { reports.push_back(r); });
        d.setCentre(800);
        d.setBand(0);
        d.setActive(true);
        feedLive(d, audio, kCycleStartMs - 2000, 8000);
        d.finish();
        ASSERT_EQ(reports.size(), 72u);
        EXPECT_EQ(reports[7].stackVisits, 0);
        EXPECT_EQ(reports[18 + 7].stackVisits, 2);
        const SlotReport& last = reports[54 + 7];
        EXPECT_EQ(last.stackVisits, 4);
        EXPECT_EQ(last.stackHeard100w, row.heard);
        if (row.heard) {
            EXPECT_NEAR(last.stackSnr100wDb, row.one->snrDb, 2.0);
        } else {
            EXPECT_TRUE(std::isnan(last.stackSnr100wDb));
        }
        for (std::size_t i = 54; i < 72; ++i)
            if (i != 54 + 7) {
                EXPECT_TRUE(reports[i].stackHeard100w) << i;
            }
    }
}
