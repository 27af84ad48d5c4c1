#include "Pacer.h"

#include <algorithm>

namespace beacons {

Pacer::~Pacer() = default;

TimerPacer::TimerPacer() {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (tick_)
            tick_();
    });
}

TimerPacer::~TimerPacer() = default;

void TimerPacer::start(int intervalMs, std::function<void()> tick) {
    tick_ = std::move(tick);
    elapsed_.start();
    timer_.start(std::max(1, intervalMs));
}

void TimerPacer::stop() {
    timer_.stop();
}

qint64 TimerPacer::elapsedMs() const {
    return elapsed_.isValid() ? elapsed_.elapsed() : 0;
}

std::unique_ptr<Pacer> makeTimerPacer() {
    return std::make_unique<TimerPacer>();
}

class SteppedPacing::Stepped : public Pacer {
public:
    explicit Stepped(SteppedPacing& pacing) : pacing_(&pacing) { pacing_->pacers_.push_back(this); }
    ~Stepped() override {
        if (pacing_) {
            auto& list = pacing_->pacers_;
            list.erase(std::remove(list.begin(), list.end(), this), list.end());
        }
    }
    void start(int intervalMs, std::function<void()> tick) override {
        interval_ = std::max(1, intervalMs);
        tick_ = std::move(tick);
        elapsed_ = 0;
        sinceTick_ = 0;
        active_ = true;
    }
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }
    qint64 elapsedMs() const override { return elapsed_; }

    qint64 untilTick() const { return interval_ - sinceTick_; }
    void stall(qint64 ms) {
        elapsed_ += ms;
        if (active_)
            sinceTick_ = std::min<qint64>(sinceTick_ + ms, interval_ - 1);
    }
    // Moves on by ms, ticking at every interval passed while active.
    void advance(qint64 ms) {
        while (ms > 0 && active_) {
            const qint64 step = std::min<qint64>(ms, interval_ - sinceTick_);
            elapsed_ += step;
            sinceTick_ += step;
            ms -= step;
            if (sinceTick_ >= interval_) {
                sinceTick_ = 0;
                // The tick may stop or restart this pacer, or destroy others.
                std::function<void()> tick = tick_;
                if (tick)
                    tick();
            }
        }
        if (!active_)
            elapsed_ += ms;
    }

    SteppedPacing* pacing_;

private:
    int interval_ = 100;
    std::function<void()> tick_;
    qint64 elapsed_ = 0;
    qint64 sinceTick_ = 0;
    bool active_ = false;
};

SteppedPacing::SteppedPacing() = default;

SteppedPacing::~SteppedPacing() {
    for (Stepped* p : pacers_)
        p->pacing_ = nullptr;
}

PacerFactory SteppedPacing::factory() {
    return [this]() -> std::unique_ptr<Pacer> { return std::make_unique<Stepped>(*this); };
}

void SteppedPacing::advance(qint64 ms) {
    // To the next tick of any pacer at a time, so that several pacers
    // interleave as their timers would.
    while (ms > 0) {
        qint64 step = ms;
        for (const Stepped* p : pacers_)
            if (p->isActive())
                step = std::min(step, p->untilTick());
        const std::vector<Stepped*> now = pacers_; // a tick may make or destroy pacers
        for (Stepped* p : now) {
            if (std::find(pacers_.begin(), pacers_.end(), p) != pacers_.end())
                p->advance(step);
        }
        ms -= step;
    }
}

void SteppedPacing::stall(qint64 ms) {
    for (Stepped* p : pacers_)
        p->stall(ms);
}

int SteppedPacing::pacerCount() const {
    return int(pacers_.size());
}

int SteppedPacing::activeCount() const {
    return int(std::count_if(pacers_.begin(), pacers_.end(),
                             [](const Stepped* p) { return p->isActive(); }));
}

} // namespace beacons
