#include "SdrStream.h"

#include "BeaconTables.h"
#include "Channelizer.h"
#include "SdrSpan.h"

#include <SoapySDR/Device.hpp>
#include <SoapySDR/Errors.hpp>
#include <SoapySDR/Formats.hpp>

#include <chrono>
#include <exception>
#include <memory>

namespace beacons {

namespace {

// Audio goes out a tenth of a second at a time: 800 samples, whole
// milliseconds apart.
constexpr std::size_t kAudioBlock = 800;

std::string argsText(const SoapySDR::Kwargs& args) {
    return SoapySDR::KwargsToString(args);
}

} // namespace

std::vector<SdrDeviceInfo> findSdrDevices(const std::string& filterArgs) {
    std::vector<SdrDeviceInfo> found;
    try {
        for (const SoapySDR::Kwargs& args : SoapySDR::Device::enumerate(filterArgs)) {
            SdrDeviceInfo info;
            const auto label = args.find("label");
            info.label = label != args.end() ? label->second : argsText(args);
            SoapySDR::Kwargs open = args;
            open.erase("label");
            info.args = argsText(open);
            found.push_back(info);
        }
    } catch (const std::exception&) {
        // A module that fails to enumerate lists nothing.
    }
    return found;
}

SdrStream::SdrStream(SdrSettings settings, NowMs nowMs, AudioHandler onAudio, StateHandler onState)
    : settings_(std::move(settings)), nowMs_(std::move(nowMs)), onAudio_(std::move(onAudio)),
      onState_(std::move(onState)) {
    centreHz_ = settings_.centreHz > 0.0 ? settings_.centreHz
                                         : bestCentreHz(settings_.rateHz, settings_.audioCentreHz);
    bands_ = bandsInSpan(settings_.rateHz, centreHz_, settings_.audioCentreHz);
    // The stream's thread plans transforms while the maker's may too.
    Channelizer::shareThePlanner();
}

SdrStream::~SdrStream() {
    stop();
}

void SdrStream::start() {
    if (thread_.joinable())
        return;
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
}

void SdrStream::stop() {
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
}

void SdrStream::run() {
    using Clock = std::chrono::steady_clock;
    std::vector<double> carriers;
    for (int band : bands_)
        carriers.push_back(double(bandDialFrequency(int16_t(band))));
    if (bands_.empty()) {
        onState_(false, "the span holds no beacon frequency");
        return;
    }
    std::string lastState;
    const auto say = [&](bool delivering, const std::string& text) {
        if (text != lastState) {
            lastState = text;
            onState_(delivering, text);
        }
    };
    const auto pause = [&](int ms) {
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (!stopping_ && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    while (!stopping_) {
        SoapySDR::Device* device = nullptr;
        SoapySDR::Stream* stream = nullptr;
        // Made before the stream starts: its planning takes time the
        // samples would pile up in.
        auto channelizer = std::make_unique<Channelizer>(settings_.rateHz, centreHz_, carriers,
                                                         settings_.audioCentreHz);
        try {
            device = SoapySDR::Device::make(settings_.deviceArgs);
            device->setSampleRate(SOAPY_SDR_RX, 0, settings_.rateHz);
            if (!settings_.antenna.empty())
                device->setAntenna(SOAPY_SDR_RX, 0, settings_.antenna);
            if (std::isnan(settings_.gainDb)) {
                if (device->hasGainMode(SOAPY_SDR_RX, 0))
                    device->setGainMode(SOAPY_SDR_RX, 0, true);
            } else {
                if (device->hasGainMode(SOAPY_SDR_RX, 0))
                    device->setGainMode(SOAPY_SDR_RX, 0, false);
                device->setGain(SOAPY_SDR_RX, 0, settings_.gainDb);
            }
            if (settings_.ppm != 0.0 && device->hasFrequencyCorrection(SOAPY_SDR_RX, 0))
                device->setFrequencyCorrection(SOAPY_SDR_RX, 0, settings_.ppm);
            device->setFrequency(SOAPY_SDR_RX, 0, centreHz_);
            stream = device->setupStream(SOAPY_SDR_RX, SOAPY_SDR_CS16);
            if (device->activateStream(stream) != 0)
                throw std::runtime_error("its stream does not start");
        } catch (const std::exception& e) {
            if (device) {
                if (stream)
                    device->closeStream(stream);
                SoapySDR::Device::unmake(device);
            }
            say(false, std::string("cannot be opened: ") + e.what());
            pause(kRetryMs);
            continue;
        }

        const std::size_t mtu = std::max<std::size_t>(device->getStreamMTU(stream), 1024);
        std::vector<std::int16_t> iq(2 * mtu);
        std::vector<std::vector<float>> audio(bands_.size());
        std::int64_t anchorMs = 0; // when audio sample 0 (since anchoring) was heard
        std::int64_t sent = 0;     // audio samples sent per band since anchoring
        std::int64_t read = 0;     // I/Q samples read since anchoring
        bool anchored = false;
        Clock::time_point settled; // the anchor is kept from then on
        auto lastData = Clock::now();
        std::string why;
        while (!stopping_) {
            void* buffers[] = {iq.data()};
            int flags = 0;
            long long timeNs = 0;
            const int got = device->readStream(stream, buffers, mtu, flags, timeNs, 200000);
            if (got > 0) {
                lastData = Clock::now();
                if (!anchored) {
                    anchorMs = std::numeric_limits<std::int64_t>::max();
                    sent = 0;
                    read = 0;
                    anchored = true;
                    settled = Clock::now() + std::chrono::milliseconds(kSettleMs);
                    for (auto& a : audio)
                        a.clear();
                }
                read += got;
                // Each block ends about now, or later than its samples when
                // the device had more waiting: the earliest start the blocks
                // allow is the closest. Audio waits until it is settled.
                if (Clock::now() < settled)
                    anchorMs = std::min<std::int64_t>(
                        anchorMs,
                        nowMs_() - std::llround(1000.0 * double(read) / settings_.rateHz));
                say(true, "delivering");
                channelizer->feedCs16(iq.data(), std::size_t(got), audio);
                while (Clock::now() >= settled && audio[0].size() >= kAudioBlock) {
                    const std::int64_t at = anchorMs + sent * 1000 / Channelizer::kAudioRateHz;
                    for (std::size_t i = 0; i < bands_.size(); ++i) {
                        onAudio_(
                            bands_[i],
                            std::vector<float>(audio[i].begin(), audio[i].begin() + kAudioBlock),
                            at);
                        audio[i].erase(audio[i].begin(), audio[i].begin() + kAudioBlock);
                    }
                    sent += std::int64_t(kAudioBlock);
                }
                continue;
            }
            if (got == SOAPY_SDR_OVERFLOW) {
                // Samples were lost: the count no longer tells the time. The
                // channelizer's history is of before the gap; a fresh one
                // starts with the next block.
                anchored = false;
                channelizer = std::make_unique<Channelizer>(settings_.rateHz, centreHz_, carriers,
                                                            settings_.audioCentreHz);
                continue;
            }
            if (got == SOAPY_SDR_TIMEOUT || got == 0) {
                if (Clock::now() - lastData > std::chrono::milliseconds(kStallMs)) {
                    why = "stopped delivering";
                    break;
                }
                continue;
            }
            why = std::string("failed: ") + SoapySDR::errToStr(got);
            break;
        }
        try {
            device->deactivateStream(stream);
            device->closeStream(stream);
            SoapySDR::Device::unmake(device);
        } catch (const std::exception&) {
            // A device gone away may fail to close; it is let go all the same.
        }
        if (!stopping_) {
            say(false, why);
            pause(kRetryMs);
        }
    }
}

} // namespace beacons
