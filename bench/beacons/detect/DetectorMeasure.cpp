// Measures the beacon detector on the simulated receiver's signal
// (BeaconSignalModel, every beacon at one fixed SNR in 2500 Hz, white noise
// of rms 0.05) and prints its figures:
//
//   calibrate    the largest search statistic over noise-only slots, against
//                the thresholds (whole window, and a narrowed one)
//   sensitivity  share of slots whose 100 W dash is heard, by SNR: every slot
//                searched over the whole window ("cold"), and the second
//                cycle of two-cycle recordings where the search narrows
//                ("running"); carrier at the centre, 30 Hz off it, and with
//                Rayleigh fading; false finds on noise-only slots, cold and
//                while narrowed
//   accuracy     SNR estimates at -20, 0, +10, +20 dB; keying offset at 0 dB
//                on a clock off by -0.8, -0.2, +0.3, +0.9 s (median per cycle)
//   cost         CPU time of the detector against the spectrum analyser fed
//                the same audio; hours of recording analysed per CPU second
//
//   stacking     share of stacks of four visits heard, by SNR, and false
//                finds on stacks of noise alone
//
//   detector_measure [--what calibrate|sensitivity|stacking|accuracy|cost|all] [--seeds N]
//                    [--low dB --high dB] [--false-recordings N]
#include "BasebandConverter.h"
#include "BeaconDetector.h"
#include "BeaconSignalModel.h"
#include "BeaconTables.h"
#include "KeyingSearch.h"
#include "KeyingTemplate.h"
#include "SignalAnalyser.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

using namespace beacons;

namespace {

constexpr int kRate = 8000;
constexpr int kCentre = 800;
constexpr int kBand = 0;
// 2024-06-01 12:00:00 UTC, the start of a three-minute cycle.
constexpr qint64 kCycleStartMs = 1717243200000LL;

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

struct Scenario {
    double snrDb = 0.0;           // every beacon, SNR in 2500 Hz; NaN: noise only
    double carrierOffsetHz = 0.0; // carrier minus analyser centre
    double fadingHz = 0.0;
    double clockErrorS = 0.0; // the computer clock's error (keying appears this much later)
    std::uint64_t seed = 1;
};

// Audio of `seconds` starting 2 s before a cycle start, as the model renders it.
std::vector<float> render(const Scenario& s, double seconds, double noiseOnlyAfterS = 1e9) {
    BeaconSignalModel::Options o;
    o.seed = 0x5eed0000ULL + s.seed * 7919ULL;
    o.fixedLevelDb = BeaconSignalModel::levelDbForSnr2500(std::isnan(s.snrDb) ? 0.0 : s.snrDb);
    o.fadingSpreadHz = s.fadingHz;
    BeaconSignalModel model(o);
    const int32_t onBand =
        bandDialFrequency(kBand) - int32_t(std::lround(kCentre + s.carrierOffsetHz));
    const int32_t offBand = 10000000; // no beacon: noise only
    const std::size_t total = std::size_t(seconds * kRate);
    std::vector<float> out(total);
    const std::size_t block = 8000;
    for (std::size_t first = 0; first < total; first += block) {
        const std::size_t n = std::min(block, total - first);
        const double t = -2.0 + double(first) / kRate;
        const bool noiseOnly = std::isnan(s.snrDb) || t >= noiseOnlyAfterS;
        const QDateTime when =
            QDateTime::fromMSecsSinceEpoch(kCycleStartMs + qint64(std::llround(t * 1000)), Qt::UTC);
        model.render(out.data() + first, int(n), when, noiseOnly ? offBand : onBand);
    }
    return out;
}

std::vector<SlotReport> detect(const Scenario& s, const std::vector<float>& audio, bool narrowing) {
    std::vector<SlotReport> reports;
    BeaconDetector d([&](const SlotReport& r) { reports.push_back(r); });
    d.setSource(ReportSource::Simulated, QStringLiteral("measure"));
    d.setCentre(kCentre);
    d.setBand(kBand);
    d.setActive(true);
    d.setNarrowing(narrowing);
    const qint64 start = kCycleStartMs - 2000 + qint64(std::llround(s.clockErrorS * 1000));
    for (std::size_t first = 0; first < audio.size(); first += 800)
        d.feed(audio.data() + first, std::min<std::size_t>(800, audio.size() - first),
               start + qint64(first / 8));
    d.finish();
    return reports;
}

double median(std::vector<double> v) {
    if (v.empty())
        return std::nan("");
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

double quantile(std::vector<double> v, double q) {
    if (v.empty())
        return std::nan("");
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(q * double(v.size())))];
}

// --- calibration -----------------------------------------------------------

void calibrate(int seeds) {
    std::printf("\n== Calibration: largest statistic over noise-only slots ==\n");
    const SearchArea full;
    SearchArea narrow;
    narrow.offsetMin = -0.1;
    narrow.offsetMax = 0.1;
    narrow.freqMin = -2.0;
    narrow.freqMax = 2.0;
    std::vector<double> fullMax, narrowMax;
    KeyingSearch search;
    for (int seed = 0; seed < seeds * 10; ++seed) {
        Scenario s;
        s.snrDb = std::nan("");
        s.seed = 1000 + std::uint64_t(seed);
        const std::vector<float> audio = render(s, 184.0);
        BasebandConverter conv(kCentre);
        std::vector<std::complex<float>> base;
        conv.process(audio.data(), audio.size(), base);
        for (int slot = 0; slot < 18; ++slot) {
            SlotAudio a;
            a.samples = base.data();
            a.count = int(base.size());
            a.validFrom = 0;
            a.validTo = a.count;
            // Slot start 2 s + 10 s * slot into the audio.
            a.keyingZero = ((2.0 + 10.0 * slot) * kRate - BasebandConverter::kFirstOutputCentre) /
                           BasebandConverter::kDecimation;
            const KeyingFind f = search.find(a, slot, full);
            fullMax.push_back(f.bestStatistic);
            const KeyingFind g = search.find(a, slot, full, &narrow);
            narrowMax.push_back(g.bestNarrowStatistic);
        }
    }
    auto report = [](const char* name, std::vector<double> v, double threshold, double area) {
        std::sort(v.begin(), v.end());
        const double n = double(v.size());
        std::printf("%s: %zu slots, threshold %.2f: median %.2f, 99%% %.2f, 99.6%% %.2f, max %.2f, "
                    "above threshold %.2f %%\n",
                    name, v.size(), threshold, quantile(v, 0.5), quantile(v, 0.99),
                    quantile(v, 0.996), v.back(),
                    100.0 *
                        double(std::count_if(v.begin(), v.end(),
                                             [&](double x) { return x >= threshold; })) /
                        n);
        // k of P(max > T) = k area T e^-T, fitted at points of the tail.
        std::vector<double> est;
        for (double q : {0.9, 0.95, 0.98, 0.99, 0.996}) {
            const double t = quantile(v, q);
            est.push_back((1.0 - q) * std::exp(t) / (area * t));
        }
        std::printf("   k fitted at the 90/95/98/99/99.6 %% points: %.1f %.1f %.1f %.1f %.1f\n",
                    est[0], est[1], est[2], est[3], est[4]);
    };
    report("whole window (+-1 s, +-50 Hz)", fullMax, KeyingSearch::threshold(full), 2.0 * 100.0);
    report("narrowed (+-0.1 s, +-2 Hz)", narrowMax, KeyingSearch::threshold(narrow), 0.2 * 4.0);
}

// --- sensitivity -----------------------------------------------------------

struct Heard {
    int total = 0;
    int heard = 0;
    double share() const { return total ? double(heard) / total : 0.0; }
};

// The SNR range of the sweep (dB; NaN: each variant's own) and the number of
// noise-only recordings for the false finds (0: six per seed).
double sweepLow = std::nan(""), sweepHigh = std::nan("");
int falseRecordings = 0;

void sensitivity(int seeds) {
    std::printf("\n== Sensitivity: share of slots whose 100 W dash is heard ==\n");
    struct Variant {
        const char* name;
        double offsetHz;
        double fadingHz;
    };
    const Variant variants[] = {
        {"centred", 0.0, 0.0}, {"30 Hz off centre", 30.0, 0.0}, {"fading 0.1 Hz", 0.0, 0.1}};
    for (const Variant& v : variants) {
        std::printf("%s (%d seeds x 18 beacons per point)\n", v.name, seeds);
        std::printf("  SNR dB   cold   running\n");
        double cold90 = std::nan(""), running90 = std::nan("");
        const double lo = !std::isnan(sweepLow) ? sweepLow : v.fadingHz > 0 ? -26.0 : -29.0;
        const double hi = !std::isnan(sweepHigh) ? sweepHigh : v.fadingHz > 0 ? -6.0 : -19.0;
        for (double snr = hi; snr >= lo - 1e-9; snr -= 1.0) {
            Heard cold, running;
            for (int seed = 0; seed < seeds; ++seed) {
                Scenario s;
                s.snrDb = snr;
                s.carrierOffsetHz = v.offsetHz;
                s.fadingHz = v.fadingHz;
                s.seed = std::uint64_t(seed + 1);
                const std::vector<float> audio = render(s, 2.0 + 360.0 + 12.0);
                const auto unlocked = detect(s, audio, false);
                for (std::size_t i = 0; i < unlocked.size() && i < 18; ++i) {
                    ++cold.total;
                    cold.heard += unlocked[i].heard[0];
                }
                const auto locked = detect(s, audio, true);
                for (std::size_t i = 18; i < locked.size() && i < 36; ++i) {
                    ++running.total;
                    running.heard += locked[i].heard[0];
                }
            }
            std::printf("  %6.1f  %5.1f %%  %5.1f %%\n", snr, 100 * cold.share(),
                        100 * running.share());
            if (cold.share() >= 0.9)
                cold90 = snr;
            if (running.share() >= 0.9)
                running90 = snr;
        }
        std::printf("  lowest SNR with >= 90 %% heard: cold %.0f dB, running %.0f dB\n", cold90,
                    running90);
    }

    // False finds: noise only, cold; and noise only while narrowed (a cycle
    // of beacons at -20 dB first, then four cycles of noise).
    Heard coldNoise, lockedNoise;
    for (int seed = 0; seed < (falseRecordings > 0 ? falseRecordings : seeds * 6); ++seed) {
        Scenario s;
        s.snrDb = std::nan("");
        s.seed = 5000 + std::uint64_t(seed);
        const auto reports = detect(s, render(s, 2.0 + 540.0 + 12.0), false);
        for (const SlotReport& r : reports) {
            ++coldNoise.total;
            coldNoise.heard += r.heard[0];
        }
        Scenario l;
        l.snrDb = -20.0;
        l.seed = 7000 + std::uint64_t(seed);
        const auto locked = detect(l, render(l, 2.0 + 900.0 + 12.0, 180.0), true);
        for (std::size_t i = 18; i < locked.size(); ++i) {
            ++lockedNoise.total;
            lockedNoise.heard += locked[i].heard[0];
        }
    }
    std::printf("False finds on noise-only slots: cold %d of %d (%.2f %%), narrowed %d of %d "
                "(%.2f %%)\n",
                coldNoise.heard, coldNoise.total, 100 * coldNoise.share(), lockedNoise.heard,
                lockedNoise.total, 100 * lockedNoise.share());
}

// --- stacking --------------------------------------------------------------

// Share of stacks of four visits heard, by SNR (the fourth cycle of
// four-cycle recordings: every report there stacks its beacon's four
// visits), against single visits; false finds on stacks of noise alone.
void stacking(int seeds) {
    std::printf("\n== Stacking: share of stacks of 4 visits heard (%d seeds x 18 beacons) ==\n",
                seeds);
    std::printf("  SNR dB   single  stack of 4   stack SNR median\n");
    double single90 = std::nan(""), stack90 = std::nan("");
    for (double snr = -24.0; snr >= -32.0 - 1e-9; snr -= 1.0) {
        Heard single, stack;
        std::vector<double> snrs;
        for (int seed = 0; seed < seeds; ++seed) {
            Scenario s;
            s.snrDb = snr;
            s.seed = std::uint64_t(400 + seed);
            const auto reports = detect(s, render(s, 2.0 + 720.0 + 12.0), true);
            for (std::size_t i = 54; i < reports.size() && i < 72; ++i) {
                ++single.total;
                single.heard += reports[i].heard[0];
                if (reports[i].stackVisits != 4)
                    continue;
                ++stack.total;
                stack.heard += reports[i].stackHeard100w;
                if (reports[i].stackHeard100w)
                    snrs.push_back(reports[i].stackSnr100wDb);
            }
        }
        std::printf("  %6.1f  %5.1f %%  %5.1f %% of %d   %+.1f\n", snr, 100 * single.share(),
                    100 * stack.share(), stack.total, median(snrs));
        if (single.share() >= 0.9)
            single90 = snr;
        if (stack.share() >= 0.9)
            stack90 = snr;
    }
    std::printf("  lowest SNR with >= 90 %% heard: single %.0f dB, stack of 4 %.0f dB\n", single90,
                stack90);
    Heard noise;
    for (int seed = 0; seed < seeds * 3; ++seed) {
        Scenario s;
        s.snrDb = std::nan("");
        s.seed = std::uint64_t(9000 + seed);
        const auto reports = detect(s, render(s, 2.0 + 1440.0 + 12.0), true);
        for (std::size_t i = 54; i < reports.size(); ++i) {
            if (reports[i].stackVisits != 4)
                continue;
            ++noise.total;
            noise.heard += reports[i].stackHeard100w;
        }
    }
    std::printf("False finds on stacks of 4 visits of noise alone: %d of %d (%.2f %%)\n",
                noise.heard, noise.total, 100 * noise.share());
}

// --- accuracy ----------------------------------------------------------------

void accuracy(int seeds) {
    std::printf("\n== SNR estimates (every beacon at the given SNR) ==\n");
    std::printf("  true dB  part       n   median err  5%%..95%% err   within tolerance\n");
    for (double snr : {-20.0, 0.0, 10.0, 20.0}) {
        std::vector<double> call, dash100, dash10;
        for (int seed = 0; seed < seeds; ++seed) {
            Scenario s;
            s.snrDb = snr;
            s.seed = 300 + std::uint64_t(seed);
            for (const SlotReport& r : detect(s, render(s, 2.0 + 180.0 + 12.0), true)) {
                if (!r.heard[0])
                    continue;
                call.push_back(r.snrCallDb - snr);
                dash100.push_back(r.snrDashDb[0] - snr);
                if (std::isfinite(r.snrDashDb[1]))
                    dash10.push_back(r.snrDashDb[1] - (snr - 10.0));
            }
        }
        const double tol = snr < -10 ? 2.0 : 1.0;
        auto line = [&](const char* name, const std::vector<double>& e, double tolerance) {
            const auto within = std::count_if(e.begin(), e.end(), [&](double x) {
                return std::isfinite(x) && std::abs(x) <= tolerance;
            });
            std::printf(
                "  %6.1f   %-9s %4zu   %+6.2f      %+6.2f..%+6.2f   %5.1f %% within %.0f dB\n", snr,
                name, e.size(), median(e), quantile(e, 0.05), quantile(e, 0.95),
                e.empty() ? 0.0 : 100.0 * double(within) / double(e.size()), tolerance);
        };
        line("callsign", call, tol);
        line("100 W", dash100, tol);
        line("10 W", dash10, snr - 10 < -10 ? 2.0 : 1.0);
    }

    std::printf("\n== Keying offset at 0 dB on a clock that is off ==\n");
    std::printf("  clock error s  cycles  worst |median - error| ms  spread of medians ms\n");
    for (double e : {-0.8, -0.2, 0.3, 0.9}) {
        std::vector<double> medians;
        for (int seed = 0; seed < seeds; ++seed) {
            Scenario s;
            s.snrDb = 0.0;
            s.clockErrorS = e;
            s.seed = 900 + std::uint64_t(seed);
            std::vector<double> offsets;
            for (const SlotReport& r : detect(s, render(s, 2.0 + 180.0 + 12.0), true))
                if (r.heard[0])
                    offsets.push_back(r.offsetMs);
            medians.push_back(median(offsets) - e * 1000.0);
        }
        double worst = 0;
        for (double m : medians)
            worst = std::max(worst, std::abs(m));
        std::printf("  %+5.1f          %4zu    %6.1f                     %.1f..%.1f\n", e,
                    medians.size(), worst, quantile(medians, 0.0), quantile(medians, 0.999));
    }
}

// --- cost ------------------------------------------------------------------

void cost() {
    std::printf("\n== Cost against the spectrum analyser, same audio, same run ==\n");
    {
        // Built once per process, on first use: a beacon's keying template
        // when its slot first comes; the FFT plan and the filters' tables
        // with the first slot.
        double t0 = cpuSeconds();
        KeyingTemplate::of(0);
        const double firstTemplate = cpuSeconds() - t0;
        t0 = cpuSeconds();
        for (int b = 1; b < kBeaconCount; ++b)
            KeyingTemplate::of(b);
        const double otherTemplates = (cpuSeconds() - t0) / (kBeaconCount - 1);
        Scenario s;
        s.snrDb = 0.0;
        const std::vector<float> audio = render(s, 14.0);
        t0 = cpuSeconds();
        analyseRecording(audio.data(), audio.size(), kCycleStartMs - 2000, kBand, kCentre);
        std::printf("First use: a beacon's keying template %.1f ms (the first %.1f ms), the first "
                    "slot %.1f ms\n",
                    1e3 * otherTemplates, 1e3 * firstTemplate, 1e3 * (cpuSeconds() - t0));
    }
    struct Case {
        const char* name;
        double snrDb;
    };
    const Case cases[] = {
        {"beacons at +10 dB", 10.0}, {"beacons at -24 dB", -24.0}, {"noise only", std::nan("")}};
    // The machine is shared with other work that comes and goes: both are
    // fed the same audio a second at a time, alternately, three passes over
    // it, and for each second the least CPU time of each pass is kept.
    constexpr std::size_t kChunk = 8000;
    constexpr int kPasses = 3;
    for (const Case& k : cases) {
        Scenario s;
        s.snrDb = k.snrDb;
        s.seed = 77;
        const double seconds = 2.0 + 900.0 + 12.0; // five cycles
        const std::vector<float> audio = render(s, seconds);
        const std::size_t chunks = (audio.size() + kChunk - 1) / kChunk;
        std::vector<double> analyserBest(chunks, 1e9), detectorBest(chunks, 1e9);
        int heard = 0, reports = 0;
        for (int pass = 0; pass < kPasses; ++pass) {
            SignalAnalyser analyser;
            heard = reports = 0;
            BeaconDetector d([&](const SlotReport& r) {
                ++reports;
                heard += r.heard[0];
            });
            d.setCentre(kCentre);
            d.setBand(kBand);
            d.setActive(true);
            for (std::size_t c = 0; c < chunks; ++c) {
                const std::size_t from = c * kChunk, to = std::min(audio.size(), from + kChunk);
                double t0 = cpuSeconds();
                for (std::size_t first = from; first < to; first += 800)
                    analyser.feed(audio.data() + first, std::min<std::size_t>(800, to - first));
                analyserBest[c] = std::min(analyserBest[c], cpuSeconds() - t0);
                t0 = cpuSeconds();
                for (std::size_t first = from; first < to; first += 800)
                    d.feed(audio.data() + first, std::min<std::size_t>(800, to - first),
                           kCycleStartMs - 2000 + qint64(first / 8));
                detectorBest[c] = std::min(detectorBest[c], cpuSeconds() - t0);
            }
            d.finish();
        }
        double analyserCpu = 0.0, detectorCpu = 0.0;
        for (std::size_t c = 0; c < chunks; ++c) {
            analyserCpu += analyserBest[c];
            detectorCpu += detectorBest[c];
        }
        std::printf("%-18s analyser %.1f us per s of audio, detector %.1f us per s (%.1f %% of the "
                    "analyser); %d of %d slots heard\n",
                    k.name, 1e6 * analyserCpu / seconds, 1e6 * detectorCpu / seconds,
                    100.0 * detectorCpu / analyserCpu, heard, reports);
    }

    // A recording: one hour of the simulated receiver's default levels.
    {
        BeaconSignalModel model;
        const std::size_t total = std::size_t(3600) * kRate;
        std::vector<float> audio(total);
        for (std::size_t first = 0; first < total; first += 8000)
            model.render(audio.data() + first, 8000,
                         QDateTime::fromMSecsSinceEpoch(kCycleStartMs + qint64(first / 8), Qt::UTC),
                         bandDialFrequency(kBand) - kCentre);
        const double t0 = cpuSeconds();
        const std::vector<SlotReport> reports =
            analyseRecording(audio.data(), audio.size(), kCycleStartMs, kBand, kCentre);
        const double cpu = cpuSeconds() - t0;
        int heard = 0;
        for (const SlotReport& r : reports)
            heard += r.heard[0];
        std::printf(
            "Recording: 1 h of audio analysed in %.2f s of CPU: %.0f x real time (%d reports, "
            "%d heard)\n",
            cpu, 3600.0 / cpu, int(reports.size()), heard);
    }
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string what = "all";
    int seeds = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--what") == 0)
            what = argv[i + 1];
        else if (std::strcmp(argv[i], "--seeds") == 0)
            seeds = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--low") == 0)
            sweepLow = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--high") == 0)
            sweepHigh = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--false-recordings") == 0)
            falseRecordings = std::atoi(argv[i + 1]);
    }
    if (what == "calibrate" || what == "all")
        calibrate(seeds);
    if (what == "sensitivity" || what == "all")
        sensitivity(seeds);
    if (what == "stacking" || what == "all")
        stacking(seeds);
    if (what == "accuracy" || what == "all")
        accuracy(seeds);
    if (what == "cost" || what == "all")
        cost();
    return 0;
}
