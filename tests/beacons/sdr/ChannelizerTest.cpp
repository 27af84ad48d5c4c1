// The channelizer through the real FFTW transforms: where a carrier sounds,
// its level, the noise it keeps, the sideband it rejects, which bands a span
// covers and when the audio lies.
#include "Channelizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

using beacons::Channelizer;

namespace {

constexpr double kPi = 3.14159265358979323846;
const double kCarriers[5] = {14.100e6, 18.110e6, 21.150e6, 24.930e6, 28.200e6};

struct Tone {
    double hz;        // RF
    double amplitude; // complex amplitude
    double startSeconds = 0.0;
};

// seconds of I/Q at rate around centre: the tones plus complex white noise of
// power noise (both components together).
std::vector<std::complex<float>> iq(double rate, double centre, double seconds,
                                    const std::vector<Tone>& tones, double noise = 0.0,
                                    unsigned seed = 1) {
    const std::size_t count = std::size_t(std::llround(rate * seconds));
    std::vector<std::complex<float>> out(count);
    std::mt19937 random(seed);
    std::normal_distribution<float> gauss(0.0f, float(std::sqrt(noise / 2.0)));
    if (noise > 0.0)
        for (auto& v : out)
            v = {gauss(random), gauss(random)};
    for (const Tone& t : tones) {
        const std::size_t from = std::size_t(std::llround(t.startSeconds * rate));
        const std::complex<double> turn = std::polar(1.0, 2.0 * kPi * (t.hz - centre) / rate);
        std::complex<double> p =
            std::polar(t.amplitude, 2.0 * kPi * (t.hz - centre) / rate * double(from));
        for (std::size_t i = from; i < count; ++i) {
            out[i] += std::complex<float>(p);
            p *= turn;
            if ((i & 1023) == 0)
                p *= t.amplitude / std::abs(p);
        }
    }
    return out;
}

std::vector<std::vector<float>>
channelize(Channelizer& c, const std::vector<std::complex<float>>& in, std::size_t chunk = 100000) {
    std::vector<std::vector<float>> audio;
    for (std::size_t at = 0; at < in.size(); at += chunk)
        c.feed(in.data() + at, std::min(chunk, in.size() - at), audio);
    return audio;
}

// Amplitude of the sine at hz in audio[from, from + count).
double amplitudeAt(const std::vector<float>& audio, double hz, std::size_t from,
                   std::size_t count) {
    std::complex<double> sum = 0.0;
    for (std::size_t i = 0; i < count; ++i)
        sum += double(audio[from + i]) * std::polar(1.0, -2.0 * kPi * hz * double(i) / 8000.0);
    return 2.0 * std::abs(sum) / double(count);
}

double dB(double ratio) {
    return 20.0 * std::log10(ratio);
}

} // namespace

TEST(Channelizer, CarrierSoundsAtTheAudioCentrePlusItsOffsetAtItsLevel) {
    struct Case {
        double rate;
        double centre;
        int band;
        int audioCentre;
        double offsetHz; // of the tone from the beacon frequency
        double amplitude;
    };
    const Case cases[] = {
        {2.4e6, 14.0e6, 0, 800, 0.0, 0.5},       {2.4e6, 14.0e6, 0, 800, 137.5, 0.1},
        {2.048e6, 18.5e6, 1, 500, -212.0, 0.25}, {2e6, 21.0e6, 2, 1000, 1234.0, 0.01},
        {3.2e6, 25.5e6, 3, 300, 45.3, 0.3},      {2.5e6, 29.0e6, 4, 800, -450.0, 0.05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.rate << " Hz around " << c.centre << ", band " << c.band << ", +"
                     << c.offsetHz << " Hz, centre " << c.audioCentre);
        Channelizer ch(c.rate, c.centre, {kCarriers[c.band]}, c.audioCentre);
        const auto audio = channelize(
            ch, iq(c.rate, c.centre, 1.2, {{kCarriers[c.band] + c.offsetHz, c.amplitude}}));
        ASSERT_EQ(audio.size(), 1u);
        ASSERT_GE(audio[0].size(), 9000u);
        const double heard = amplitudeAt(audio[0], c.audioCentre + c.offsetHz, 1000, 8000);
        EXPECT_NEAR(dB(heard / c.amplitude), 0.0, 0.2);
        // 2 Hz away (a null of the 1 s window) the sine is gone: it is where
        // it should be, not near it.
        EXPECT_LT(amplitudeAt(audio[0], c.audioCentre + c.offsetHz + 2, 1000, 8000),
                  0.01 * c.amplitude);
    }
}

TEST(Channelizer, AllFiveBandsFromOneSpanEachHearsOnlyItsOwn) {
    const double rate = 16e6;
    const double centre = 21.15e6;
    std::vector<double> carriers(std::begin(kCarriers), std::end(kCarriers));
    const double offsets[5] = {10.0, -20.0, 30.0, -40.0, 50.0};
    const double amplitudes[5] = {0.1, 0.02, 0.3, 0.05, 0.2};
    std::vector<Tone> tones;
    for (int b = 0; b < 5; ++b)
        tones.push_back({carriers[std::size_t(b)] + offsets[b], amplitudes[b]});
    Channelizer ch(rate, centre, carriers, 800);
    const auto audio = channelize(ch, iq(rate, centre, 0.5, tones), 1u << 20);
    ASSERT_EQ(audio.size(), 5u);
    for (int b = 0; b < 5; ++b) {
        SCOPED_TRACE(b);
        ASSERT_GE(audio[std::size_t(b)].size(), 3000u);
        EXPECT_NEAR(
            dB(amplitudeAt(audio[std::size_t(b)], 800 + offsets[b], 500, 2400) / amplitudes[b]),
            0.0, 0.2);
        for (int o = 0; o < 5; ++o)
            if (o != b)
                EXPECT_LT(amplitudeAt(audio[std::size_t(b)], 800 + offsets[o], 500, 2400),
                          1e-3 * amplitudes[b]);
    }
}

TEST(Channelizer, KeepsTheNoiseDensityAndRejectsTheLowerSideband) {
    const double rate = 2e6;
    const double centre = 14.3e6;
    const double noise = 1e-2; // complex power over the 2 MHz
    const double carrier = kCarriers[0];
    Channelizer ch(rate, centre, {carrier}, 800);
    const auto audio = channelize(ch, iq(rate, centre, 2.0, {}, noise));
    ASSERT_GE(audio[0].size(), 15000u);
    // Noise in 1000..1500 Hz of the audio, from a 1 Hz resolution spectrum.
    // A complex tone of amplitude A over complex noise of density noise / rate
    // becomes a sine of power A^2 / 2 over real noise of one-sided density
    // noise / (2 rate): the same ratio of signal to noise in any bandwidth.
    double power = 0.0;
    for (int f = 1000; f < 1500; ++f) {
        const double a = amplitudeAt(audio[0], f, 4000, 8000);
        power += a * a / 2.0;
    }
    const double perHz = power / 500.0;
    EXPECT_NEAR(10.0 * std::log10(perHz / (noise / (2.0 * rate))), 0.0, 0.3);

    // The lower sideband: what a radio in USB does not hear.
    const double dial = carrier - 800;
    for (double below : {300.0, 800.0, 2000.0}) {
        Channelizer quiet(rate, centre, {carrier}, 800);
        const auto image = channelize(quiet, iq(rate, centre, 1.0, {{dial - below, 0.5}}));
        EXPECT_LT(dB(amplitudeAt(image[0], below, 1000, 6000) / 0.5), -60.0) << below;
    }
}

TEST(Channelizer, SpanCoversTheBandsItHolds) {
    struct Case {
        double rate;
        double centre;
        std::vector<int> bands;
    };
    const Case cases[] = {
        {16e6, 21.15e6, {0, 1, 2, 3, 4}},
        {14e6, 21.15e6, {1, 2, 3}}, // too narrow for the outer two
        {2.4e6, 14.2e6, {0}},
        {2.4e6, 20.0e6, {}},
        {8e6, 21.5e6, {1, 2, 3}},
        {10e6, 16.0e6, {0, 1}},
    };
    for (const Case& c : cases) {
        std::vector<int> covered;
        for (int b = 0; b < 5; ++b)
            if (Channelizer::covers(c.rate, c.centre, kCarriers[b], 800))
                covered.push_back(b);
        EXPECT_EQ(covered, c.bands) << c.rate << " " << c.centre;
    }
    EXPECT_FALSE(Channelizer::rateSupported(2.4e6 + 100));
    EXPECT_TRUE(Channelizer::rateSupported(2.048e6));
}

TEST(Channelizer, AudioIsOnTheInputsTimeWhateverTheBlocks) {
    const double rate = 2.4e6;
    const double centre = 14.0e6;
    const auto in = iq(rate, centre, 1.0, {{kCarriers[0] + 100, 0.5, 0.5}});
    Channelizer whole(rate, centre, {kCarriers[0]}, 800);
    Channelizer pieces(rate, centre, {kCarriers[0]}, 800);
    const auto a = channelize(whole, in, in.size());
    const auto b = channelize(pieces, in, 777);
    ASSERT_EQ(a[0], b[0]);
    // The tone starts at 0.5 s: the power over the 80 samples before i
    // reaches half its full value (0.125) when the step (its rise symmetric
    // through the filters) lies 40 samples back.
    std::size_t step = 0;
    for (std::size_t i = 80; i < a[0].size() && step == 0; ++i) {
        double sum = 0.0;
        for (std::size_t k = i - 80; k < i; ++k)
            sum += double(a[0][k]) * a[0][k];
        if (sum / 80.0 > 0.0625)
            step = i - 40;
    }
    EXPECT_NEAR(double(step), 4000.0, 4.0); // 0.5 ms
}
