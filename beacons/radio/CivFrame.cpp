#include "CivFrame.h"

namespace beacons {

namespace {

constexpr char kPreamble = '\xFE';
constexpr char kEndOfMessage = '\xFD';
constexpr char kSetFrequency = '\x05';
constexpr char kSetMode = '\x06';
constexpr char kModeUsb = '\x01';
constexpr int kFrequencyBytes = 6;

int hexDigitValue(QChar c) {
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

QByteArray header(uint8_t radioAddress, char command) {
    QByteArray bytes;
    bytes.append(kPreamble);
    bytes.append(kPreamble);
    bytes.append(static_cast<char>(radioAddress));
    bytes.append(static_cast<char>(kControllerCivAddress));
    bytes.append(command);
    return bytes;
}

} // namespace

std::optional<uint8_t> civAddressFromText(const QString& text) {
    unsigned value = 0;
    for (QChar c : text) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t'))
            continue;
        const int digit = hexDigitValue(c);
        if (digit < 0)
            break;
        value = value * 16 + static_cast<unsigned>(digit);
        if (value > 0xFF)
            return std::nullopt;
    }
    return static_cast<uint8_t>(value);
}

CommandWrites civFrequencyFrame(uint8_t radioAddress, int32_t hz) {
    if (hz < 0)
        return {};
    CommandWrites writes{header(radioAddress, kSetFrequency)};
    int32_t rest = hz;
    for (int i = 0; i < kFrequencyBytes; ++i) {
        const int32_t pair = rest % 100;
        writes.append(QByteArray(1, static_cast<char>(((pair / 10) << 4) | (pair % 10))));
        rest /= 100;
    }
    writes.append(QByteArray(1, kEndOfMessage));
    return writes;
}

QByteArray civModeFrame(uint8_t radioAddress) {
    QByteArray bytes = header(radioAddress, kSetMode);
    bytes.append(kModeUsb);
    bytes.append(kEndOfMessage);
    return bytes;
}

} // namespace beacons
