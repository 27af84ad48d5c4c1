#pragma once
// When each audio sample was heard: a count of samples anchored to the times
// the audio blocks arrive with.
//
// Live block times jitter by tens of milliseconds (they are read from the
// clock when a block is delivered), while the samples themselves come at a
// steady 8000 per second. So the time of sample s is
//     origin + s / 8 ms + correction,
// where the correction follows the blocks' errors against that line slowly:
// as their running mean over the first kSettleSeconds, then as a first-order
// filter with that time constant (which also follows a sound card whose
// clock runs a little off the computer's). A block whose time lies more than
// kJumpMs away from where the line puts it (the source restarted, audio was
// lost, the clock was stepped) starts the timeline again at that block.

#include <QtGlobal>

namespace beacons {

class SampleTimeline {
public:
    static constexpr int kSampleRate = 8000;
    static constexpr double kJumpMs = 200.0;
    static constexpr double kSettleSeconds = 20.0;

    bool started() const { return started_; }
    // Samples counted since the (re)start.
    long long samples() const { return samples_; }

    // True when a block of `count` samples whose first sample is at
    // firstSampleUtcMs would restart the timeline (or start it).
    bool wouldRestart(qint64 firstSampleUtcMs) const;
    // Counts a block in; restarts the timeline when wouldRestart says so.
    // Returns true on a (re)start.
    bool addBlock(qint64 firstSampleUtcMs, long long count);
    void reset() { *this = SampleTimeline(); }

    // UTC in ms (fractional) of sample s (fractional; may lie outside the
    // samples counted), and back.
    double timeOf(double sample) const {
        return origin_ + sample * 1000.0 / kSampleRate + correction_;
    }
    double sampleAt(double utcMs) const {
        return (utcMs - origin_ - correction_) * kSampleRate / 1000.0;
    }

private:
    bool started_ = false;
    double origin_ = 0.0;     // ms
    double correction_ = 0.0; // ms
    long long samples_ = 0;
    long long blocks_ = 0;
};

} // namespace beacons
