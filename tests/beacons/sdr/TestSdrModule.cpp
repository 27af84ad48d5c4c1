// A SoapySDR device module for the tests, loaded through
// SOAPY_SDR_PLUGIN_PATH: driver "beaconstest" streams a raw cs16 I/Q file
// paced in real time from the moment its stream starts, as a receiver would.
//
// Device arguments: file=PATH (the samples), rate=HZ (the file's rate, the
// only one offered). Beside the file, marker files change what the device
// does while they exist:
//   PATH.stalled    the stream delivers nothing (each read times out)
//   PATH.unplugged  the device is not found, cannot be made, and its stream
//                   fails
// At the end of the file the stream stalls. Each start of the stream writes
// PATH.started: the steady clock's count (nanoseconds) when sample 0 was
// taken, for a test in the same process to know when that was.
#include <SoapySDR/Device.hpp>
#include <SoapySDR/Errors.hpp>
#include <SoapySDR/Formats.hpp>
#include <SoapySDR/Registry.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

class TestDevice final : public SoapySDR::Device {
public:
    explicit TestDevice(const SoapySDR::Kwargs& args)
        : file_(args.at("file")), rate_(std::stod(args.at("rate"))) {}
    ~TestDevice() override {
        if (in_)
            std::fclose(in_);
    }

    std::string getDriverKey() const override { return "beaconstest"; }
    std::string getHardwareKey() const override { return "beaconstest"; }
    size_t getNumChannels(const int) const override { return 1; }
    std::vector<std::string> listAntennas(const int, const size_t) const override { return {"RX"}; }
    void setAntenna(const int, const size_t, const std::string&) override {}
    std::string getAntenna(const int, const size_t) const override { return "RX"; }
    bool hasGainMode(const int, const size_t) const override { return false; }
    void setGain(const int, const size_t, const double value) override { gain_ = value; }
    double getGain(const int, const size_t) const override { return gain_; }
    SoapySDR::Range getGainRange(const int, const size_t) const override { return {0, 40}; }
    void setFrequency(const int, const size_t, const double f, const SoapySDR::Kwargs&) override {
        frequency_ = f;
    }
    double getFrequency(const int, const size_t) const override { return frequency_; }
    SoapySDR::RangeList getFrequencyRange(const int, const size_t) const override {
        return {{1e6, 60e6}};
    }
    void setSampleRate(const int, const size_t, const double rate) override {
        if (rate != rate_)
            throw std::runtime_error("rate not offered");
    }
    double getSampleRate(const int, const size_t) const override { return rate_; }
    std::vector<double> listSampleRates(const int, const size_t) const override { return {rate_}; }
    std::vector<std::string> getStreamFormats(const int, const size_t) const override {
        return {SOAPY_SDR_CS16};
    }

    SoapySDR::Stream* setupStream(const int, const std::string& format, const std::vector<size_t>&,
                                  const SoapySDR::Kwargs&) override {
        if (format != SOAPY_SDR_CS16)
            throw std::runtime_error("only CS16");
        in_ = std::fopen(file_.c_str(), "rb");
        if (!in_)
            throw std::runtime_error("no file");
        return reinterpret_cast<SoapySDR::Stream*>(this);
    }
    void closeStream(SoapySDR::Stream*) override {
        if (in_)
            std::fclose(in_);
        in_ = nullptr;
    }
    size_t getStreamMTU(SoapySDR::Stream*) const override { return 4096; }
    int activateStream(SoapySDR::Stream*, const int, const long long, const size_t) override {
        start_ = std::chrono::steady_clock::now();
        delivered_ = 0;
        if (std::FILE* f = std::fopen((file_ + ".started").c_str(), "w")) {
            std::fprintf(
                f, "%lld\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(start_.time_since_epoch())
                        .count()));
            std::fclose(f);
        }
        return 0;
    }
    int deactivateStream(SoapySDR::Stream*, const int, const long long) override { return 0; }

    int readStream(SoapySDR::Stream*, void* const* buffs, const size_t numElems, int& flags,
                   long long& timeNs, const long timeoutUs) override {
        flags = 0;
        timeNs = 0;
        if (exists(file_ + ".unplugged"))
            return SOAPY_SDR_STREAM_ERROR;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::microseconds(timeoutUs);
        for (;;) {
            if (!exists(file_ + ".stalled") && !ended_) {
                const double elapsed =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start_)
                        .count();
                const long long due = static_cast<long long>(elapsed * rate_) - delivered_;
                if (due >= static_cast<long long>(std::min<size_t>(numElems, 1024))) {
                    const size_t want = std::min<size_t>(numElems, size_t(due));
                    const size_t got = std::fread(buffs[0], 4, want, in_);
                    if (got == 0) {
                        ended_ = true;
                        continue;
                    }
                    delivered_ += static_cast<long long>(got);
                    return int(got);
                }
            } else if (exists(file_ + ".stalled")) {
                // Time goes on while nothing comes: samples that were due are lost.
                start_ =
                    std::chrono::steady_clock::now() -
                    std::chrono::microseconds(static_cast<long long>(delivered_ / rate_ * 1e6));
            }
            if (std::chrono::steady_clock::now() >= deadline)
                return SOAPY_SDR_TIMEOUT;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

private:
    std::string file_;
    double rate_;
    double frequency_ = 0.0;
    double gain_ = 0.0;
    std::FILE* in_ = nullptr;
    std::chrono::steady_clock::time_point start_;
    long long delivered_ = 0;
    bool ended_ = false;
};

SoapySDR::KwargsList find(const SoapySDR::Kwargs& args) {
    const auto driver = args.find("driver");
    if (driver != args.end() && driver->second != "beaconstest")
        return {};
    const auto file = args.find("file");
    if (file == args.end() || !exists(file->second) || exists(file->second + ".unplugged"))
        return {};
    SoapySDR::Kwargs found = args;
    found["driver"] = "beaconstest";
    found["label"] = "Beacons test SDR";
    return {found};
}

SoapySDR::Device* make(const SoapySDR::Kwargs& args) {
    if (find(args).empty())
        throw std::runtime_error("no such device");
    return new TestDevice(args);
}

const SoapySDR::Registry registration("beaconstest", &find, &make, SOAPY_SDR_ABI_VERSION);

} // namespace
