#include "KachinaKontrol.h"

#include "NumberText.h"

#include <algorithm>
#include <limits>

namespace beacons {

namespace {

constexpr char kStx = '\x02';
constexpr char kEtx = '\x03';
constexpr int64_t kTuningOffsetHz = 75000000;
constexpr double kTuningFactor = 2.2369621333;

QByteArray message(char letter, const QByteArray& value) {
    QByteArray bytes;
    bytes.append(kStx);
    bytes.append(letter);
    bytes.append(value);
    bytes.append(kEtx);
    return bytes;
}

struct BandwidthStep {
    int16_t lowestHz; // the code applies from this bandwidth up to the next step's lowest
    uint8_t code;
};

constexpr BandwidthStep kBandwidthSteps[] = {
    {3500, 0x01}, {2700, 0x02}, {2401, 0x03}, {2100, 0x04}, {1000, 0x06},
    {500, 0x07},  {200, 0x08},  {100, 0x09},  {50, 0x0A},   {25, 0x0B},
};

} // namespace

std::optional<uint32_t> kachinaTuningWord(int32_t hz) {
    const int64_t sum = static_cast<int64_t>(hz) + kTuningOffsetHz;
    const double product = static_cast<double>(sum) * kTuningFactor;
    if (product < 0.0 || product > static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::nullopt;
    return static_cast<uint32_t>(roundToInt32(product));
}

CommandWrites kachinaFrequencyMessages(int32_t hz) {
    const std::optional<uint32_t> word = kachinaTuningWord(hz);
    if (!word)
        return {};
    QByteArray value(4, '\0');
    for (int i = 0; i < 4; ++i)
        value[i] = static_cast<char>((*word >> (8 * (3 - i))) & 0xFF);
    return {message('R', value), message('T', value)};
}

uint8_t kachinaBandwidthCode(int16_t hz) {
    for (const BandwidthStep& step : kBandwidthSteps) {
        if (hz >= step.lowestHz)
            return step.code;
    }
    return 0x00;
}

QByteArray kachinaBandwidthMessage(int16_t hz) {
    return message('B', QByteArray(1, static_cast<char>(kachinaBandwidthCode(hz))));
}

QByteArray kachinaVolumeMessage(int16_t gain) {
    const int16_t clamped = std::clamp<int16_t>(gain, 0, 99);
    return message('V', QByteArray(1, static_cast<char>(clamped)));
}

void setKachinaFrequency(SerialLink& link, int32_t hz) {
    if (!link.PortOpen())
        return;
    writeAll(link, kachinaFrequencyMessages(hz));
}

void setKachinaBandwidth(SerialLink& link, int16_t hz) {
    if (!link.PortOpen())
        return;
    link.Output(kachinaBandwidthMessage(hz));
}

void setKachinaVolume(SerialLink& link, int16_t gain) {
    if (!link.PortOpen())
        return;
    link.Output(kachinaVolumeMessage(gain));
}

} // namespace beacons
