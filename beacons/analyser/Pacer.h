#pragma once
// What paces a source that makes its own audio (the simulated receiver, a
// recording played as the input): it calls the source's tick every interval
// and tells how long it has run, so that each tick delivers exactly the audio
// due since the start. The program's pacer is a QTimer read against a
// monotonic clock; tests hand in pacers they step by hand (SteppedPacing), so
// that a minute of audio takes no minute of waiting.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace beacons {

// A paced source that fell behind (the thread it runs on was busy) makes up
// at most this much audio, in samples at 8000 Hz (2 s); the rest is skipped,
// as a sound card would lose it.
constexpr qint64 kMaxCatchUpSamples = 16000;
// How often a paced source delivers, ms: ten blocks a second.
constexpr int kPacedTickMs = 100;

class Pacer {
public:
    virtual ~Pacer();
    // Calls tick about every intervalMs milliseconds (1 or more) from now on;
    // elapsedMs counts from 0 again. A running pacer starts over.
    virtual void start(int intervalMs, std::function<void()> tick) = 0;
    // No tick after this returns.
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    // Milliseconds since start (0 when never started), on a clock that
    // never goes back.
    virtual qint64 elapsedMs() const = 0;
};

using PacerFactory = std::function<std::unique_ptr<Pacer>()>;

// The program's pacer: a precise QTimer on the thread that makes it, and the
// monotonic clock for the time elapsed.
class TimerPacer : public Pacer {
public:
    TimerPacer();
    ~TimerPacer() override;
    void start(int intervalMs, std::function<void()> tick) override;
    void stop() override;
    bool isActive() const override { return timer_.isActive(); }
    qint64 elapsedMs() const override;

private:
    QTimer timer_;
    QElapsedTimer elapsed_;
    std::function<void()> tick_;
};

// The pacer a source uses when none is handed in.
std::unique_ptr<Pacer> makeTimerPacer();

// Pacers that move only when told: advance(ms) moves every pacer made by
// factory() on by ms and runs each active one's tick once per interval
// passed. For tests and for running hours of reception in seconds.
class SteppedPacing {
public:
    SteppedPacing();
    ~SteppedPacing();
    SteppedPacing(const SteppedPacing&) = delete;
    SteppedPacing& operator=(const SteppedPacing&) = delete;

    // Makes pacers that follow this pacing; the pacing must outlive them.
    PacerFactory factory();
    // Moves time on by ms (0 or more), ticking as a timer would.
    void advance(qint64 ms);
    // Moves time on by ms without a tick, as when the thread the timers run on
    // was busy; the next tick sees the time passed.
    void stall(qint64 ms);
    // Pacers made and not yet destroyed, and those of them running.
    int pacerCount() const;
    int activeCount() const;

private:
    class Stepped;
    friend class Stepped;
    std::vector<Stepped*> pacers_;
};

} // namespace beacons
