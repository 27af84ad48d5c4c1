// How weak a 100 W dash can be and still show on a waterfall.
//
// Feeds the real SignalAnalyser (default hop, real scaling) 8000 Hz audio:
// white Gaussian noise (rms 0.05) plus a carrier at 800 Hz, and paints every
// spectrum with drawWaterfallLine (window binWindow(800), built-in colour map)
// into a 41 x 475 waterfall image, reading back the new top row each time.
//
// SNR = carrier power / noise power in 2500 Hz, the noise power in 2500 Hz
// being the total noise power x 2500 / 4000. The peak bin then lies
// SNR + 10 log10(2500 / (1.5 x 3.90625)) = SNR + 26.3 dB above the mean bin
// noise (Hann window, equivalent noise bandwidth 1.5 bins).
//
// Two keyings, each starting with 10 s of noise for the floor tracker:
//   dash    a lone one-second dash (5 ms raised-cosine edges) every 10 s,
//           18 times, each start moved by a random 0..799 samples so that
//           the spectra fall at every phase against the dash
//   beacon  18 ten-second slots keyed as the beacons are (callsign at 100 W,
//           then the dashes at 100 W, 10 W, 1 W and 0.1 W; the envelope of
//           the keying table BeaconKeying), beacons 0..17 in turn, the whole run moved by
//           a random 0..799 samples
// Dash lines: the 10 spectra whose newest sample falls in the second of the
// 100 W dash (what the scheduler paints in that second); with --lag ms, in the
// second that starts that much after the dash (to see what a later painting
// second would show). Dash columns: the
// pixel columns whose bins include bin 205 (800.8 Hz). A dash line counts as
// visible when every dash column is non-black in it.
// Noise pixels: after the lead-in, every pixel where no carrier power is
// expected: the columns clear of the carrier's Hann main lobe (bins 203..206)
// in every line, and the columns within it in lines whose 656 ms of averaged
// audio (2048 + 4 x 800 samples) hold no keyed carrier at all. Printed too:
// the share of black pixels in all columns but the dash columns, every line
// (which at high SNR also counts the carrier's skirts as noise).
// Pass at one SNR for one seed: >= 90 % of dash lines visible and >= 95 % of
// noise pixels black. The noise of a seed is the same at every SNR.
//
//   dash_visibility [--seeds N] [--from dB] [--to dB] [--mode dash|beacon|both] [--lag ms]
#include "BeaconKeying.h"
#include "FFTdisplay.h"
#include "SignalAnalyser.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = beacons::SignalAnalyser::kSampleRate;
constexpr double kNoiseRms = 0.05;
constexpr double kCarrierHz = 800.0;
constexpr int kCentreHz = 800;
constexpr int kDashBin = 205;
// The Hann main lobe of the carrier (204.8 bins) reaches 2 bins either side.
constexpr int kLobeFirst = 203;
constexpr int kLobeLast = 206;
constexpr int kLeadIn = 10 * kRate;
constexpr int kSlot = 10 * kRate;
constexpr int kSlots = 18;
constexpr int kSpan =
    beacons::SignalAnalyser::kFftSize +
    (beacons::SignalAnalyser::kAverageFrames - 1) * beacons::SignalAnalyser::kDefaultHop;

enum class Mode { Dash, Beacon };

struct Signal {
    std::vector<float> noise;
    std::vector<float> carrier;   // unit-amplitude carrier times the keying envelope
    std::vector<int> dashStarts;  // first sample of each 100 W dash
    std::vector<int> keyedPrefix; // keyedPrefix[n]: samples before n with the key down
};

Signal makeSignal(Mode mode, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::uniform_int_distribution<int> jitter(0, beacons::SignalAnalyser::kDefaultHop - 1);
    std::uniform_real_distribution<double> phase0(0.0, 1.0);

    Signal s;
    const int total = kLeadIn + kSlots * kSlot + kRate;
    s.noise.resize(total);
    for (float& x : s.noise)
        x = float(kNoiseRms * gauss(rng));
    std::vector<double> env(total, 0.0);
    if (mode == Mode::Dash) {
        for (int d = 0; d < kSlots; ++d) {
            const int start = kLeadIn + d * kSlot + jitter(rng);
            s.dashStarts.push_back(start);
            const double ramp = beacons::keying::kRampSeconds * kRate;
            for (int n = start; n < start + kRate + int(ramp) + 1; ++n) {
                const double t = n - start;
                const double up = std::clamp(t / ramp, 0.0, 1.0);
                const double down = std::clamp((kRate + ramp - t) / ramp, 0.0, 1.0);
                env[n] = (0.5 - 0.5 * std::cos(kPi * up)) * (0.5 - 0.5 * std::cos(kPi * down));
            }
        }
    } else {
        const int shift = jitter(rng);
        for (int b = 0; b < kSlots; ++b) {
            const int slotStart = kLeadIn + b * kSlot + shift;
            s.dashStarts.push_back(slotStart + int(beacons::keying::dashStart(b, 0) * kRate));
            for (int i = 0; i < kSlot; ++i)
                env[slotStart + i] = beacons::keying::envelope(b, double(i) / kRate);
        }
    }
    s.carrier.resize(total);
    s.keyedPrefix.assign(total + 1, 0);
    const double p0 = phase0(rng);
    for (int n = 0; n < total; ++n) {
        s.carrier[n] = float(env[n] * std::sin(2.0 * kPi * (p0 + kCarrierHz * n / kRate)));
        s.keyedPrefix[n + 1] = s.keyedPrefix[n] + (env[n] > 0.0 ? 1 : 0);
    }
    return s;
}

struct Result {
    long dashLines = 0, dashVisible = 0, dashAnyVisible = 0;
    long noisePixels = 0, noiseBlack = 0; // where no carrier power is expected
    long otherPixels = 0, otherBlack = 0; // every column but the dash columns, every line
    std::vector<long> byLine = std::vector<long>(10, 0); // visible, by line 1..10 of the dash
    bool pass() const { return dashVisible >= 0.9 * dashLines && noiseBlack >= 0.95 * noisePixels; }
};

Result run(const Signal& s, double snrDb, int lag) {
    // Carrier power A^2/2 = SNR x noise power in 2500 Hz.
    const double amplitude =
        std::sqrt(2.0 * std::pow(10.0, snrDb / 10.0) * kNoiseRms * kNoiseRms * 2500.0 / 4000.0);
    std::vector<float> audio(s.noise.size());
    for (std::size_t n = 0; n < audio.size(); ++n)
        audio[n] = s.noise[n] + float(amplitude) * s.carrier[n];

    const beacons::BinWindow window = beacons::binWindow(kCentreHz);
    const beacons::PaletteTable palette;
    QImage image(beacons::kWaterfallWidthPx, beacons::kWaterfallHeightPx, QImage::Format_RGB32);
    image.fill(Qt::black);
    std::vector<bool> dashColumn(beacons::kWaterfallWidthPx, false);
    std::vector<bool> lobeColumn(beacons::kWaterfallWidthPx, false);
    for (int x = 0; x < beacons::kWaterfallWidthPx; ++x) {
        const int first = x * beacons::kWaterfallTwipsPerPixel / beacons::kBinTwips;
        const int last =
            (x * beacons::kWaterfallTwipsPerPixel + beacons::kWaterfallTwipsPerPixel - 1) /
            beacons::kBinTwips;
        dashColumn[x] = window.lower + first <= kDashBin && kDashBin <= window.lower + last;
        lobeColumn[x] = window.lower + first <= kLobeLast && kLobeFirst <= window.lower + last;
    }

    beacons::SignalAnalyser analyser;
    Result r;
    const int hop = analyser.hop();
    analyser.feed(audio.data(), audio.size(), [&] {
        beacons::drawWaterfallLine(image, analyser.bins().data(), window, true, palette);
        const QRgb* top = reinterpret_cast<const QRgb*>(image.constScanLine(0));
        // The spectrum covers the last kFftSize samples fed; the first one
        // came after kFftSize samples, each later one a hop later.
        const long newest =
            beacons::SignalAnalyser::kFftSize - 1 + (analyser.framesComputed() - 1) * long(hop);
        if (newest < kLeadIn)
            return;
        int dashLine = -1;
        for (int start : s.dashStarts)
            if (newest >= start + lag && newest < start + lag + kRate)
                dashLine = int((newest - start - lag) / hop);
        const long spanFirst = std::max(0L, newest + 1 - kSpan);
        const bool quiet = s.keyedPrefix[newest + 1] == s.keyedPrefix[spanFirst];
        bool all = true, any = false;
        for (int x = 0; x < beacons::kWaterfallWidthPx; ++x) {
            const bool black = (top[x] & 0xffffff) == 0;
            if (dashColumn[x]) {
                all = all && !black;
                any = any || !black;
            } else {
                ++r.otherPixels;
                r.otherBlack += black;
            }
            if (!lobeColumn[x] || quiet) {
                ++r.noisePixels;
                r.noiseBlack += black;
            }
        }
        if (dashLine >= 0) {
            ++r.dashLines;
            r.dashVisible += all;
            r.dashAnyVisible += any;
            if (dashLine < 10)
                r.byLine[dashLine] += all;
        }
    });
    return r;
}

void study(Mode mode, int seeds, double from, double to, int lagMs) {
    std::printf("\n== %s keying, %d seeds, SNR in 2500 Hz from %.1f to %.1f dB, lines %d ms "
                "after the dash start ==\n",
                mode == Mode::Dash ? "lone dash" : "beacon", seeds, from, to, lagMs);
    std::printf("%7s %6s %6s %7s %7s %7s %6s %6s  %s\n", "SNR dB", "pass", "peak", "dashMin",
                "dashAll", "dashAny", "noise", "other", "visible by dash line 1..10 (all seeds)");
    std::vector<Signal> runs;
    for (int k = 0; k < seeds; ++k)
        runs.push_back(makeSignal(mode, 1000u + unsigned(k)));
    const int steps = int(std::lround((to - from) / 0.5));
    std::vector<bool> allPass(steps + 1);
    std::vector<int> lastFailBySeed(seeds, -1);
    double worstNoiseAtThreshold = 1;
    std::vector<double> noiseBySnr(steps + 1, 1.0);
    for (int i = 0; i <= steps; ++i) {
        const double snr = from + 0.5 * i;
        Result pooled;
        double dashMin = 1, noiseMin = 1, otherMin = 1;
        int passes = 0;
        for (int k = 0; k < seeds; ++k) {
            const Result r = run(runs[k], snr, lagMs * kRate / 1000);
            passes += r.pass();
            if (!r.pass())
                lastFailBySeed[k] = i;
            dashMin = std::min(dashMin, double(r.dashVisible) / r.dashLines);
            noiseMin = std::min(noiseMin, double(r.noiseBlack) / r.noisePixels);
            otherMin = std::min(otherMin, double(r.otherBlack) / r.otherPixels);
            pooled.dashLines += r.dashLines;
            pooled.dashVisible += r.dashVisible;
            pooled.dashAnyVisible += r.dashAnyVisible;
            pooled.noisePixels += r.noisePixels;
            pooled.noiseBlack += r.noiseBlack;
            for (int l = 0; l < 10; ++l)
                pooled.byLine[l] += r.byLine[l];
        }
        allPass[i] = passes == seeds;
        noiseBySnr[i] = noiseMin;
        const long perLine = pooled.dashLines / 10;
        std::string lines;
        for (int l = 0; l < 10; ++l) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "%4.0f", 100.0 * pooled.byLine[l] / perLine);
            lines += buf;
        }
        std::printf("%7.1f %3d/%-2d %5.1f %6.1f%% %6.1f%% %6.1f%% %5.2f%% %5.2f%% %s\n", snr,
                    passes, seeds, snr + 10 * std::log10(2500.0 / (1.5 * 3.90625)), 100 * dashMin,
                    100.0 * pooled.dashVisible / pooled.dashLines,
                    100.0 * pooled.dashAnyVisible / pooled.dashLines, 100 * noiseMin,
                    100 * otherMin, lines.c_str());
        std::fflush(stdout);
    }
    int threshold = -1;
    for (int i = steps; i >= 0 && allPass[i]; --i)
        threshold = i;
    if (threshold < 0) {
        std::printf("threshold: not reached by %.1f dB\n", to);
    } else {
        worstNoiseAtThreshold = noiseBySnr[threshold];
        std::printf("threshold (every seed passes here and at every higher step): %.1f dB; "
                    "noise pixels black there: >= %.2f %% (worst seed)\n",
                    from + 0.5 * threshold, 100 * worstNoiseAtThreshold);
    }
    std::printf("per seed (lowest SNR from which the seed always passes):");
    for (int k = 0; k < seeds; ++k)
        std::printf(" %.1f", from + 0.5 * (lastFailBySeed[k] + 1));
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    int seeds = 8;
    double from = -26.0, to = -10.0;
    std::string mode = "both";
    int lagMs = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--seeds")
            seeds = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--from")
            from = std::atof(argv[i + 1]);
        else if (a == "--to")
            to = std::atof(argv[i + 1]);
        else if (a == "--lag")
            lagMs = std::max(0, std::atoi(argv[i + 1]));
        else if (a == "--mode")
            mode = argv[i + 1];
    }
    std::printf("columns: dash pixel columns are those showing bin %d (%.2f Hz); columns = "
                "pixel columns of binWindow(%d)\n",
                kDashBin, kDashBin * beacons::kBinWidthHz, kCentreHz);
    std::printf("peak = dB of the carrier's peak bin above the mean bin noise; dashMin = worst "
                "seed; dashAll/dashAny = all seeds, every/any dash column non-black; noise = "
                "black noise pixels, worst seed; other = black pixels outside the dash columns, "
                "worst seed\n");
    if (mode == "dash" || mode == "both")
        study(Mode::Dash, seeds, from, to, lagMs);
    if (mode == "beacon" || mode == "both")
        study(Mode::Beacon, seeds, from, to, lagMs);
    return 0;
}
