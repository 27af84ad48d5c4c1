#include "YaesuControl.h"

namespace beacons {

namespace {

constexpr int32_t kHighestFrequency = 999999999; // eight digits of 10 Hz

char packedBcd(int32_t twoDigits) {
    return static_cast<char>(((twoDigits / 10) << 4) | (twoDigits % 10));
}

} // namespace

CommandWrites yaesuFrequencyCommands(int32_t hz) {
    if (hz < 0 || hz > kHighestFrequency)
        return {};
    int32_t tens = hz / 10;
    QByteArray setFrequency(5, '\0');
    for (int i = 3; i >= 0; --i) {
        setFrequency[i] = packedBcd(tens % 100);
        tens /= 100;
    }
    setFrequency[4] = '\x01';
    return {QByteArray(5, '\0'), setFrequency, QByteArray("\x00\x00\x00\x00\x80", 5)};
}

void setYaesuFrequency(SerialLink& link, int32_t hz) {
    if (!link.PortOpen())
        return;
    writeAll(link, yaesuFrequencyCommands(hz));
}

} // namespace beacons
