#pragma once
// A SoapySDR device streaming wideband I/Q through the channelizer: one
// 8000 Hz USB audio stream per beacon band inside its span, delivered with
// the UTC time of each block's first sample. Runs a thread of its own; no Qt.
//
// The device is tuned where its span holds the most beacon frequencies
// (bestCentreHz) unless a centre is given. It is opened, configured (rate,
// gain, frequency correction, antenna) and read as complex 16-bit samples.
// A device that cannot be opened, that stops delivering for kStallMs, or
// whose stream fails (unplugged) is said through the state callback, closed,
// and opened again every kRetryMs until it delivers again; an overflow (lost
// samples) only sets the block times afresh.
//
// Times: for kSettleMs after (re)opening, each block read bounds when the
// first sample was taken (the clock when it arrives, less the time of the
// samples read so far); the earliest bound is kept, and every block is timed
// by its sample count from there. Audio waits for that first while.

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace beacons {

struct SdrSettings {
    std::string deviceArgs; // SoapySDR device arguments, e.g. "driver=rtlsdr"
    double rateHz = 2.4e6;  // complex samples per second
    double centreHz = 0.0;  // 0: where the span holds the most beacon frequencies
    double gainDb = std::numeric_limits<double>::quiet_NaN(); // NaN: the device's automatic gain
    double ppm = 0.0;                                         // frequency correction
    std::string antenna;                                      // empty: the device's default
    int audioCentreHz = 800; // where the carriers sound in the audio
};

// A SoapySDR device as enumerate() lists it.
struct SdrDeviceInfo {
    std::string label;
    std::string args; // "driver=...,serial=..." to open it again
};
// The devices SoapySDR finds now (modules on SOAPY_SDR_PLUGIN_PATH included).
std::vector<SdrDeviceInfo> findSdrDevices(const std::string& filterArgs = std::string());

class SdrStream {
public:
    static constexpr int kStallMs = 2000;
    static constexpr int kRetryMs = 1000;
    static constexpr int kSettleMs = 500;

    // band 0..4, samples at 8000 Hz, firstUtcMs: when samples[0] was heard.
    using AudioHandler =
        std::function<void(int band, std::vector<float> samples, std::int64_t firstUtcMs)>;
    // delivering: whether samples arrive; text: what the device is doing
    // ("delivering", or why not).
    using StateHandler = std::function<void(bool delivering, const std::string& text)>;
    using NowMs = std::function<std::int64_t()>;

    // Handlers are called on the stream's thread. nowMs: the program's clock.
    SdrStream(SdrSettings settings, NowMs nowMs, AudioHandler onAudio, StateHandler onState);
    ~SdrStream();
    SdrStream(const SdrStream&) = delete;
    SdrStream& operator=(const SdrStream&) = delete;

    // The centre the device is tuned to and the bands 0..4 its span holds.
    double centreHz() const { return centreHz_; }
    const std::vector<int>& bands() const { return bands_; }

    void start();
    void stop();

private:
    void run();

    SdrSettings settings_;
    NowMs nowMs_;
    AudioHandler onAudio_;
    StateHandler onState_;
    double centreHz_ = 0.0;
    std::vector<int> bands_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace beacons
