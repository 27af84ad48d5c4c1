#pragma once
// Signals and helpers shared by the spectrum tests.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace beacons::test {

constexpr double kPi = 3.14159265358979323846;

// White Gaussian noise of the given rms.
inline std::vector<float> noise(std::size_t n, double rms, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> g(0.0, rms);
    std::vector<float> out(n);
    for (auto& s : out)
        s = float(g(rng));
    return out;
}

// Adds a sine of amplitude a and frequency f (Hz) at rate fs.
inline void addTone(std::vector<float>& x, double f, double a, int fs = 8000, double phase = 0.0) {
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] += float(a * std::sin(2.0 * kPi * f * double(i) / fs + phase));
}

inline std::vector<float> tone(std::size_t n, double f, double a, int fs = 8000) {
    std::vector<float> x(n, 0.0f);
    addTone(x, f, a, fs);
    return x;
}

// Amplitude of a carrier whose peak bin lies `db` above the mean bin noise of
// white noise of rms `rms` (2048-point Hann): rms * sqrt(6 * 10^(db/10) / 2048).
inline double carrierAmplitude(double db, double rms) {
    return rms * std::sqrt(6.0 * std::pow(10.0, db / 10.0) / 2048.0);
}

// Bytes of a 16-bit PCM WAV file holding `channels` interleaved channels.
inline QByteArray wav16(const std::vector<float>& interleaved, int rate, int channels) {
    QByteArray b;
    auto put32 = [&b](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.append(char((v >> (8 * i)) & 0xff));
    };
    auto put16 = [&b](std::uint16_t v) {
        b.append(char(v & 0xff));
        b.append(char(v >> 8));
    };
    const std::uint32_t dataBytes = std::uint32_t(interleaved.size() * 2);
    b.append("RIFF");
    put32(36 + dataBytes);
    b.append("WAVEfmt ");
    put32(16);
    put16(1);
    put16(std::uint16_t(channels));
    put32(std::uint32_t(rate));
    put32(std::uint32_t(rate * channels * 2));
    put16(std::uint16_t(channels * 2));
    put16(16);
    b.append("data");
    put32(dataBytes);
    for (float s : interleaved) {
        const long v = std::lround(std::clamp(double(s), -1.0, 1.0) * 32767.0);
        put16(std::uint16_t(std::int16_t(v)));
    }
    return b;
}

inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

// Runs the event loop for ms milliseconds, or until done() returns true.
inline void spin(int ms, const std::function<bool()>& done = {}) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (done && done())
            return;
    }
}

// Moves a settable clock and a stepped pacing on together, in the 100 ms
// steps a paced source ticks in, and lets the events that follow run: the
// audio of `ms` milliseconds arrives without waiting for it.
template <typename Clock, typename Pacing> void runFor(Clock& clock, Pacing& pacing, qint64 ms) {
    for (qint64 done = 0; done < ms;) {
        const qint64 step = std::min<qint64>(100, ms - done);
        clock.advanceMs(step);
        pacing.advance(step);
        QCoreApplication::processEvents();
        done += step;
    }
}

// Index of the largest element in [from, to].
template <typename T> int argmax(const T& v, int from, int to) {
    int best = from;
    for (int i = from; i <= to; ++i)
        if (v[static_cast<std::size_t>(i)] > v[static_cast<std::size_t>(best)])
            best = i;
    return best;
}

} // namespace beacons::test
