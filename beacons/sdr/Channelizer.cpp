#include "Channelizer.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numeric>
#include <stdexcept>

namespace beacons {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kBinHz = 250.0; // first stage's bin spacing
constexpr int kBins = 64;        // bins per channel: 16000 Hz
constexpr double kMidRateHz = kBinHz * kBins;
constexpr double kStopDb = 70.0;
constexpr double kFirstPassHz = 2500.0;
constexpr double kFirstStopHz = 7500.0;
constexpr double kSecondPassHz = 1800.0;
constexpr double kSecondStopHz = 2200.0;
// The channel's pass band is centred on audio 2000 Hz.
constexpr double kChannelMidHz = 2000.0;
constexpr double kUsableSpan = 0.9;

// The FFTW planner is one for the whole program.
std::mutex& plannerMutex() {
    static std::mutex m;
    return m;
}

double besselI0(double x) {
    double sum = 1.0;
    double term = 1.0;
    const double q = x * x / 4.0;
    for (int k = 1; k < 500; ++k) {
        term *= q / (double(k) * k);
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

// Kaiser-windowed sinc low-pass at rate, -6 dB midway between pass and stop,
// odd length, unity gain at 0 Hz.
std::vector<double> lowPass(double rate, double passHz, double stopHz) {
    const double beta = 0.1102 * (kStopDb - 8.7);
    const double width = (stopHz - passHz) / rate;
    int length = int(std::ceil((kStopDb - 7.95) / (14.36 * width))) + 1;
    length |= 1;
    const double fc = (passHz + stopHz) / 2.0 / rate;
    const double mid = (length - 1) / 2.0;
    const double i0 = besselI0(beta);
    std::vector<double> h(std::size_t(length), 0.0);
    double sum = 0.0;
    for (int i = 0; i < length; ++i) {
        const double t = i - mid;
        const double x = 2.0 * fc * t;
        const double sinc = std::abs(x) < 1e-12 ? 1.0 : std::sin(kPi * x) / (kPi * x);
        const double r = 2.0 * i / (length - 1) - 1.0;
        const double w = besselI0(beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / i0;
        h[std::size_t(i)] = sinc * w;
        sum += h[std::size_t(i)];
    }
    for (double& v : h)
        v /= sum;
    return h;
}

// Channel's first-stage bin: the one nearest the middle of its pass band.
long long centreBin(double centreHz, double carrierHz, int audioCentreHz) {
    const double mid = carrierHz - audioCentreHz + kChannelMidHz;
    return std::llround((mid - centreHz) / kBinHz);
}

} // namespace

struct Channelizer::Bank {
    std::size_t n = 0;       // FFT size
    std::size_t overlap = 0; // input kept from the previous block
    std::size_t step = 0;    // new input per block: n - overlap
    std::size_t kept = 0;    // first-stage outputs per block: step * kBins / n
    fftwf_complex* in = nullptr;
    fftwf_complex* spectrum = nullptr;
    fftwf_plan forward = nullptr;
    std::size_t fill = 0;                     // samples in `in`, the overlap included
    long long blocks = 0;                     // blocks transformed
    std::vector<std::complex<float>> weights; // kBins, first stage, 1/n included
    std::vector<float> taps;                  // second stage
    double delaySeconds = 0.0;

    struct Channel {
        long long bin = 0;
        double shiftHz = 0.0; // what the middle of the pass band lies above the bin
        fftwf_complex* bins = nullptr;
        fftwf_complex* out = nullptr;
        fftwf_plan inverse = nullptr;
        std::vector<std::complex<float>> history; // second stage's input
        double phase = 0.0;                       // mixer, cycles
        long long audioCount = 0;                 // audio samples computed
        long long toDrop = 0;                     // filters' delay, audio samples
    };
    std::vector<Channel> channels;

    ~Bank() {
        std::lock_guard<std::mutex> lock(plannerMutex());
        for (Channel& c : channels) {
            if (c.inverse)
                fftwf_destroy_plan(c.inverse);
            fftwf_free(c.bins);
            fftwf_free(c.out);
        }
        if (forward)
            fftwf_destroy_plan(forward);
        fftwf_free(in);
        fftwf_free(spectrum);
    }
};

void Channelizer::shareThePlanner() {
    static std::once_flag once;
    std::call_once(once, [] { fftwf_make_planner_thread_safe(); });
}

bool Channelizer::rateSupported(double rateHz) {
    return rateHz >= 2 * kMidRateHz && std::floor(rateHz / kBinHz) * kBinHz == rateHz &&
           rateHz <= 1e9;
}

bool Channelizer::covers(double rateHz, double centreHz, double carrierHz, int audioCentreHz) {
    if (!rateSupported(rateHz))
        return false;
    const double offset = std::abs(double(centreBin(centreHz, carrierHz, audioCentreHz)) * kBinHz);
    return offset + kMidRateHz / 2 <= kUsableSpan * rateHz / 2;
}

Channelizer::Channelizer(double rateHz, double centreHz, const std::vector<double>& carriersHz,
                         int audioCentreHz)
    : d_(std::make_unique<Bank>()), rate_(rateHz), centre_(centreHz) {
    if (!rateSupported(rateHz))
        throw std::invalid_argument("sample rate not a whole multiple of 250 Hz");
    Bank& b = *d_;
    b.n = std::size_t(std::llround(rateHz / kBinHz));
    const std::vector<double> first = lowPass(rateHz, kFirstPassHz, kFirstStopHz);
    // The new input per block is a whole number of first-stage outputs.
    const std::size_t grain = b.n / std::gcd(b.n, std::size_t(kBins));
    const std::size_t most = b.n - (first.size() - 1);
    b.step = most / grain * grain;
    b.overlap = b.n - b.step;
    b.kept = b.step * kBins / b.n;
    // The filter's response in the bins a channel takes, 1/n for the
    // transforms' scaling.
    b.weights.resize(kBins);
    for (int m = 0; m < kBins; ++m) {
        const int k = m < kBins / 2 ? m : m - kBins;
        std::complex<double> sum = 0.0;
        const double w = -2.0 * kPi * k / double(b.n);
        for (std::size_t i = 0; i < first.size(); ++i)
            sum += first[i] * std::polar(1.0, w * double(i));
        b.weights[std::size_t(m)] = std::complex<float>(sum / double(b.n));
    }
    const std::vector<double> second = lowPass(kMidRateHz, kSecondPassHz, kSecondStopHz);
    b.taps.assign(second.begin(), second.end());
    b.delaySeconds =
        double(first.size() - 1) / 2.0 / rateHz + double(second.size() - 1) / 2.0 / kMidRateHz;
    const long long drop = std::llround(b.delaySeconds * kAudioRateHz);

    shareThePlanner();
    std::lock_guard<std::mutex> lock(plannerMutex());
    b.in = fftwf_alloc_complex(b.n);
    b.spectrum = fftwf_alloc_complex(b.n);
    b.forward = fftwf_plan_dft_1d(int(b.n), b.in, b.spectrum, FFTW_FORWARD, FFTW_MEASURE);
    std::fill(reinterpret_cast<float*>(b.in), reinterpret_cast<float*>(b.in + b.n), 0.0f);
    b.fill = b.overlap;
    for (double carrier : carriersHz) {
        if (!covers(rateHz, centreHz, carrier, audioCentreHz))
            throw std::invalid_argument("a carrier lies outside the span");
        Bank::Channel c;
        c.bin = centreBin(centreHz, carrier, audioCentreHz);
        c.shiftHz = (carrier - audioCentreHz + kChannelMidHz) - (centreHz + double(c.bin) * kBinHz);
        c.bins = fftwf_alloc_complex(kBins);
        c.out = fftwf_alloc_complex(kBins);
        c.inverse = fftwf_plan_dft_1d(kBins, c.bins, c.out, FFTW_BACKWARD, FFTW_MEASURE);
        c.history.assign(b.taps.size() - 1, {});
        c.toDrop = drop;
        b.channels.push_back(c);
    }
}

Channelizer::~Channelizer() = default;

std::size_t Channelizer::channelCount() const {
    return d_->channels.size();
}
std::size_t Channelizer::blockSamples() const {
    return d_->step;
}
std::size_t Channelizer::fftSize() const {
    return d_->n;
}

template <typename T>
void Channelizer::feedAny(const T* iq, std::size_t count, float scale,
                          std::vector<std::vector<float>>& audio) {
    Bank& b = *d_;
    audio.resize(b.channels.size());
    while (count > 0) {
        const std::size_t take = std::min(count, b.n - b.fill);
        float* to = reinterpret_cast<float*>(b.in + b.fill);
        for (std::size_t i = 0; i < 2 * take; ++i)
            to[i] = float(iq[i]) * scale;
        iq += 2 * take;
        count -= take;
        b.fill += take;
        if (b.fill == b.n)
            transform(audio);
    }
}

void Channelizer::feed(const std::complex<float>* iq, std::size_t count,
                       std::vector<std::vector<float>>& audio) {
    feedAny(reinterpret_cast<const float*>(iq), count, 1.0f, audio);
}

void Channelizer::feedCs16(const std::int16_t* iq, std::size_t count,
                           std::vector<std::vector<float>>& audio) {
    feedAny(iq, count, 1.0f / 32768.0f, audio);
}

void Channelizer::feedCs8(const std::int8_t* iq, std::size_t count,
                          std::vector<std::vector<float>>& audio) {
    feedAny(iq, count, 1.0f / 128.0f, audio);
}

void Channelizer::transform(std::vector<std::vector<float>>& audio) {
    Bank& b = *d_;
    fftwf_execute(b.forward);
    const auto* spectrum = reinterpret_cast<const std::complex<float>*>(b.spectrum);
    const long long n = static_cast<long long>(b.n);
    const std::size_t taps = b.taps.size();
    for (std::size_t ci = 0; ci < b.channels.size(); ++ci) {
        Bank::Channel& c = b.channels[ci];
        auto* bins = reinterpret_cast<std::complex<float>*>(c.bins);
        for (int m = 0; m < kBins; ++m) {
            const long long k = m < kBins / 2 ? m : m - kBins;
            const long long at = ((c.bin + k) % n + n) % n;
            bins[m] = spectrum[at] * b.weights[std::size_t(m)];
        }
        fftwf_execute(c.inverse);
        const auto* out = reinterpret_cast<const std::complex<float>*>(c.out);
        // The bin shift is a mixer that restarts with each block: turned into
        // one running from the first sample.
        const long long turn =
            (c.bin % n + n) % n * (b.blocks * static_cast<long long>(b.step) % n) % n;
        const std::complex<double> blockPhase =
            std::polar(1.0, -2.0 * kPi * double(turn) / double(n));
        // Second stage on the kept samples, after those still held.
        std::vector<std::complex<float>>& h = c.history;
        const std::size_t held = h.size();
        h.resize(held + b.kept);
        const double step = -c.shiftHz / kMidRateHz;
        for (std::size_t j = 0; j < b.kept; ++j) {
            const std::complex<double> mix = blockPhase * std::polar(1.0, 2.0 * kPi * c.phase);
            h[held + j] = std::complex<float>(std::complex<double>(out[kBins - b.kept + j]) * mix);
            c.phase += step;
            c.phase -= std::floor(c.phase);
        }
        std::vector<float>& to = audio[ci];
        // Outputs at even first-stage sample counts; the newest input of
        // output i is history index i + taps - 1.
        std::size_t i = 0;
        for (; i + taps - 1 < h.size(); i += 2) {
            std::complex<float> acc = 0.0f;
            const std::complex<float>* x = h.data() + i;
            for (std::size_t t = 0; t < taps; ++t)
                acc += x[t] * b.taps[t];
            // Shift by +2000 Hz at 8000 Hz (j^n) and take the real part.
            float v = 0.0f;
            switch (c.audioCount & 3) {
            case 0:
                v = acc.real();
                break;
            case 1:
                v = -acc.imag();
                break;
            case 2:
                v = -acc.real();
                break;
            default:
                v = acc.imag();
                break;
            }
            ++c.audioCount;
            if (c.toDrop > 0)
                --c.toDrop;
            else
                to.push_back(v);
        }
        h.erase(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(i));
    }
    ++b.blocks;
    // The overlap for the next block.
    std::memmove(b.in, b.in + b.step, b.overlap * sizeof(fftwf_complex));
    b.fill = b.overlap;
}

} // namespace beacons
