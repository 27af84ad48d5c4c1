#include "KeyingSearch.h"

#include "BasebandConverter.h"
#include "KeyingTemplate.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

namespace beacons {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = BasebandConverter::kOutputRate;
// The template window starts this long before the keying (the filters'
// smoothing reaches that far back).
constexpr double kLead = 0.12; // s
// Noise is measured from this long before the keying to this long after
// its start, where the pattern keeps the key up.
constexpr double kNoiseBefore = 1.1; // s
constexpr double kNoiseUntil = 9.94; // s
// The noise of a measurement: the median power over runs of this many
// key-up samples, at least kNoiseRunsNeeded of them. The median of the mean
// of n exponential values (complex Gaussian noise) is about 1 - 1/(3n) of
// their mean.
constexpr int kNoiseRun = 16;
constexpr std::size_t kNoiseRunsNeeded = 4;
constexpr double kNoiseRunMedian = 1.0 - 1.0 / (3.0 * kNoiseRun);
// The lowest noise level taken, per sample, relative to the mean power of
// the audio around the slot (-100 dB).
constexpr double kDynamicRange = 1e-10;
// Within this of a carrier taken out, nothing is taken for a beacon (Hz).
constexpr double kTakenOutHz = 1.0;
// Candidates carried from the coarse grid to refinement.
constexpr std::size_t kCandidates = 3;
// Cells closer than this in carrier frequency are one candidate (Hz).
constexpr double kSameCarrierHz = 0.5;
// A candidate is refined only when its coarse statistic reaches this share
// of the threshold: the grid loses at most about 2 dB.
constexpr double kRefineShare = 0.7;
static_assert(KeyingTemplate::kSmoothing * kRate * 2 > KeyingSearch::kOffsetStep - 1e-9 &&
                  KeyingTemplate::kSmoothing * kRate * 2 < KeyingSearch::kOffsetStep + 1e-9,
              "the coarse template is smoothed over one grid step");
// A carrier without the keying: a significant carrier where the pattern is
// quiet, at least this share of its amplitude where the 100 W dash is keyed.
constexpr double kSteadyShare = 0.6;
constexpr int kSteadyWindow = 12;     // samples (96 ms)
constexpr double kSteadyEdge = 0.03;  // s inside a dash's edges
constexpr double kSteadyBefore = 0.8; // s before the keying
constexpr double kSteadyAfter = 0.4;  // s after the last dash
constexpr int kSteadyQuietWindows = 6;
// Noise in the key-up parts more than this times the spectrum's: something
// else is on the air there.
constexpr double kQuietOverSpectrum = 1.5;

std::mutex& plannerMutex() {
    static std::mutex m;
    return m;
}

// SNR in 2500 Hz of a baseband carrier of power `power` (at the path's gain
// at `freq`) over noise of pass-band level `noise` per sample.
double snr2500Db(double power, double noise, double freq) {
    const double g = BasebandConverter::gain(freq);
    if (!(power > 0.0) || !(noise > 0.0) || g <= 0.0)
        return std::numeric_limits<double>::quiet_NaN();
    return 10.0 * std::log10(power / (g * g) / (noise * 2500.0 / kRate));
}

// Four float lanes in GCC/Clang vector types: SIMD without reassociation flags.
typedef float Lanes __attribute__((vector_size(16)));

// out[i] = a[i] * b[i] for i < n.
void multiply(float* out, const float* a, const float* b, int n) {
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        Lanes x, y;
        std::memcpy(&x, a + i, sizeof x);
        std::memcpy(&y, b + i, sizeof y);
        const Lanes z = x * y;
        std::memcpy(out + i, &z, sizeof z);
    }
    for (; i < n; ++i)
        out[i] = a[i] * b[i];
}

// Largest w |z|^2 of `count` complex values (interleaved re, im) with their
// weights (each given twice, for re and im), and its index.
float largestPower(const float* z, const float* w, int count, int* index) {
    // Blocks of 16 values: the maximum of each with independent lanes, then
    // the place of the overall maximum within its block.
    constexpr int kBlock = 16;
    float best = -1.0f;
    int bestBlock = -1;
    int i = 0;
    for (; i + kBlock <= count; i += kBlock) {
        Lanes top0 = {-1.0f, -1.0f, -1.0f, -1.0f}, top1 = top0;
        for (int j = 0; j < kBlock; j += 4) {
            Lanes v0, v1, w0, w1;
            std::memcpy(&v0, z + 2 * (i + j), sizeof v0);
            std::memcpy(&v1, z + 2 * (i + j) + 4, sizeof v1);
            std::memcpy(&w0, w + 2 * (i + j), sizeof w0);
            std::memcpy(&w1, w + 2 * (i + j) + 4, sizeof w1);
            const Lanes s0 = v0 * v0, s1 = v1 * v1;
            const Lanes p0 = (s0 + Lanes{s0[1], s0[0], s0[3], s0[2]}) * w0;
            const Lanes p1 = (s1 + Lanes{s1[1], s1[0], s1[3], s1[2]}) * w1;
            top0 = p0 > top0 ? p0 : top0;
            top1 = p1 > top1 ? p1 : top1;
        }
        const Lanes top = top0 > top1 ? top0 : top1;
        const float m = std::max(std::max(top[0], top[1]), std::max(top[2], top[3]));
        if (m > best) {
            best = m;
            bestBlock = i;
        }
    }
    // Where the maximum is: its block, and the values past the last block.
    auto power = [z, w](int k) {
        return (z[2 * k] * z[2 * k] + z[2 * k + 1] * z[2 * k + 1]) * w[2 * k];
    };
    int at = 0;
    float found = -1.0f;
    if (bestBlock >= 0)
        for (int k = bestBlock; k < bestBlock + kBlock; ++k)
            if (power(k) > found) {
                found = power(k);
                at = k;
            }
    for (int k = i; k < count; ++k)
        if (power(k) > found) {
            found = power(k);
            at = k;
        }
    *index = at;
    return found;
}

// 1 / G(f)^2 for each bin of the FFT, twice (for re and im): the noise
// density at a carrier offset is the pass band's times G(f)^2.
const std::vector<float>& binWeights() {
    static const std::vector<float> weights = [] {
        const int n = KeyingSearch::kFftSize;
        std::vector<float> w(2 * static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k) {
            const double f = (k < n / 2 ? k : k - n) * kRate / n;
            const double g = BasebandConverter::gain(f);
            w[2 * static_cast<std::size_t>(k)] = w[2 * static_cast<std::size_t>(k) + 1] =
                float(1.0 / std::max(g * g, 1e-6));
        }
        return w;
    }();
    return weights;
}

// The noise density at a carrier offset relative to the pass band's: G(f)^2,
// tabulated every 0.01 Hz over the search window and read by interpolation.
double noiseShape(double freq) {
    constexpr double kReach = 62.5, kStep = 0.01;
    static const std::vector<double> table = [] {
        std::vector<double> t;
        for (double f = -kReach; f <= kReach + kStep / 2; f += kStep) {
            const double g = BasebandConverter::gain(f);
            t.push_back(std::max(g * g, 1e-6));
        }
        return t;
    }();
    const double x = (std::clamp(freq, -kReach, kReach) + kReach) / kStep;
    const std::size_t i = std::min(std::size_t(x), table.size() - 2);
    const double w = x - double(i);
    return table[i] + w * (table[i + 1] - table[i]);
}

} // namespace

struct KeyingSearch::Fft {
    fftwf_complex* in = nullptr;
    fftwf_complex* out = nullptr;
    fftwf_plan plan = nullptr;

    Fft() {
        std::lock_guard<std::mutex> lock(plannerMutex());
        in = fftwf_alloc_complex(kFftSize);
        out = fftwf_alloc_complex(kFftSize);
        plan = fftwf_plan_dft_1d(kFftSize, in, out, FFTW_FORWARD, FFTW_ESTIMATE);
    }
    ~Fft() {
        std::lock_guard<std::mutex> lock(plannerMutex());
        fftwf_destroy_plan(plan);
        fftwf_free(out);
        fftwf_free(in);
    }
};

struct KeyingSearch::Context {
    const SlotAudio* audio;
    const KeyingTemplate* tmpl;
    double noise; // pass-band noise level per sample, for the search
    double phase; // fractional position of template sample 0 on the sample grid
    double fullThreshold;
};

KeyingSearch::KeyingSearch() : fft_(new Fft), pattern_(kFftSize) {}

KeyingSearch::~KeyingSearch() = default;

double KeyingSearch::threshold(const SearchArea& area) {
    const double span = std::max(area.offsetMax - area.offsetMin, kOffsetStep / kRate);
    const double width = std::max(area.freqMax - area.freqMin, kRate / kFftSize);
    // Noise passes T somewhere in the area with a probability of about
    // k * area * T * exp(-T) (the statistic is a smooth field over offset and
    // frequency, not a set of separate cells): solved for T by iteration.
    const double scale = kNoiseTailPerSecondHertz * span * width / kFalseFindPerSearch;
    double t = std::log(std::max(scale, 1.0)) + 2.0;
    for (int i = 0; i < 20; ++i)
        t = std::log(std::max(scale * t, 1.0));
    return t;
}

void KeyingSearch::coarse(const Context& c, double lo, double hi, const SearchArea& area,
                          std::vector<Cell>& best, std::size_t keep) {
    const SlotAudio& a = *c.audio;
    const float* raw = reinterpret_cast<const float*>(a.samples);
    // Grid points from the one at or below lo to the one at or above hi, so
    // that every offset of the range lies within half a step of one.
    const int jFirst = int(std::floor(lo * kRate / kOffsetStep + 1e-9));
    const int jLast = int(std::ceil(hi * kRate / kOffsetStep - 1e-9));
    const double binHz = kRate / kFftSize;
    const int binLo = int(std::ceil(area.freqMin / binHz - 1e-9));
    const int binHi = int(std::floor(area.freqMax / binHz + 1e-9));
    float* in = reinterpret_cast<float*>(fft_->in);
    const float* out = reinterpret_cast<const float*>(fft_->out);
    // Only the template's non-zero runs are ever written: the rest stays 0.
    std::fill(in, in + 2 * kFftSize, 0.0f);
    const std::vector<float>& weights = binWeights();
    // The bins of the area as runs of the FFT output (negative frequencies
    // at the top).
    std::vector<std::pair<int, int>> binRuns;
    if (binLo < 0)
        binRuns.push_back({kFftSize + binLo, kFftSize});
    binRuns.push_back({std::max(binLo, 0), binHi + 1});
    for (int j = jFirst; j <= jLast; ++j) {
        const double offset = double(j) * kOffsetStep / kRate;
        // Template sample 0 lies on sample index k0 (the phase is the same
        // for every offset of the grid).
        const long k0 = long(std::floor(a.keyingZero + offset * kRate - kLead * kRate));
        const bool inside = k0 >= a.validFrom && k0 + kFftSize <= a.validTo;
        double energy = inside ? patternEnergy_ : 0.0;
        for (const auto& run : runs_) {
            if (inside) {
                multiply(in + 2 * run.first, raw + 2 * (k0 + run.first),
                         pattern2_.data() + 2 * run.first, 2 * (run.second - run.first));
                continue;
            }
            for (int n = run.first; n < run.second; ++n) {
                const long k = k0 + n;
                const float p = pattern_[static_cast<std::size_t>(n)];
                const bool valid = k >= a.validFrom && k < a.validTo;
                in[2 * n] = valid ? raw[2 * k] * p : 0.0f;
                in[2 * n + 1] = valid ? raw[2 * k + 1] * p : 0.0f;
                if (valid)
                    energy += double(p) * p;
            }
        }
        if (energy <= 0.0)
            continue;
        fftwf_execute(fft_->plan);
        Cell row{offset, 0.0, -1.0};
        for (const auto& r : binRuns) {
            int at = 0;
            const float m = largestPower(out + 2 * r.first, weights.data() + 2 * r.first,
                                         r.second - r.first, &at);
            if (m > row.stat) {
                row.stat = m;
                const int bin = r.first + at;
                row.freq = (bin >= kFftSize / 2 ? bin - kFftSize : bin) * binHz;
            }
        }
        row.stat /= c.noise * energy;
        // Keep the best `keep` carriers, one cell per carrier.
        auto same = std::find_if(best.begin(), best.end(), [&](const Cell& b) {
            return std::abs(b.freq - row.freq) < kSameCarrierHz;
        });
        if (same != best.end()) {
            if (row.stat > same->stat)
                *same = row;
        } else if (best.size() < keep) {
            best.push_back(row);
        } else {
            auto weakest =
                std::min_element(best.begin(), best.end(),
                                 [](const Cell& x, const Cell& y) { return x.stat < y.stat; });
            if (row.stat > weakest->stat)
                *weakest = row;
        }
    }
    std::sort(best.begin(), best.end(),
              [](const Cell& x, const Cell& y) { return x.stat > y.stat; });
}

double KeyingSearch::correlate(const Context& c, double offset, double freq) const {
    const SlotAudio& a = *c.audio;
    const float* raw = reinterpret_cast<const float*>(a.samples);
    const double zero = a.keyingZero + offset * kRate;
    long first = std::max<long>(a.validFrom, long(std::ceil(zero - kLead * kRate)));
    const long last =
        std::min<long>(a.validTo, long(std::floor(zero + KeyingTemplate::kEnd * kRate)) + 1);
    // Consecutive samples are 8 template steps apart, at one fixed
    // interpolation weight.
    const std::vector<float>& v = c.tmpl->values();
    const double x0 =
        ((double(first) - zero) / kRate - c.tmpl->firstTime()) / KeyingTemplate::kStep;
    const int stride = int(std::lround(1.0 / (kRate * KeyingTemplate::kStep)));
    long i = long(std::floor(x0));
    const float w = float(x0 - double(i));
    while (i < 0 && first < last) {
        ++first;
        i += stride;
    }
    // exp(-i 2 pi f t) stepped sample by sample.
    const double t0 = (double(first) - zero) / kRate;
    double rotRe = std::cos(2.0 * kPi * freq * t0), rotIm = -std::sin(2.0 * kPi * freq * t0);
    const double stepRe = std::cos(2.0 * kPi * freq / kRate),
                 stepIm = -std::sin(2.0 * kPi * freq / kRate);
    double zRe = 0.0, zIm = 0.0, energy = 0.0;
    const long tableEnd = long(v.size()) - 1;
    for (long k = first; k < last && i < tableEnd; ++k, i += stride) {
        const float p = v[static_cast<std::size_t>(i)] +
                        w * (v[static_cast<std::size_t>(i + 1)] - v[static_cast<std::size_t>(i)]);
        const double sr = double(raw[2 * k]) * p, si = double(raw[2 * k + 1]) * p;
        zRe += sr * rotRe - si * rotIm;
        zIm += sr * rotIm + si * rotRe;
        energy += double(p) * p;
        const double r = rotRe * stepRe - rotIm * stepIm;
        rotIm = rotRe * stepIm + rotIm * stepRe;
        rotRe = r;
    }
    if (energy <= 0.0)
        return 0.0;
    return (zRe * zRe + zIm * zIm) / (c.noise * noiseShape(freq) * energy);
}

KeyingSearch::Cell KeyingSearch::refine(const Context& c, const Cell& start,
                                        const SearchArea& area) const {
    // Vertex of the parabola through (-h, ym), (0, y0), (h, yp), within +-h.
    auto vertex = [](double ym, double y0, double yp, double h) {
        const double den = ym - 2.0 * y0 + yp;
        if (den >= 0.0)
            return ym > yp ? -h : (yp > ym ? h : 0.0);
        return std::clamp(0.5 * h * (ym - yp) / den, -h, h);
    };
    // Offset: the grid point lies within half a grid step of the peak, which
    // is sharp (the callsign's 54 ms elements): parabolas over narrowing
    // spans, each moving at most its own span.
    double offset = start.offset;
    double y0 = correlate(c, offset, start.freq);
    for (double h : {0.5 * kOffsetStep / kRate, 0.008}) {
        const double ym = correlate(c, offset - h, start.freq);
        const double yp = correlate(c, offset + h, start.freq);
        offset = std::clamp(offset + vertex(ym, y0, yp, h), area.offsetMin, area.offsetMax);
        y0 = correlate(c, offset, start.freq);
    }
    // Carrier: within half a bin of the grid.
    const double h2 = 0.5 * kRate / kFftSize;
    const double fm = correlate(c, offset, start.freq - h2);
    const double fp = correlate(c, offset, start.freq + h2);
    const double freq = std::clamp(start.freq + vertex(fm, y0, fp, h2), area.freqMin, area.freqMax);
    // Offset again, finer, for the clock check.
    const double h3 = 0.003;
    const double o0 = correlate(c, offset, freq);
    const double om = correlate(c, offset - h3, freq);
    const double op = correlate(c, offset + h3, freq);
    offset = std::clamp(offset + vertex(om, o0, op, h3), area.offsetMin, area.offsetMax);
    return Cell{offset, freq, correlate(c, offset, freq)};
}

bool KeyingSearch::steadyCarrier(const Context& c, const Cell& cell) const {
    // The carrier at the find, window by window (Hann windows of
    // kSteadyWindow samples): where the pattern keys the 100 W dash ("on"),
    // and where it keeps the key up or keys the 1 W and 0.1 W dashes
    // ("quiet", at most a hundredth of the power on). A beacon leaves the
    // quiet windows to the noise; a carrier without the keying (steady,
    // starting or stopping mid-slot, or what is left of one taken out) puts
    // about as much in them as in the on ones.
    const SlotAudio& a = *c.audio;
    const double zero = a.keyingZero + cell.offset * kRate;
    static const std::array<double, kSteadyWindow> window = [] {
        std::array<double, kSteadyWindow> w{};
        for (int n = 0; n < kSteadyWindow; ++n)
            w[static_cast<std::size_t>(n)] =
                0.5 - 0.5 * std::cos(2.0 * kPi * (n + 0.5) / kSteadyWindow);
        return w;
    }();
    double sum2 = 0.0;
    for (double w : window)
        sum2 += w * w;
    const double noise = c.noise * noiseShape(cell.freq) * sum2; // of |z|^2 in a window
    const KeyingTemplate& t = *c.tmpl;
    auto inside = [](double x, double from, double to) {
        return x >= from + kSteadyEdge && x <= to - kSteadyEdge;
    };
    // 1: on, 2: quiet, 0: neither.
    auto kind = [&](double x) {
        if (inside(x, t.dashStart(0), t.dashEnd(0)))
            return 1;
        if (x < -kSteadyBefore || x > t.dashEnd(3) + kSteadyAfter)
            return 0;
        if (t.keyUp(x, kKeyUpGuard) || inside(x, t.dashStart(2), t.dashEnd(2)) ||
            inside(x, t.dashStart(3), t.dashEnd(3)))
            return 2;
        return 0;
    };
    const long first = std::max<long>(a.validFrom, long(std::ceil(zero - kSteadyBefore * kRate)));
    const long last = std::min<long>(
        a.validTo, long(std::floor(zero + (t.dashEnd(3) + kSteadyAfter) * kRate)) + 1);
    double onPower = 0.0, quietPower = 0.0;
    int onCount = 0, quietCount = 0;
    const std::complex<double> step = std::polar(1.0, -2.0 * kPi * cell.freq / kRate);
    long k = first;
    while (k + kSteadyWindow <= last) {
        // A window whose samples are all of one kind; else on by one sample.
        const int what = kind((double(k) - zero) / kRate);
        bool whole = what != 0;
        for (int n = 1; whole && n < kSteadyWindow; ++n)
            whole = kind((double(k + n) - zero) / kRate) == what;
        if (!whole) {
            ++k;
            continue;
        }
        std::complex<double> z = 0.0;
        std::complex<double> rot = std::polar(1.0, -2.0 * kPi * cell.freq * double(k) / kRate);
        for (int n = 0; n < kSteadyWindow; ++n, rot *= step)
            z += std::complex<double>(a.samples[k + n]) * rot * window[static_cast<std::size_t>(n)];
        if (what == 1) {
            onPower += std::norm(z);
            ++onCount;
        } else {
            quietPower += std::norm(z);
            ++quietCount;
        }
        k += kSteadyWindow;
    }
    if (quietCount < kSteadyQuietWindows || onCount == 0)
        return false;
    // Noise alone: quietPower / noise is a sum of quietCount exponential
    // values; passing mean + 4 standard deviations + 4 is rare.
    const double m = double(quietCount);
    if (quietPower / noise < m + 4.0 * std::sqrt(m) + 4.0)
        return false;
    const double quietExcess = quietPower / m - noise;
    const double onExcess = onPower / double(onCount) - noise;
    return quietExcess >= kSteadyShare * kSteadyShare * onExcess;
}

void KeyingSearch::measure(const Context& c, const Cell& cell, KeyingFind& out) const {
    const SlotAudio& a = *c.audio;
    const double zero = a.keyingZero + cell.offset * kRate;
    // Noise where the pattern keeps the key up: the median of its power over
    // runs of kNoiseRun samples, so that what else is keyed there (the
    // neighbouring slots' beacons, when this one keys early or late) does not
    // count as noise.
    std::vector<double> runs;
    {
        const long first =
            std::max<long>(a.validFrom, long(std::ceil(zero - kNoiseBefore * kRate)));
        const long last =
            std::min<long>(a.validTo, long(std::floor(zero + kNoiseUntil * kRate)) + 1);
        double power = 0.0;
        int count = 0;
        for (long k = first; k < last; ++k) {
            const double t = (double(k) - zero) / kRate;
            if (!c.tmpl->keyUp(t, kKeyUpGuard))
                continue;
            power += std::norm(std::complex<double>(a.samples[k]));
            if (++count == kNoiseRun) {
                runs.push_back(power / kNoiseRun);
                power = 0.0;
                count = 0;
            }
        }
    }
    // Too few quiet samples (audio cut short): the search's noise level.
    double noise = c.noise;
    if (runs.size() >= kNoiseRunsNeeded) {
        auto mid = runs.begin() + long(runs.size() / 2);
        std::nth_element(runs.begin(), mid, runs.end());
        noise = *mid / kNoiseRunMedian / BasebandConverter::noiseBandwidth();
    }

    std::array<std::complex<double>, KeyingTemplate::kParts> z{};
    std::array<double, KeyingTemplate::kParts> energy{};
    const long first = std::max<long>(a.validFrom, long(std::ceil(zero - kLead * kRate)));
    const long last =
        std::min<long>(a.validTo, long(std::floor(zero + KeyingTemplate::kEnd * kRate)) + 1);
    if (last > first) {
        const double t0 = (double(first) - zero) / kRate;
        std::complex<double> rot = std::polar(1.0, -2.0 * kPi * cell.freq * t0);
        const std::complex<double> step = std::polar(1.0, -2.0 * kPi * cell.freq / kRate);
        for (long k = first; k < last; ++k, rot *= step) {
            const double t = (double(k) - zero) / kRate;
            const double p = c.tmpl->at(t);
            if (p == 0.0)
                continue;
            const std::size_t part = static_cast<std::size_t>(c.tmpl->partAt(t));
            z[part] += std::complex<double>(a.samples[k]) * rot * p;
            energy[part] += p * p;
        }
    }
    for (int q = 0; q < KeyingTemplate::kParts; ++q) {
        const std::size_t i = static_cast<std::size_t>(q);
        if (energy[i] <= 0.0) {
            out.snrDb[i] = std::numeric_limits<double>::quiet_NaN();
            out.partStatistic[i] = 0.0;
            continue;
        }
        out.partStatistic[i] = std::norm(z[i]) / (noise * noiseShape(cell.freq) * energy[i]);
        // Power of the 100 W carrier as this part shows it, then of the part.
        const double full =
            (std::norm(z[i]) - noise * noiseShape(cell.freq) * energy[i]) / (energy[i] * energy[i]);
        const double amp = c.tmpl->partAmplitude(q);
        out.snrDb[i] = snr2500Db(full * amp * amp, noise, cell.freq);
    }
    out.heard[0] = out.partStatistic[1] > 1.0;
    for (int d = 1; d < 4; ++d)
        out.heard[static_cast<std::size_t>(d)] =
            out.partStatistic[static_cast<std::size_t>(d + 1)] > kDashHeardStatistic;
}

double KeyingSearch::noiseLevel(const SlotAudio& audio) {
    // From the spectrum of 8.192 s of the slot (Hann window): the median over
    // the bins within +-55 Hz of |X|^2 / G(f)^2 is ln 2 times the pass-band
    // level times the window's energy, whatever a few narrow carriers (a
    // steady one, the beacon itself unless it is strong) put in their bins.
    static const std::vector<double> hann = [] {
        std::vector<double> w(kFftSize);
        for (int n = 0; n < kFftSize; ++n)
            w[static_cast<std::size_t>(n)] = 0.5 - 0.5 * std::cos(2.0 * kPi * (n + 0.5) / kFftSize);
        return w;
    }();
    long first = long(std::floor(audio.keyingZero - 0.5 * kRate));
    first = std::min<long>(first, long(audio.validTo) - kFftSize);
    first = std::max<long>(first, audio.validFrom);
    float* in = reinterpret_cast<float*>(fft_->in);
    double energy = 0.0;
    for (int n = 0; n < kFftSize; ++n) {
        const long k = first + n;
        if (k >= audio.validTo) {
            in[2 * n] = in[2 * n + 1] = 0.0f;
            continue;
        }
        const double w = hann[static_cast<std::size_t>(n)];
        in[2 * n] = float(audio.samples[k].real() * w);
        in[2 * n + 1] = float(audio.samples[k].imag() * w);
        energy += w * w;
    }
    if (energy < 0.25 * kFftSize * 0.375) // under a quarter of the window
        return 0.0;
    fftwf_execute(fft_->plan);
    const float* out = reinterpret_cast<const float*>(fft_->out);
    const std::vector<float>& weights = binWeights();
    scratch_.clear();
    const int reach = int(55.0 * kFftSize / kRate);
    for (int bin = -reach; bin <= reach; ++bin) {
        const int i = bin < 0 ? bin + kFftSize : bin;
        scratch_.push_back((out[2 * i] * out[2 * i] + out[2 * i + 1] * out[2 * i + 1]) *
                           weights[static_cast<std::size_t>(2 * i)]);
    }
    auto mid = scratch_.begin() + long(scratch_.size() / 2);
    std::nth_element(scratch_.begin(), mid, scratch_.end());
    return double(*mid) / std::log(2.0) / energy;
}

void KeyingSearch::removeSteadyCarrier(SlotAudio& audio, double freq) {
    // Over every sample there is: the carrier's frequency to about a
    // thousandth of a hertz by the largest plain DFT value near it (so that
    // what is left after the subtraction stays some 30 dB down), then its
    // amplitude and phase, subtracted.
    const long first = audio.validFrom, last = audio.validTo;
    auto dft = [&](double f) {
        std::complex<double> z = 0.0, rot = 1.0;
        const std::complex<double> step = std::polar(1.0, -2.0 * kPi * f / kRate);
        for (long k = first; k < last; ++k, rot *= step)
            z += std::complex<double>(audio.samples[k]) * rot;
        return z;
    };
    // Vertex of the parabola through the magnitudes at best - h, best, best + h,
    // narrowing h: the peak of a tone over the 12 s is about 0.08 Hz wide.
    double best = freq;
    for (double h : {0.03, 0.01, 0.003, 0.001}) {
        const double ym = std::abs(dft(best - h)), y0 = std::abs(dft(best)),
                     yp = std::abs(dft(best + h));
        const double den = ym - 2.0 * y0 + yp;
        if (den < 0.0)
            best += std::clamp(0.5 * h * (ym - yp) / den, -h, h);
        else
            best += (yp > ym ? h : -h);
    }
    const std::complex<double> amplitude = dft(best) / double(std::max<long>(last - first, 1));
    std::complex<float>* samples = cleaned_.data();
    const std::complex<double> step = std::polar(1.0, 2.0 * kPi * best / kRate);
    std::complex<double> rot = amplitude;
    for (long k = first; k < last; ++k, rot *= step)
        samples[k] -= std::complex<float>(rot);
}

KeyingFind KeyingSearch::find(const SlotAudio& original, int beacon, const SearchArea& full,
                              const SearchArea* narrow) {
    KeyingFind result;
    const KeyingTemplate& tmpl = KeyingTemplate::of(beacon);
    SlotAudio audio = original;
    // The noise is never taken as lower than the audio's own dynamic range
    // allows (a noiseless tone: the rounding of its samples), so that what a
    // carrier leaves behind once taken out is not taken for a signal.
    double power = 0.0;
    for (int k = audio.validFrom; k < audio.validTo; ++k)
        power += std::norm(std::complex<double>(audio.samples[k]));
    const double floor = audio.validTo > audio.validFrom
                             ? kDynamicRange * power / (audio.validTo - audio.validFrom)
                             : 0.0;
    Context c{&audio, &tmpl, std::max(noiseLevel(audio), floor), 0.0, threshold(full)};
    if (!(c.noise > 0.0))
        return result;
    result.noiseLevel = c.noise;
    // Template samples: sample 0 sits kLead before the keying, on the grid
    // of the baseband samples.
    const double start = audio.keyingZero - kLead * kRate;
    c.phase = start - std::floor(start);
    runs_.clear();
    patternEnergy_ = 0.0;
    pattern2_.assign(2 * kFftSize, 0.0f);
    for (int n = 0; n < kFftSize; ++n) {
        float p = float(tmpl.smoothedAt(-kLead + (n - c.phase) / kRate));
        // The filters' tails far from the key-down parts add nothing.
        if (std::abs(p) < 1e-4f)
            p = 0.0f;
        pattern_[static_cast<std::size_t>(n)] = p;
        pattern2_[static_cast<std::size_t>(2 * n)] = p;
        pattern2_[static_cast<std::size_t>(2 * n + 1)] = p;
        patternEnergy_ += double(p) * p;
        if (p != 0.0f) {
            if (!runs_.empty() && runs_.back().second == n)
                runs_.back().second = n + 1;
            else
                runs_.push_back({n, n + 1});
        }
    }

    auto accept = [&](const Cell& cell, bool viaNarrow) {
        result.found = true;
        result.narrow = viaNarrow;
        result.statistic = cell.stat;
        result.offsetS = cell.offset;
        result.freqHz = cell.freq;
        measure(c, cell, result);
    };
    // Carriers that pass a threshold but are steady, by their frequency; and
    // those taken out in earlier rounds, near which what is left of them
    // (the subtraction is not exact, and a carrier that starts or stops in
    // the stretch leaves a step) is no beacon either.
    std::vector<double> steady, takenOut;
    auto nearTakenOut = [&](double freq) {
        return std::any_of(takenOut.begin(), takenOut.end(),
                           [&](double f) { return std::abs(freq - f) < kTakenOutHz; });
    };
    // The best keyed cell of an area that passes its threshold (stat -1: none).
    auto tryCandidates = [&](const std::vector<Cell>& cells, const SearchArea& area, double limit,
                             bool viaNarrow) {
        Cell best{0.0, 0.0, -1.0};
        double& seen = viaNarrow ? result.bestNarrowStatistic : result.bestStatistic;
        if (!cells.empty())
            seen = std::max(seen, cells.front().stat);
        for (const Cell& coarseCell : cells) {
            if (coarseCell.stat < kRefineShare * limit)
                break;
            const Cell cell = refine(c, coarseCell, area);
            seen = std::max(seen, cell.stat);
            if (cell.stat < limit || cell.stat <= best.stat)
                continue;
            if (nearTakenOut(cell.freq))
                continue;
            if (steadyCarrier(c, cell))
                steady.push_back(cell.freq);
            else
                best = cell;
        }
        if (best.stat < limit)
            best.stat = -1.0;
        return best;
    };

    // A steady carrier (a spur, a station that never stops) hides what lies
    // near it under its own sidelobes: it is taken out of the audio and the
    // search run again, for at most kSteadyCarriers of them.
    for (int round = 0; round <= kSteadyCarriers; ++round) {
        // The whole window is always searched, so that the narrow window only
        // adds what its lower threshold lets through: a find there counts
        // when the whole window has none as strong (a beacon off the others'
        // offsets would otherwise lose to its own sidelobes in the narrow
        // window).
        std::vector<Cell> cells;
        Cell narrowBest{0.0, 0.0, -1.0};
        if (narrow) {
            coarse(c, narrow->offsetMin, narrow->offsetMax, *narrow, cells, 2);
            narrowBest = tryCandidates(cells, *narrow, threshold(*narrow), true);
            cells.clear();
        }
        coarse(c, full.offsetMin, full.offsetMax, full, cells, kCandidates);
        const Cell fullBest = tryCandidates(cells, full, c.fullThreshold, false);
        if (fullBest.stat >= 0.0 && fullBest.stat >= narrowBest.stat) {
            accept(fullBest, false);
            break;
        }
        if (narrowBest.stat >= 0.0) {
            accept(narrowBest, true);
            break;
        }
        if (steady.empty() || round == kSteadyCarriers)
            break;
        if (audio.samples != cleaned_.data()) {
            cleaned_.assign(original.samples, original.samples + original.count);
            audio.samples = cleaned_.data();
        }
        for (double f : steady)
            removeSteadyCarrier(audio, f);
        takenOut.insert(takenOut.end(), steady.begin(), steady.end());
        steady.clear();
        c.noise = std::max(noiseLevel(audio), floor);
        if (!(c.noise > 0.0))
            break;
    }
    return result;
}

} // namespace beacons
